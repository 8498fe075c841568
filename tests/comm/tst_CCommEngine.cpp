/*
 * Tests the communication engine's scheduler, reception, time-out warning and parameter-write gate
 * against a Rig holding a fake link, definition tables and a recorder of message boxes. Each test
 * function, and each data row, gets a fresh Rig from init. Cleanup fails the test on any box it
 * did not clear. Most tests drive the engine tick by tick through the rig. Some call single steps
 * such as SendNext, ProcessReply, CheckTimeout and FeedQueue directly, to pin down what each step
 * does and in what order within a tick.
 */
#include "EngineRig.h"

using namespace Qt::Literals::StringLiterals;


class tst_CCommEngine : public QObject
{
    Q_OBJECT

private slots:
    // A new Rig per function and per data row, so no queue, flag or written frame carries over
    // between cases.
    void init() { m_rig = std::make_unique<Rig>(); }
    void cleanup();

    void sendOrder_data();
    void sendOrder();
    void feedQueueTakesCommandsFirst();
    void oneRequestOnTheLine();
    void monitorStepsRunInTickOrder();
    void reception_data();
    void reception();
    void rejectedReplies_data();
    void rejectedReplies();
    void lateReplyAndIdleBytesAreDiscarded();
    void broadcastReleasesAfterTwoTicks();
    void timeoutWarningOncePerTwentyAnswers();
    void pendingWrite_data();
    void pendingWrite();


private:
    std::unique_ptr<Rig> m_rig;
};

void tst_CCommEngine::cleanup()
{
    // The texts are taken before the rig is reset, as the recorder belongs to the rig. Tests that
    // expect a box call Clear, so only the boxes nobody expected are left here.
    const QStringList unexpected = m_rig->boxes.Texts();
    m_rig.reset();
    QVERIFY2(unexpected.isEmpty(), qPrintable(u"unexpected boxes: "_s + unexpected.join(u" | "_s)));
}

// ---- scheduler ----------------------------------------------------------------------

void tst_CCommEngine::sendOrder_data()
{
    // queueSlots are indices into m_Queue, prios the priority for each of them, last the starting
    // m_nQueueLast, and order the slots in the order their frames must leave.
    QTest::addColumn<QList<int>>("queueSlots");
    QTest::addColumn<QList<int>>("prios");
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<int>>("order");

    QTest::newRow("parameter read before poll, whatever the slots")
        << QList<int>{3, 60} << QList<int>{PRIO_POLL, PRIO_PARAM} << 0 << QList<int>{60, 3};
    QTest::newRow("slots 5 and 10 after last 7")
        << QList<int>{5, 10} << QList<int>{PRIO_PARAM, PRIO_PARAM} << 7 << QList<int>{10, 5};
    QTest::newRow("speed before poll")
        << QList<int>{1, 2} << QList<int>{PRIO_POLL, PRIO_SPEED} << 50 << QList<int>{2, 1};
    // With last at 96, slot 97 comes first, then the search wraps past 99 to slot 2, and slot 95
    // comes last.
    QTest::newRow("round robin wraps past slot 99")
        << QList<int>{95, 2, 97} << QList<int>{PRIO_PARAM, PRIO_PARAM, PRIO_PARAM} << 96
        << QList<int>{97, 2, 95};
    // Slot 20 leaves first although slot 30 is the next one after 25, so priority is weighed
    // before slot order.
    QTest::newRow("three priorities")
        << QList<int>{10, 20, 30} << QList<int>{PRIO_POLL, PRIO_PARAM, PRIO_SPEED} << 25
        << QList<int>{20, 30, 10};
}

void tst_CCommEngine::sendOrder()
{
    QFETCH(QList<int>, queueSlots);
    QFETCH(QList<int>, prios);
    QFETCH(int, last);
    QFETCH(QList<int>, order);
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    rig.Connect();
    int sink = 0;
    // Each request reads the address equal to its slot, so FrameAddr of a written frame names the
    // slot it left from.
    for (int i = 0; i < queueSlots.size(); ++i)
        e.m_Queue[queueSlots[i]] = Req(REQ_READ16, quint8(prios[i]), 1, queueSlots[i], &sink);
    e.m_nQueueLast = last;

    // ProcessReply and CheckTimeout stand in for the rest of a tick after the answer, so the line
    // is free again when the next SendNext runs.
    for (int slot : order) {
        e.SendNext();
        QCOMPARE(rig.link.m_Written.size(), 1);
        QCOMPARE(FrameAddr(rig.link.m_Written.last()), slot);
        QCOMPARE(e.m_nQueueLast, slot);
        QCOMPARE(int(e.m_Queue[slot].byKind), int(REQ_FREE));
        e.SendNext();  // the line is taken: nothing more goes out
        QCOMPARE(rig.link.m_Written.size(), 1);
        rig.AnswerLast();
        e.ProcessReply();
        e.CheckTimeout();
        rig.link.m_Written.clear();
    }
    // Once every slot has been sent, SendNext writes nothing and the queue counts as empty.
    e.SendNext();
    QVERIFY(rig.link.m_Written.isEmpty());
    QVERIFY(e.IsQueueEmpty());
}

void tst_CCommEngine::feedQueueTakesCommandsFirst()
{
    CCommEngine &e = *m_rig->eng;
    // The poll is enqueued first, yet FeedQueue moves both commands before it.
    e.EnqueuePoll(Req(REQ_READ16, PRIO_POLL, 1, 100));
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 200));
    e.EnqueueCommand(Req(REQ_WRITE16, PRIO_SPEED, 0, 201, nullptr, 7));

    const QList<int> expected{200, 201, 100};
    for (int i = 0; i < expected.size(); ++i) {
        e.FeedQueue();
        // FeedQueue moves one request per call, and m_nQueueIn is the slot last filled, counting
        // from 1.
        QCOMPARE(e.m_nQueueIn, i + 1);
        QCOMPARE(e.m_Queue[i + 1].nAddr, expected[i]);
    }
    // The broadcast's slave 0 and its value 7 arrive unchanged in queue slot 2.
    QCOMPARE(int(e.m_Queue[2].bySlave), 0);
    QCOMPARE(e.m_Queue[2].nValue, 7);
    for (const COMM_REQUEST &r : e.m_CmdRing)
        QCOMPARE(int(r.byKind), int(REQ_FREE));
    for (const COMM_REQUEST &r : e.m_PollRing)
        QCOMPARE(int(r.byKind), int(REQ_FREE));
    // Both rings are empty now, so this call fills no slot.
    e.FeedQueue();
    QCOMPARE(e.m_nQueueIn, 3);

    // While a batch runs the rings wait.
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 300));
    // With m_bReadAll set, FeedQueue leaves the new command in the ring, at the index the ring
    // last filled.
    e.m_bReadAll = 1;
    e.FeedQueue();
    QCOMPARE(e.m_nQueueIn, 3);
    QCOMPARE(int(e.m_CmdRing[e.m_nCmdRingIn].byKind), int(REQ_READ16));
}

void tst_CCommEngine::oneRequestOnTheLine()
{
    Rig &rig = *m_rig;
    rig.Connect();
    int dest[3] = {UNTOUCHED, UNTOUCHED, UNTOUCHED};
    for (int i = 0; i < 3; ++i)
        rig.eng->EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 10 + i, &dest[i]));

    QList<int> sentAt;
    // Each frame is answered on the tick that sent it. Sends still come only on ticks 1, 3 and 5,
    // because the tick after each send decodes the answer and frees the line.
    for (int tick = 1; tick <= 12; ++tick) {
        const int before = int(rig.link.m_Written.size());
        rig.Tick();
        const int sent = int(rig.link.m_Written.size()) - before;
        QVERIFY(sent <= 1);
        if (sent == 1) {
            sentAt.append(tick);
            // The answer is 100 plus the address, so each destination shows which reply it took:
            // address 10 gives 110.
            rig.AnswerLast(100 + FrameAddr(rig.link.m_Written.last()));
        }
    }
    QCOMPARE(sentAt, (QList<int>{1, 3, 5}));
    QCOMPARE(dest[0], 110);
    QCOMPARE(dest[1], 111);
    QCOMPARE(dest[2], 112);

    // Unanswered, the next request waits for the time-out.
    rig.eng->EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 20));
    rig.eng->EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 21));
    // Fifty ticks are fewer than the time-out, so only the read of address 20 has gone out: 3 + 1
    // = 4 frames.
    rig.Tick(50);
    QCOMPARE(rig.link.m_Written.size(), 4);
}

void tst_CCommEngine::monitorStepsRunInTickOrder()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    StepRecorder monitor;
    e.SetMonitor(&monitor);
    int refreshes = 0, polls = 0;
    monitor.onRefresh = [&] {
        ++refreshes;
        // After step 1 (the port was opened this tick), before step 3 (nothing fed yet).
        QCOMPARE(e.m_bPortOpen, 1);
        QCOMPARE(e.m_nQueueIn, 0);
    };
    e.OnOpenPort();
    int value = UNTOUCHED;
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 5, &value));
    // The requested read waits in the command ring while these calls run; the Tick below must open
    // the port, feed the queue and send in that one tick.
    for (int i = 0; i < 4; ++i)
        e.SuperviseLink();
    rig.Tick();  // opens, feeds and sends
    QCOMPARE(refreshes, 1);
    QCOMPARE(rig.link.m_Written.size(), 1);

    // The first hook's checks hold only on the tick that opened the port, so this hook only
    // counts.
    monitor.onRefresh = [&] { ++refreshes; };
    monitor.onPoll = [&] {
        ++polls;
        // After step 5 (decoded), before step 8 (line not yet released).
        QCOMPARE(value, 42);
        QCOMPARE(e.m_nTxState, int(TX_PROCESSED));
        QCOMPARE(e.m_bLineBusy, 1);
    };
    // On the answering tick the poll hook sees the value already decoded, with the line still
    // taken; the tick then frees the line.
    rig.AnswerLast(42);
    rig.Tick();
    QCOMPARE(polls, 1);
    QCOMPARE(refreshes, 2);
    QCOMPARE(e.m_bLineBusy, 0);
    e.SetMonitor(nullptr);
}

// ---- reception ----------------------------------------------------------------------

void tst_CCommEngine::reception_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("chunks");
    // completeAfter is the index of the chunk after which the state must read TX_COMPLETE.
    QTest::addColumn<int>("completeAfter");  // chunk index, -1 = never
    QTest::addColumn<int>("stored");

    // Slave 1, function 3, byte count 2, data 00 2A (42) and CRC: 7 bytes, complete only after the
    // second event.
    QTest::newRow("7-byte reply in events of 3 and 4")
        << int(REQ_READ16) << QStringList{"010302", "002A399B"} << 1 << 42;
    QTest::newRow("reply followed by one more byte")
        << int(REQ_READ16) << QStringList{"010302002A399B55"} << 0 << 42;
    QTest::newRow("reply followed by two stray bytes")
        << int(REQ_READ16) << QStringList{"010302002A399B", "00FF"} << 0 << 42;
    // A late answer to an earlier read and the answer to this one both came: read replies
    // name no register, so neither value is stored.
    QTest::newRow("second answer in the same event")
        << int(REQ_READ16) << QStringList{"010302002A399B0103020007F986"} << 0 << UNTOUCHED;
    QTest::newRow("second answer byte by byte before the tick")
        << int(REQ_READ16) << QStringList{"010302002A399B", "01", "03020007F986"} << 0 << UNTOUCHED;
    QTest::newRow("exception after the reply")
        << int(REQ_READ16) << QStringList{"010302002A399B", "01830200009184"} << 0 << UNTOUCHED;
    // The words FFFE then FFFF give 0xFFFFFFFE, which is -2, so the first register holds the low
    // 16 bits.
    QTest::newRow("32-bit reply FF FE FF FF")
        << int(REQ_READ32) << QStringList{"010304FFFEFF", "FFAA67"} << 1 << -2;
    // These rows complete at the shorter of the expected reply and 8 bytes: 7 for a one-register
    // read, 8 for a two-register read (its reply would be 9), 8 for a write.
    QTest::newRow("8-byte exception to a one-register read completes at 7")
        << int(REQ_READ16) << QStringList{"01830200000000", "00"} << 0 << UNTOUCHED;
    QTest::newRow("8-byte exception to a two-register read completes at 8")
        << int(REQ_READ32) << QStringList{"01830200000000", "00"} << 1 << UNTOUCHED;
    QTest::newRow("8-byte exception to a write")
        << int(REQ_WRITE16) << QStringList{"018602000000", "0000"} << 1 << UNTOUCHED;
    // Five bytes never reach the 8 bytes a write's exception completes at, so this frame is left
    // to the time-out.
    QTest::newRow("5-byte exception to a write never completes")
        << int(REQ_WRITE16) << QStringList{"01860243A3"} << -1 << UNTOUCHED;
    QTest::newRow("short read reply never completes")
        << int(REQ_READ16) << QStringList{"010302", "00"} << -1 << UNTOUCHED;
}

void tst_CCommEngine::reception()
{
    QFETCH(int, kind);
    QFETCH(QStringList, chunks);
    QFETCH(int, completeAfter);
    QFETCH(int, stored);
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    rig.Connect();
    int dest = UNTOUCHED;
    // The value 7 matters only to the write row.
    e.EnqueueCommand(Req(quint8(kind), PRIO_PARAM, 1, 5, &dest, 7));
    QCOMPARE(rig.TickUntilSent(), 1);

    for (int i = 0; i < chunks.size(); ++i) {
        rig.link.Deliver(Hex(chunks[i]));
        const bool complete = completeAfter >= 0 && i >= completeAfter;
        QCOMPARE(e.m_nTxState, complete ? int(TX_COMPLETE) : int(TX_SENT));
    }
    // Deliver only gathers bytes and marks the frame complete; nothing is stored before the tick.
    QCOMPARE(dest, UNTOUCHED);  // decoding waits for the tick
    rig.Tick();
    QCOMPARE(dest, stored);
    if (completeAfter >= 0) {
        QCOMPARE(e.m_bLineBusy, 0);
        QCOMPARE(e.m_nTxState, int(TX_IDLE));
        return;
    }
    // Left to the time-out: 101 ticks from the one that sent.
    rig.Tick(98);
    QCOMPARE(e.m_bLineBusy, 1);
    rig.Tick();
    QCOMPARE(e.m_bLineBusy, 0);
    QCOMPARE(dest, UNTOUCHED);
    QCOMPARE(rig.boxes.Count(u"Communication time out!"_s), 1);
    rig.boxes.Clear();
}

void tst_CCommEngine::rejectedReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("the reply itself") << WithCrc(Hex("010302002A")) << true;
    QTest::newRow("bad CRC") << Hex("010302002A399C") << false;
    QTest::newRow("other slave") << WithCrc(Hex("020302002A")) << false;
    QTest::newRow("other function") << WithCrc(Hex("010402002A")) << false;
    QTest::newRow("byte count 4 for one register") << WithCrc(Hex("010304002A")) << false;
    QTest::newRow("write echo to a read") << WithCrc(Hex("010600020000")) << false;
    // Padded with one byte to the 8 bytes at which an exception frame completes.
    QTest::newRow("exception") << WithCrc(Hex("0183020000")) + Hex("00") << false;
}

void tst_CCommEngine::rejectedReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    rig.Connect();
    // The batch's first frame reads one register at address 2 for row 1, whose value starts as
    // UNTOUCHED.
    rig.ParamRows(2);
    rig.defs->m_ParamValue[1] = UNTOUCHED;
    // A warning was shown and one more answer re-arms it.
    e.m_bTimeoutShown = 1;
    e.m_nTimeoutRearm = 1;

    e.StartReadBatch();
    QCOMPARE(rig.TickUntilSent(), 1);
    QCOMPARE(rig.link.m_Written.last(), WithCrc(Hex("010300020001")));
    rig.link.Deliver(reply);
    QCOMPARE(e.m_nTxState, int(TX_COMPLETE));
    rig.Tick();
    QCOMPARE(rig.defs->m_ParamValue[1], accepted ? 42 : UNTOUCHED);
    // Progress moves only when the reply is accepted.
    QCOMPARE(e.m_nBatchProgress, accepted ? 1 : 0);
    // Ended on this tick either way, re-arming the warning, and not sent again.
    QCOMPARE(e.m_bLineBusy, 0);
    QCOMPARE(e.m_bTimeoutShown, 0);
    // In either case no frame goes out again and the batch flag is down.
    rig.Tick(5);
    QCOMPARE(rig.link.m_Written.size(), 1);
    QCOMPARE(e.m_bReadAll, 0);
}

void tst_CCommEngine::lateReplyAndIdleBytesAreDiscarded()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    rig.Connect();
    int first = UNTOUCHED, second = UNTOUCHED;

    // Bytes with nothing on the line.
    rig.link.Deliver(WithCrc(Hex("010302002A")));
    QCOMPARE(e.m_nTxState, int(TX_IDLE));
    QCOMPARE(int(e.m_nRxCount), 0);

    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 5, &first));
    QCOMPARE(rig.TickUntilSent(), 1);
    // TickUntilSent took one tick, and 100 more make the 101 of the time-out.
    rig.Tick(100);
    QCOMPARE(e.m_bLineBusy, 0);
    QCOMPARE(rig.boxes.Count(u"Communication time out!"_s), 1);
    rig.boxes.Clear();

    // The next request waits while the line stays quiet for one more time-out, so that the
    // drive's late answer comes while nothing is asked: not stored, not kept for the next
    // request.
    int waiting = UNTOUCHED;
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 7, &waiting));
    const qsizetype sent = rig.link.m_Written.size();
    // The late answer arrives halfway through the quiet time-out and is thrown away, so the state
    // stays TX_IDLE.
    rig.Tick(TIMEOUT_TICKS / 2);
    const QByteArray late = WithCrc(Hex("010302002A"));
    rig.link.Deliver(late);
    QCOMPARE(e.m_nTxState, int(TX_IDLE));
    // Over the whole second time-out nothing is sent; the waiting read leaves on the tick after
    // it.
    rig.Tick(TIMEOUT_TICKS - TIMEOUT_TICKS / 2);
    QCOMPARE(rig.link.m_Written.size(), sent);
    QCOMPARE(first, UNTOUCHED);
    rig.Tick();
    QCOMPARE(rig.link.m_Written.size(), sent + 1);
    rig.AnswerLast(3);
    rig.Tick();
    QCOMPARE(waiting, 3);

    // Another late copy waits unannounced in the input when the next request leaves.
    rig.link.Stash(late);
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 6, &second));
    QVERIFY(rig.TickUntilSent() > 0);
    rig.AnswerLast(7);
    rig.Tick();
    QCOMPARE(second, 7);
    QCOMPARE(first, UNTOUCHED);
}

void tst_CCommEngine::broadcastReleasesAfterTwoTicks()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    rig.Connect();
    int dest = UNTOUCHED;
    e.EnqueueCommand(Req(REQ_WRITE16, PRIO_SPEED, 0, 0x10, nullptr, 100));
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 5, &dest));

    rig.Tick();  // sends the broadcast
    // Slave 0, function 6, address 0x0010, value 0x0064 (100) and CRC: a write no drive answers.
    QCOMPARE(rig.link.m_Written.last(), Hex("0006001000648835"));
    QCOMPARE(e.m_bBroadcast, 1);
    QCOMPARE(e.m_bLineBusy, 1);
    // Nobody answers a broadcast; bytes now are noise and are dropped.
    rig.link.Deliver(WithCrc(Hex("010302002A")));
    QCOMPARE(e.m_nTxState, int(TX_SENT));

    // The second tick frees the line without sending, and the queued read leaves on the third.
    rig.Tick();  // released at its end
    QCOMPARE(rig.link.m_Written.size(), 1);
    QCOMPARE(e.m_bLineBusy, 0);
    QCOMPARE(e.m_bBroadcast, 0);
    rig.Tick();
    QCOMPARE(rig.link.m_Written.size(), 2);
    rig.AnswerLast(9);
    rig.Tick();
    QCOMPARE(dest, 9);
}

void tst_CCommEngine::timeoutWarningOncePerTwentyAnswers()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    rig.Connect();
    int sink = 0;
    int shownWithFlag = -1, shownWithLine = -1;
    rig.TickInsideBoxes(3);
    auto nested = rig.boxes.onShown;
    // This wraps the rig's own hook to record the engine's flags when the box appears: the warning
    // flag is already set and the line already freed.
    rig.boxes.onShown = [&](const VqMessage &m) {
        shownWithFlag = e.m_bTimeoutShown;
        shownWithLine = e.m_bLineBusy;
        nested(m);
    };
    // Each time-out frees the line on the hundredth tick after the tick that sent.
    auto timeOut = [&] {
        e.EnqueueCommand(Req(REQ_READ16, PRIO_POLL, 1, 5, &sink));
        QVERIFY(rig.TickUntilSent() > 0);
        rig.Tick(99);
        QCOMPARE(e.m_bLineBusy, 1);
        rig.Tick();
        QCOMPARE(e.m_bLineBusy, 0);
    };
    auto answer = [&](int n) {
        for (int i = 0; i < n; ++i) {
            e.EnqueueCommand(Req(REQ_READ16, PRIO_POLL, 1, 5, &sink));
            QVERIFY(rig.TickUntilSent() > 0);
            rig.AnswerLast(1);
            rig.Tick();
        }
    };

    timeOut();
    QCOMPARE(rig.boxes.m_Shown.size(), 1);
    const VqMessage box = rig.boxes.m_Shown.first();
    QCOMPARE(box.text, u"Communication time out!"_s);
    QCOMPARE(box.caption, u"Warning"_s);
    QCOMPARE(box.icon, int(MB_ICONERROR));
    QCOMPARE(shownWithFlag, 1);
    QCOMPARE(shownWithLine, 0);
    // It names the drive and the port, and goes by itself once the drive answers again:
    // not while requests time out, at its first answer (an exception is one too).
    QCOMPARE(box.detail, u"No answer from servo ID 1 on COM3."_s);
    QVERIFY(box.dismissWhen);
    // dismissWhen stays false while requests keep timing out.
    QVERIFY(!box.dismissWhen());

    timeOut();  // nothing answered since: no second box
    QVERIFY(!box.dismissWhen());
    e.EnqueueCommand(Req(REQ_READ16, PRIO_POLL, 1, 5, &sink));
    QVERIFY(rig.TickUntilSent() > 0);
    // An 8-byte exception completes the frame and counts as an answer, so the box may go.
    rig.link.DeliverHex("01 83 02 c0 f1 00 00 00");
    rig.Tick();
    QVERIFY(box.dismissWhen());
    // That exception and 18 answers make 19, one short of re-arming, so the next time-out shows no
    // box.
    answer(18);
    timeOut();
    QCOMPARE(rig.boxes.m_Shown.size(), 1);
    answer(1);  // the 20th answer re-arms
    timeOut();
    QCOMPARE(rig.boxes.m_Shown.size(), 2);
    rig.boxes.Clear();
}

void tst_CCommEngine::pendingWrite_data()
{
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("value");
    // REQ_FREE here means the tick queues nothing.
    QTest::addColumn<int>("kind");  // REQ_FREE = nothing queued
    QTest::addColumn<QString>("box");

    QTest::newRow("port closed") << false << u"16"_s << 7000 << int(REQ_FREE) << u"Please open COM port!"_s;
    QTest::newRow("16-bit row") << true << u"16"_s << 7000 << int(REQ_WRITE16) << QString();
    QTest::newRow("32-bit row") << true << u"32"_s << 70000 << int(REQ_WRITE32) << QString();
    QTest::newRow("other width") << true << u"NULL"_s << 7000 << int(REQ_FREE) << QString();
    // The engine's own gate: whoever hands a write over, a value the row may not take
    // does not leave.
    QTest::newRow("16-bit row, beyond 16 bits") << true << u"16"_s << 70000 << int(REQ_FREE)
                                                << u"P0.07: 70000 is outside 10..65535. Nothing was written."_s;
    QTest::newRow("32-bit row, below the minimum") << true << u"32"_s << 9 << int(REQ_FREE)
                                                   << u"P0.07: 9 is outside 10..100000. Nothing was written."_s;
}

void tst_CCommEngine::pendingWrite()
{
    QFETCH(bool, portOpen);
    QFETCH(QString, width);
    QFETCH(int, value);
    QFETCH(int, kind);
    QFETCH(QString, box);
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    if (portOpen)
        rig.Connect();
    CDefinitionTables &d = *rig.defs;
    d.m_nParamCount = 8;
    d.m_ParamText[7][PT_CODE] = u"P0.07"_s;
    d.m_ParamText[7][PT_WIDTH] = width;
    d.m_ParamText[7][PT_UNIT] = TextNull();
    d.m_ParamNum[7][PN_MIN] = 10;
    d.m_ParamNum[7][PN_MAX] = 100000;
    d.m_ParamAddr[7] = 0x1234;
    e.m_nServoId = 5;
    // With broadcast off the write goes to m_nServoId, slave 5.
    e.m_bActiveServo = 0;  // parameter writes are never broadcast
    e.m_nCurParam = 7;
    e.m_nWriteAddr = 0x1234;
    e.m_nWriteValue = value;
    e.m_bWritePending = 1;
    rig.TickInsideBoxes(2);

    // One tick takes the pending write: the flag drops, and either a command is queued at
    // m_nCmdRingIn or the index stays 0. The other width queues nothing and shows no box.
    rig.Tick();
    QCOMPARE(e.m_bWritePending, 0);
    const COMM_REQUEST &r = e.m_CmdRing[e.m_nCmdRingIn];
    if (kind == REQ_FREE) {
        QCOMPARE(e.m_nCmdRingIn, 0);
    } else {
        QCOMPARE(int(r.byKind), kind);
        QCOMPARE(int(r.byPriority), int(PRIO_PARAM));
        QCOMPARE(int(r.bySlave), 5);
        QCOMPARE(r.nAddr, 0x1234);
        QCOMPARE(r.nValue, value);
    }
    if (box.isEmpty()) {
        QVERIFY(rig.boxes.m_Shown.isEmpty());
        return;
    }
    QCOMPARE(rig.boxes.m_Shown.size(), 1);
    QCOMPARE(rig.boxes.m_Shown[0].text, box);
    QCOMPARE(rig.boxes.m_Shown[0].caption, u"Warning"_s);
    QCOMPARE(rig.boxes.m_Shown[0].icon, int(MB_ICONERROR));
    rig.boxes.Clear();
}

QTEST_GUILESS_MAIN(tst_CCommEngine)
#include "tst_CCommEngine.moc"
