#include "FakeSerialLink.h"
#include "MessageRecorder.h"
#include "CommTestSupport.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "core/base/ResourceIds.h"
#include <QtTest>
#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int UNTOUCHED = 0x5A5A5A5A;  // a destination no reply may change

class RecordingView : public FakeCommView
{
public:
    void RefreshValues(int start, int count) override
    {
        FakeCommView::RefreshValues(start, count);
        if (onRefresh)
            onRefresh();
    }
    void EnableControl(int id, bool enable) override
    {
        FakeCommView::EnableControl(id, enable);
        if (onEnable)
            onEnable();
    }
    std::function<void()> onRefresh;
    std::function<void()> onEnable;
};

class StepRecorder : public IMonitorSteps
{
public:
    void RefreshMonitor() override { onRefresh(); }
    void PollMonitor() override { onPoll(); }
    std::function<void()> onRefresh = [] {};
    std::function<void()> onPoll = [] {};
};

// One engine with a fake port, a fake main window and a box recorder; COM3, 8-byte
// exception frames as the demo series has them.
struct Rig {
    std::unique_ptr<CDefinitionTables> defs = std::make_unique<CDefinitionTables>();
    FakeSerialLink link;
    RecordingView view;
    MessageRecorder boxes;
    std::unique_ptr<CCommEngine> eng;

    Rig()
    {
        defs->m_nComPort = 3;
        defs->m_strCommSettings = QStringLiteral("115200,N,8,1");
        defs->m_nExcFrameLen = 8;
        eng = std::make_unique<CCommEngine>(*defs, link, view);
        eng->InitComm();
    }

    // The port as the supervision leaves it once open.
    void Connect()
    {
        eng->m_bPortWanted = 1;
        eng->m_bPortOpen = 1;
        link.m_bOpen = true;
    }

    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            eng->OnTimer();
    }

    // Ticks until a new frame leaves (at most limit ticks); returns the ticks taken.
    // The limit covers the quiet time after a time-out.
    int TickUntilSent(int limit = TIMEOUT_TICKS + 10)
    {
        const int before = int(link.m_Written.size());
        for (int t = 1; t <= limit; ++t) {
            Tick();
            if (link.m_Written.size() > before)
                return t;
        }
        return -1;
    }

    // Ticks go on inside a message box; boxes opened by those ticks tick no further, so
    // a box that reopens itself shows up as a second box instead of endless nesting.
    void TickInsideBoxes(int ticks)
    {
        boxes.onShown = [this, ticks](const VqMessage &) {
            if (++m_nBoxDepth == 1)
                Tick(ticks);
            --m_nBoxDepth;
        };
    }
    int m_nBoxDepth = 0;

    void AnswerLast(int value = 0) { link.Deliver(ReplyFor(link.m_Written.last(), value)); }

    // Parameter rows 1..count-1, 16-bit, writable, register 2 * row.
    void ParamRows(int count)
    {
        defs->m_nParamCount = count;
        for (int r = 1; r < count; ++r) {
            defs->m_ParamText[r][PT_WIDTH] = QStringLiteral("16");
            defs->m_ParamText[r][PT_ATTR] = MarkNoRun();
            defs->m_ParamAddr[r] = 2 * r;
        }
    }
};

}  // namespace

class tst_CCommEngine : public QObject
{
    Q_OBJECT

private slots:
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
    void progressCountsOnlyTheBatchKind_data();
    void progressCountsOnlyTheBatchKind();
    void readBatchInGroupsOfNinety();
    void downloadBatch();
    void cancelBatch();
    void shadowReadLeavesTheList();
    void batchRepliesByRow_data();
    void batchRepliesByRow();
    void limitedDownloadWritesOnlyItsRows();
    void queuedRequestsWaitForThePort();
    void openPort();
    void openPortFails();
    void openPortWhileBusy();
    void openPortWithSettingsTheSystemLacks();
    void noPortNumber();
    void portFailsAfterOpening();


private:
    std::unique_ptr<Rig> m_rig;
};

void tst_CCommEngine::cleanup()
{
    const QStringList unexpected = m_rig->boxes.Texts();
    m_rig.reset();
    QVERIFY2(unexpected.isEmpty(), qPrintable(u"unexpected boxes: "_s + unexpected.join(u" | "_s)));
}

// ---- scheduler ----------------------------------------------------------------------

void tst_CCommEngine::sendOrder_data()
{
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
    QTest::newRow("round robin wraps past slot 99")
        << QList<int>{95, 2, 97} << QList<int>{PRIO_PARAM, PRIO_PARAM, PRIO_PARAM} << 96
        << QList<int>{97, 2, 95};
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
    for (int i = 0; i < queueSlots.size(); ++i)
        e.m_Queue[queueSlots[i]] = Req(REQ_READ16, quint8(prios[i]), 1, queueSlots[i], &sink);
    e.m_nQueueLast = last;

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
    e.SendNext();
    QVERIFY(rig.link.m_Written.isEmpty());
    QVERIFY(e.IsQueueEmpty());
}

void tst_CCommEngine::feedQueueTakesCommandsFirst()
{
    CCommEngine &e = *m_rig->eng;
    e.EnqueuePoll(Req(REQ_READ16, PRIO_POLL, 1, 100));
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 200));
    e.EnqueueCommand(Req(REQ_WRITE16, PRIO_SPEED, 0, 201, nullptr, 7));

    const QList<int> expected{200, 201, 100};
    for (int i = 0; i < expected.size(); ++i) {
        e.FeedQueue();
        QCOMPARE(e.m_nQueueIn, i + 1);
        QCOMPARE(e.m_Queue[i + 1].nAddr, expected[i]);
    }
    QCOMPARE(int(e.m_Queue[2].bySlave), 0);
    QCOMPARE(e.m_Queue[2].nValue, 7);
    for (const COMM_REQUEST &r : e.m_CmdRing)
        QCOMPARE(int(r.byKind), int(REQ_FREE));
    for (const COMM_REQUEST &r : e.m_PollRing)
        QCOMPARE(int(r.byKind), int(REQ_FREE));
    e.FeedQueue();
    QCOMPARE(e.m_nQueueIn, 3);

    // While a batch runs the rings wait.
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 300));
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
    for (int tick = 1; tick <= 12; ++tick) {
        const int before = int(rig.link.m_Written.size());
        rig.Tick();
        const int sent = int(rig.link.m_Written.size()) - before;
        QVERIFY(sent <= 1);
        if (sent == 1) {
            sentAt.append(tick);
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
    for (int i = 0; i < 4; ++i)
        e.SuperviseLink();
    rig.Tick();  // opens, feeds and sends
    QCOMPARE(refreshes, 1);
    QCOMPARE(rig.link.m_Written.size(), 1);

    monitor.onRefresh = [&] { ++refreshes; };
    monitor.onPoll = [&] {
        ++polls;
        // After step 5 (decoded), before step 8 (line not yet released).
        QCOMPARE(value, 42);
        QCOMPARE(e.m_nTxState, int(TX_PROCESSED));
        QCOMPARE(e.m_bLineBusy, 1);
    };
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
    QTest::addColumn<int>("completeAfter");  // chunk index, -1 = never
    QTest::addColumn<int>("stored");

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
    QTest::newRow("32-bit reply FF FE FF FF")
        << int(REQ_READ32) << QStringList{"010304FFFEFF", "FFAA67"} << 1 << -2;
    QTest::newRow("8-byte exception to a one-register read completes at 7")
        << int(REQ_READ16) << QStringList{"01830200000000", "00"} << 0 << UNTOUCHED;
    QTest::newRow("8-byte exception to a two-register read completes at 8")
        << int(REQ_READ32) << QStringList{"01830200000000", "00"} << 1 << UNTOUCHED;
    QTest::newRow("8-byte exception to a write")
        << int(REQ_WRITE16) << QStringList{"018602000000", "0000"} << 1 << UNTOUCHED;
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
    e.EnqueueCommand(Req(quint8(kind), PRIO_PARAM, 1, 5, &dest, 7));
    QCOMPARE(rig.TickUntilSent(), 1);

    for (int i = 0; i < chunks.size(); ++i) {
        rig.link.Deliver(Hex(chunks[i]));
        const bool complete = completeAfter >= 0 && i >= completeAfter;
        QCOMPARE(e.m_nTxState, complete ? int(TX_COMPLETE) : int(TX_SENT));
    }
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
    QTest::newRow("exception") << WithCrc(Hex("0183020000")) + Hex("00") << false;
}

void tst_CCommEngine::rejectedReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    rig.Connect();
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
    QCOMPARE(e.m_nBatchProgress, accepted ? 1 : 0);
    // Ended on this tick either way, re-arming the warning, and not sent again.
    QCOMPARE(e.m_bLineBusy, 0);
    QCOMPARE(e.m_bTimeoutShown, 0);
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
    rig.Tick(TIMEOUT_TICKS / 2);
    const QByteArray late = WithCrc(Hex("010302002A"));
    rig.link.Deliver(late);
    QCOMPARE(e.m_nTxState, int(TX_IDLE));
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
    QCOMPARE(rig.link.m_Written.last(), Hex("0006001000648835"));
    QCOMPARE(e.m_bBroadcast, 1);
    QCOMPARE(e.m_bLineBusy, 1);
    // Nobody answers a broadcast; bytes now are noise and are dropped.
    rig.link.Deliver(WithCrc(Hex("010302002A")));
    QCOMPARE(e.m_nTxState, int(TX_SENT));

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
    rig.boxes.onShown = [&](const VqMessage &m) {
        shownWithFlag = e.m_bTimeoutShown;
        shownWithLine = e.m_bLineBusy;
        nested(m);
    };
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

    timeOut();  // nothing answered since: no second box
    answer(19);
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
    QTest::addColumn<int>("kind");  // REQ_FREE = nothing queued

    QTest::newRow("port closed") << false << u"16"_s << int(REQ_FREE);
    QTest::newRow("16-bit row") << true << u"16"_s << int(REQ_WRITE16);
    QTest::newRow("32-bit row") << true << u"32"_s << int(REQ_WRITE32);
    QTest::newRow("other width") << true << u"NULL"_s << int(REQ_FREE);
}

void tst_CCommEngine::pendingWrite()
{
    QFETCH(bool, portOpen);
    QFETCH(QString, width);
    QFETCH(int, kind);
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    if (portOpen)
        rig.Connect();
    rig.defs->m_ParamText[7][PT_WIDTH] = width;
    e.m_nServoId = 5;
    e.m_bActiveServo = 0;  // parameter writes are never broadcast
    e.m_nCurParam = 7;
    e.m_nWriteAddr = 0x1234;
    e.m_nWriteValue = 70000;
    e.m_bWritePending = 1;
    rig.TickInsideBoxes(2);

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
        QCOMPARE(r.nValue, 70000);
    }
    if (portOpen) {
        QVERIFY(rig.boxes.m_Shown.isEmpty());
        return;
    }
    QCOMPARE(rig.boxes.m_Shown.size(), 1);
    QCOMPARE(rig.boxes.m_Shown[0].text, u"Please open COM port!"_s);
    QCOMPARE(rig.boxes.m_Shown[0].caption, u"Warning"_s);
    QCOMPARE(rig.boxes.m_Shown[0].icon, int(MB_ICONERROR));
    rig.boxes.Clear();
}

// ---- batches ------------------------------------------------------------------------

void tst_CCommEngine::progressCountsOnlyTheBatchKind_data()
{
    QTest::addColumn<int>("kindOnLine");
    QTest::addColumn<bool>("download");
    QTest::newRow("read reply during a download") << int(REQ_READ16) << true;
    QTest::newRow("write reply during a read-all") << int(REQ_WRITE16) << false;
}

// A request of the other kind already on the line when a batch starts ends normally but
// does not count as the batch's progress.
void tst_CCommEngine::progressCountsOnlyTheBatchKind()
{
    QFETCH(int, kindOnLine);
    QFETCH(bool, download);
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    rig.Connect();
    rig.ParamRows(3);
    int dest = UNTOUCHED;
    e.EnqueueCommand(Req(quint8(kindOnLine), PRIO_POLL, 1, 0x100, &dest, 1));
    QCOMPARE(rig.TickUntilSent(), 1);
    if (download)
        e.StartDownloadBatch();
    else
        e.StartReadBatch();
    rig.AnswerLast(33);
    rig.Tick();
    QCOMPARE(e.m_bLineBusy, 0);
    QCOMPARE(dest, kindOnLine == REQ_READ16 ? 33 : UNTOUCHED);
    QCOMPARE(e.m_nBatchProgress, 0);
    // The batch's own replies count.
    QVERIFY(rig.TickUntilSent() > 0);
    rig.AnswerLast(1);
    rig.Tick();
    QCOMPARE(e.m_nBatchProgress, 1);
}

void tst_CCommEngine::readBatchInGroupsOfNinety()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    CDefinitionTables &d = *rig.defs;
    rig.Connect();
    rig.ParamRows(250);
    d.m_ParamAddr[10] = CELL_NONE;                   // group header row
    d.m_ParamText[20][PT_WIDTH] = TextNull();        // no width
    d.m_ParamAddr[40] = -1;
    d.m_ParamAddr[60] = 0xFFFE;                      // the highest register read
    d.m_ParamText[30][PT_WIDTH] = u"32"_s;
    QHash<int, int> rowOfAddr;
    for (int r = 1; r < 250; ++r)
        rowOfAddr.insert(d.m_ParamAddr[r], r);
    const QSet<int> skipped{10, 20, 40};

    bool orderOk = false;
    rig.view.onEnable = [&] {
        orderOk = e.m_bReadAll == 1 && e.m_nCurParam == 0 && e.IsQueueEmpty() && e.m_bBulkBusy == 0;
    };
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 999));
    e.m_Queue[42] = Req(REQ_READ16, PRIO_PARAM, 1, 998);
    e.StartReadBatch();
    QVERIFY(orderOk);
    QCOMPARE(rig.view.m_Enabled.value(IDC_BTN_OPENPORT, true), false);
    QCOMPARE(rig.view.m_Enabled.value(IDC_BTN_CONFIG, true), false);
    QCOMPARE(e.m_bBulkBusy, 1);

    int storedAtRefresh = -1;  // rows holding their value when the list is redrawn
    rig.view.onRefresh = [&] {
        storedAtRefresh = 0;
        for (int r = 1; r < 250; ++r)
            storedAtRefresh += d.m_ParamValue[r] == 1000 + r;
    };
    QList<QList<int>> groups;
    QList<int> rowsSent;
    for (int tick = 0; tick < 2000 && e.m_bReadAll; ++tick) {
        const bool wasEmpty = e.IsQueueEmpty();
        const int before = int(rig.link.m_Written.size());
        rig.Tick();
        QList<int> placed;
        for (const COMM_REQUEST &r : e.m_Queue) {
            if (r.byKind != REQ_FREE)
                placed.append(rowOfAddr.value(r.nAddr));
        }
        if (rig.link.m_Written.size() > before) {
            const QByteArray frame = rig.link.m_Written.last();
            const int row = rowOfAddr.value(FrameAddr(frame));
            rowsSent.append(row);
            placed.append(row);  // left the queue in this very tick
            QCOMPARE(int(quint8(frame.at(5))), row == 30 ? 2 : 1);
            rig.AnswerLast(1000 + row);
        }
        if (wasEmpty && !placed.isEmpty()) {
            std::sort(placed.begin(), placed.end());
            groups.append(placed);
        }
    }
    QCOMPARE(e.m_bReadAll, 0);
    QCOMPARE(groups.size(), 3);
    auto rowsBetween = [&](int first, int last) {
        QList<int> rows;
        for (int r = first; r <= last; ++r) {
            if (!skipped.contains(r))
                rows.append(r);
        }
        return rows;
    };
    QCOMPARE(groups[0], rowsBetween(1, 90));
    QCOMPARE(groups[1], rowsBetween(91, 180));
    QCOMPARE(groups[2], rowsBetween(181, 249));
    QCOMPARE(rowsSent.size(), 246);
    for (const QByteArray &f : std::as_const(rig.link.m_Written))
        QVERIFY(FrameAddr(f) != 999 && FrameAddr(f) != 998);  // dropped at the start
    for (int r = 1; r < 250; ++r)
        QCOMPARE(d.m_ParamValue[r], skipped.contains(r) ? 0 : 1000 + r);
    QCOMPARE(d.m_ParamValue[0], 0);
    QCOMPARE(e.m_nBatchProgress, 246);
    QCOMPARE(rig.view.m_Refreshes, (QList<QPair<int, int>>{{0, 0}}));
    QCOMPARE(storedAtRefresh, 246);
    QCOMPARE(rig.view.m_Enabled.value(IDC_BTN_OPENPORT), true);
    QCOMPARE(rig.view.m_Enabled.value(IDC_BTN_CONFIG), true);
    QCOMPARE(e.m_bBulkBusy, 0);
    QCOMPARE(e.m_bBatchEnd, 0);
}

void tst_CCommEngine::downloadBatch()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    CDefinitionTables &d = *rig.defs;
    rig.Connect();
    rig.ParamRows(13);
    for (int r = 1; r < 13; ++r)
        d.m_ParamValue[r] = r;
    d.m_ParamText[2][PT_ATTR] = MarkNever();
    d.m_ParamText[3][PT_ATTR] = TextNull();
    d.m_ParamText[5][PT_WIDTH] = u"32"_s;
    d.m_ParamValue[5] = 0x12345678;
    d.m_ParamText[6][PT_WIDTH] = TextNull();
    d.m_ParamAddr[7] = CELL_NONE;
    d.m_ParamAddr[8] = 0xFFFE;
    d.m_ParamValue[8] = 65535;
    d.m_ParamAddr[9] = -5;
    e.m_nServoId = 3;
    e.m_bActiveServo = 0;

    bool orderOk = false;
    rig.view.onEnable = [&] {
        orderOk = e.m_bDownloadAll == 1 && e.m_nCurParam == 0 && e.IsQueueEmpty() && e.m_bBulkBusy == 0;
    };
    e.StartDownloadBatch();
    QVERIFY(orderOk);
    QCOMPARE(e.m_bBulkBusy, 1);
    for (int tick = 0; tick < 200 && e.m_bDownloadAll; ++tick) {
        if (rig.TickUntilSent(1) > 0) {
            // The reply to row 10 is corrupted and must not count.
            QByteArray reply = ReplyFor(rig.link.m_Written.last(), 0);
            if (FrameAddr(rig.link.m_Written.last()) == 20)
                reply[4] = char(reply[4] ^ 0x01);
            rig.link.Deliver(reply);
        }
    }
    QCOMPARE(e.m_bDownloadAll, 0);

    QStringList sent;
    for (const QByteArray &f : std::as_const(rig.link.m_Written))
        sent.append(QString::fromLatin1(f.toHex().toUpper()));
    sent.sort();
    QStringList expected;
    for (const char *hex : {"030600020001", "030600080004", "0310000A00020456781234", "0306FFFEFFFF",
                            "03060014000A", "03060016000B", "03060018000C"})
        expected.append(QString::fromLatin1(WithCrc(Hex(QString::fromLatin1(hex))).toHex().toUpper()));
    expected.sort();
    QCOMPARE(sent, expected);
    QCOMPARE(e.m_nBatchProgress, 6);
    QVERIFY(rig.view.m_Refreshes.isEmpty());
    QCOMPARE(rig.view.m_Enabled.value(IDC_BTN_OPENPORT), true);
    QCOMPARE(e.m_bBulkBusy, 0);
}

void tst_CCommEngine::cancelBatch()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    CDefinitionTables &d = *rig.defs;
    rig.Connect();
    rig.ParamRows(200);
    e.StartReadBatch();
    for (int i = 0; i < 5; ++i) {
        QVERIFY(rig.TickUntilSent() > 0);
        rig.AnswerLast(1);
    }
    QVERIFY(rig.TickUntilSent() > 0);  // one more on the line, unanswered yet
    const int rowOnLine = FrameAddr(rig.link.m_Written.last()) / 2;
    QVERIFY(!e.IsQueueEmpty());

    e.m_bBatchEnd = 1;
    e.EndBatch(true);
    QVERIFY(e.IsQueueEmpty());
    QCOMPARE(e.m_bReadAll, 0);
    QCOMPARE(e.m_bBatchEnd, 0);
    QCOMPARE(e.m_bBulkBusy, 0);
    QCOMPARE(rig.view.m_Enabled.value(IDC_BTN_OPENPORT), true);
    QCOMPARE(rig.view.m_Enabled.value(IDC_BTN_CONFIG), true);
    QCOMPARE(rig.view.m_Refreshes, (QList<QPair<int, int>>{{0, 0}}));

    // The request on the line still ends by its reply; nothing more is sent.
    rig.AnswerLast(77);
    rig.Tick(20);
    QCOMPARE(d.m_ParamValue[rowOnLine], 77);
    QCOMPARE(rig.link.m_Written.size(), 6);
}

// A read-all into the shadow table: the drive's values land there, the list's stay, no
// refresh is asked; the next plain read-all stores into the list again.
void tst_CCommEngine::shadowReadLeavesTheList()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    CDefinitionTables &d = *rig.defs;
    rig.Connect();
    rig.ParamRows(6);
    for (int r = 0; r < 6; ++r)
        d.m_ParamValue[r] = 7;
    std::fill(std::begin(e.m_ShadowValue), std::end(e.m_ShadowValue), UNTOUCHED);
    e.StartShadowReadBatch();
    QCOMPARE(e.m_bReadShadow, 1);
    for (int tick = 0; tick < 100 && e.m_bReadAll; ++tick) {
        if (rig.TickUntilSent(1) > 0)
            rig.AnswerLast(100 + FrameAddr(rig.link.m_Written.last()) / 2);
    }
    QCOMPARE(e.m_bReadAll, 0);
    QCOMPARE(e.m_bReadShadow, 0);
    for (int r = 1; r < 6; ++r) {
        QCOMPARE(d.m_ParamValue[r], 7);
        QCOMPARE(e.m_ShadowValue[r], 100 + r);
        QCOMPARE(int(e.m_BatchReply[r]), int(BR_ANSWERED));
    }
    QCOMPARE(e.m_ShadowValue[0], UNTOUCHED);
    QCOMPARE(e.m_nBatchProgress, 5);
    QVERIFY(rig.view.m_Refreshes.isEmpty());
    QCOMPARE(e.m_bBulkBusy, 0);

    e.StartReadBatch();
    for (int tick = 0; tick < 100 && e.m_bReadAll; ++tick) {
        if (rig.TickUntilSent(1) > 0)
            rig.AnswerLast(200);
    }
    QCOMPARE(d.m_ParamValue[3], 200);
    QCOMPARE(e.m_ShadowValue[3], 103);
    QCOMPARE(rig.view.m_Refreshes, (QList<QPair<int, int>>{{0, 0}}));
}

void tst_CCommEngine::batchRepliesByRow_data()
{
    QTest::addColumn<bool>("download");
    QTest::newRow("read-all") << false;
    QTest::newRow("download") << true;
}

// How each row's request ended: answered, refused (an exception from the drive the
// request went to, even cut short by the read's expected length), rejected (another
// drive's exception, a bad CRC), or timed out; rows passed over stay BR_NONE.
void tst_CCommEngine::batchRepliesByRow()
{
    QFETCH(bool, download);
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    rig.Connect();
    rig.ParamRows(7);
    rig.defs->m_ParamAddr[6] = CELL_NONE;
    if (download)
        e.StartDownloadBatch();
    else
        e.StartReadBatch();
    for (int tick = 0; tick < 400 && (download ? e.m_bDownloadAll : e.m_bReadAll); ++tick) {
        if (rig.TickUntilSent(1) <= 0)
            continue;
        const QByteArray f = rig.link.m_Written.last();
        const quint8 fn = quint8(f.at(1));
        switch (FrameAddr(f) / 2) {
        case 2:  // the series' 8-byte exception frame
            rig.link.Deliver(WithCrc(QByteArray::fromHex("01") + char(fn | 0x80) + QByteArray::fromHex("02000000")));
            break;
        case 3:  // an exception from another drive
            rig.link.Deliver(WithCrc(QByteArray::fromHex("05") + char(fn | 0x80) + QByteArray::fromHex("02000000")));
            break;
        case 4: {
            QByteArray reply = ReplyFor(f, 9);
            reply[reply.size() - 1] = char(reply.back() ^ 0xFF);
            rig.link.Deliver(reply);
            break;
        }
        case 5:  // no answer
            break;
        default:
            rig.AnswerLast(9);
        }
    }
    rig.boxes.Clear();  // the time-out warning
    const int expected[] = {BR_NONE, BR_ANSWERED, BR_EXCEPTION, BR_REJECTED, BR_REJECTED, BR_TIMEOUT, BR_NONE};
    for (int r = 0; r < 7; ++r)
        QCOMPARE(int(e.m_BatchReply[r]), expected[r]);
    QCOMPARE(e.m_nBatchProgress, 1);

    // The next batch starts with a clean slate.
    e.StartReadBatch();
    QCOMPARE(int(e.m_BatchReply[1]), int(BR_NONE));
    e.CancelBatch();
}

// A download limited to some rows writes those only, including a row without a mark
// (which a full download passes over), but never a "●" row; the limit ends with the batch.
void tst_CCommEngine::limitedDownloadWritesOnlyItsRows()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    CDefinitionTables &d = *rig.defs;
    rig.Connect();
    rig.ParamRows(150);
    d.m_ParamText[3][PT_ATTR] = TextNull();
    d.m_ParamText[4][PT_ATTR] = MarkNever();
    quint8 rows[PARAM_ROWS] = {};
    for (int r : {3, 4, 120})
        rows[r] = 1;
    e.StartLimitedDownloadBatch(rows);
    rows[5] = 1;  // the engine keeps its own copy
    QStringList written;
    for (int tick = 0; tick < 100 && e.m_bDownloadAll; ++tick) {
        if (rig.TickUntilSent(1) > 0) {
            written << QString::number(FrameAddr(rig.link.m_Written.last()) / 2);
            rig.AnswerLast();
        }
    }
    QCOMPARE(e.m_bDownloadAll, 0);
    QCOMPARE(written, (QStringList{"3", "120"}));
    QCOMPARE(e.m_bBatchLimited, 0);

    // A full download afterwards is not limited, and passes over the unmarked row.
    rig.link.m_Written.clear();
    e.StartDownloadBatch();
    for (int tick = 0; tick < 1000 && e.m_bDownloadAll; ++tick) {
        if (rig.TickUntilSent(1) > 0)
            rig.AnswerLast();
    }
    QCOMPARE(rig.link.m_Written.size(), 147);  // rows 1..149 but the unmarked and the "●" row
}

void tst_CCommEngine::queuedRequestsWaitForThePort()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    e.OnOpenPort();
    rig.Tick(5);
    QCOMPARE(e.m_bPortOpen, 1);

    // Closing with a request outstanding: dropped by the time-out, without a warning.
    int first = UNTOUCHED;
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 5, &first));
    QVERIFY(rig.TickUntilSent() > 0);
    e.OnOpenPort();
    QCOMPARE(rig.link.m_bOpen, false);
    rig.Tick(101);
    QCOMPARE(e.m_bLineBusy, 0);
    QVERIFY(rig.boxes.m_Shown.isEmpty());

    // Requests made while closed stay queued and go out once the port is open again.
    int a = UNTOUCHED, b = UNTOUCHED;
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 6, &a));
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 7, &b));
    rig.Tick(10);
    QCOMPARE(rig.link.m_Written.size(), 1);
    QCOMPARE(e.m_nQueueIn, 3);
    e.OnOpenPort();
    for (int i = 0; i < 10; ++i) {
        if (rig.TickUntilSent(5) > 0)
            rig.AnswerLast(FrameAddr(rig.link.m_Written.last()));
    }
    QCOMPARE(a, 6);
    QCOMPARE(b, 7);
    QCOMPARE(first, UNTOUCHED);
}

// ---- link supervision ---------------------------------------------------------------

void tst_CCommEngine::openPort()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    FakeCommView &v = rig.view;
    rig.link.Stash(Hex("FFFF"));  // noise from before the opening
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 5));

    e.OnOpenPort();
    QCOMPARE(e.m_bPortWanted, 1);
    QCOMPARE(rig.link.m_strSettings, u"115200,N,8,1"_s);
    QCOMPARE(v.m_Texts.value(IDC_BTN_OPENPORT), u"Close port"_s);
    QCOMPARE(v.m_Texts.value(IDC_STATIC_PORTINFO), u"Serial Port information:\r\nCOM3 115200,N,8,1"_s);
    rig.Tick(4);
    QCOMPARE(rig.link.m_nOpenCalls, 0);
    QVERIFY(rig.link.m_Written.isEmpty());
    rig.Tick();
    QCOMPARE(rig.link.m_nOpenCalls, 1);
    QCOMPARE(rig.link.m_nOpenedPort, 3);
    QCOMPARE(e.m_bPortOpen, 1);
    QCOMPARE(v.m_Texts.value(IDC_STATIC_PORTSTATE), u"COM3 port is connected!"_s);
    QVERIFY(rig.link.m_Pending.isEmpty());
    QCOMPARE(rig.link.m_Written.size(), 1);  // traffic starts at once
    rig.Tick(20);
    QCOMPARE(rig.link.m_nOpenCalls, 1);

    // Close port, new settings, Open port again.
    e.OnOpenPort();
    QCOMPARE(e.m_bPortWanted, 0);
    QCOMPARE(e.m_bPortOpen, 0);
    QCOMPARE(rig.link.m_bOpen, false);
    QCOMPARE(v.m_Texts.value(IDC_BTN_OPENPORT), u"Open port"_s);
    QCOMPARE(v.m_Texts.value(IDC_STATIC_PORTSTATE), u"COM3 port is close!"_s);
    rig.defs->m_strCommSettings = u"9600,E,8,2"_s;
    e.OnOpenPort();
    QCOMPARE(rig.link.m_strSettings, u"9600,E,8,2"_s);
    QCOMPARE(v.m_Texts.value(IDC_STATIC_PORTINFO), u"Serial Port information:\r\nCOM3 9600,E,8,2"_s);
    rig.Tick(5);
    QCOMPARE(rig.link.m_nOpenCalls, 2);
    QCOMPARE(e.m_bPortOpen, 1);
}

void tst_CCommEngine::openPortFails()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    rig.link.m_bFailOpen = true;
    int wantedInBox = -1;
    QString stateInBox, buttonInBox;
    rig.TickInsideBoxes(10);
    auto nested = rig.boxes.onShown;
    rig.boxes.onShown = [&](const VqMessage &m) {
        wantedInBox = e.m_bPortWanted;
        nested(m);
        stateInBox = rig.view.m_Texts.value(IDC_STATIC_PORTSTATE);
        buttonInBox = rig.view.m_Texts.value(IDC_BTN_OPENPORT);
    };
    e.OnOpenPort();
    rig.Tick(5);
    QCOMPARE(rig.boxes.m_Shown.size(), 1);
    const VqMessage box = rig.boxes.m_Shown.first();
    QCOMPARE(box.text, u"COM3 port is invalid! Please select the correct com port!"_s);
    QCOMPARE(box.caption, u"Warning"_s);
    QCOMPARE(box.icon, int(MB_ICONEXCLAMATION));
    // The wish is withdrawn before the box, so that the ticks inside it try no second
    // open; the texts change once the box is dismissed.
    QCOMPARE(wantedInBox, 0);
    QVERIFY(stateInBox != u"COM3 port is invaild!"_s);
    QCOMPARE(buttonInBox, u"Close port"_s);
    QCOMPARE(rig.link.m_nOpenCalls, 1);
    QCOMPARE(e.m_bPortOpen, 0);
    QCOMPARE(rig.view.m_Texts.value(IDC_STATIC_PORTSTATE), u"COM3 port is invaild!"_s);
    QCOMPARE(rig.view.m_Texts.value(IDC_BTN_OPENPORT), u"Open port"_s);
    rig.Tick(20);
    QCOMPARE(rig.link.m_nOpenCalls, 1);
    rig.boxes.Clear();
}

// The link says the settings cannot be used here: its text is the warning, and the port
// is not even tried.
void tst_CCommEngine::openPortWithSettingsTheSystemLacks()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    rig.link.m_strUnavailable = u"The line setting of 1.5 stop bits is not available on this system."_s;
    rig.defs->m_strCommSettings = u"115200,N,8,1.5"_s;
    e.OnOpenPort();
    QCOMPARE(rig.boxes.m_Shown.size(), 1);
    QCOMPARE(rig.boxes.m_Shown[0].text, rig.link.m_strUnavailable);
    QCOMPARE(rig.boxes.m_Shown[0].caption, u"Warning"_s);
    QCOMPARE(rig.boxes.m_Shown[0].icon, int(MB_ICONWARNING));
    QCOMPARE(e.m_bPortWanted, 0);
    QVERIFY(rig.view.m_Texts.value(IDC_BTN_OPENPORT) != u"Close port"_s);
    rig.Tick(20);
    QCOMPARE(rig.link.m_nOpenCalls, 0);
    QCOMPARE(e.m_bPortOpen, 0);
    QCOMPARE(rig.boxes.m_Shown.size(), 1);
    rig.boxes.Clear();
}

void tst_CCommEngine::openPortWhileBusy()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    e.m_bBulkBusy = 1;
    e.OnOpenPort();
    QCOMPARE(rig.boxes.m_Shown.size(), 1);
    QCOMPARE(rig.boxes.m_Shown[0].text, u"Other task is runing\r\nPlease wait a moment\r\n"_s);
    QCOMPARE(rig.boxes.m_Shown[0].caption, u"Warning"_s);
    QCOMPARE(rig.boxes.m_Shown[0].icon, int(MB_ICONEXCLAMATION));
    QCOMPARE(e.m_bPortWanted, 0);
    QCOMPARE(rig.view.m_nTextWrites, 0);
    QVERIFY(rig.link.m_strSettings.isEmpty());
    rig.boxes.Clear();
}

void tst_CCommEngine::noPortNumber()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    rig.defs->m_nComPort = 0;
    e.OnOpenPort();
    rig.Tick(5);
    QCOMPARE(rig.view.m_Texts.value(IDC_STATIC_PORTSTATE), u"COM port is invalid!"_s);
    QCOMPARE(e.m_bPortOpen, 0);
    QCOMPARE(e.m_bPortWanted, 1);
    QCOMPARE(rig.link.m_nOpenCalls, 0);
    const int writes = rig.view.m_nTextWrites;
    rig.Tick(20);
    QCOMPARE(rig.view.m_nTextWrites, writes);  // once per spell

    e.OnOpenPort();
    QCOMPARE(rig.view.m_Texts.value(IDC_STATIC_PORTSTATE), u"COM port is invalid!"_s);
    QCOMPARE(rig.view.m_Texts.value(IDC_BTN_OPENPORT), u"Open port"_s);
}

void tst_CCommEngine::portFailsAfterOpening()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    e.OnOpenPort();
    rig.Tick(5);
    QCOMPARE(e.m_bPortOpen, 1);

    rig.link.m_bOpen = false;  // the adapter was pulled: the link closed itself
    int sink = UNTOUCHED;
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 5, &sink));
    rig.Tick(120);
    QCOMPARE(e.m_bLineBusy, 0);
    QCOMPARE(e.m_bPortOpen, 1);
    QCOMPARE(rig.boxes.Count(u"Communication time out!"_s), 1);
    rig.boxes.Clear();

    e.OnOpenPort();
    e.OnOpenPort();
    rig.Tick(5);
    QCOMPARE(rig.link.m_nOpenCalls, 2);
    QCOMPARE(rig.link.m_bOpen, true);
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 5, &sink));
    QVERIFY(rig.TickUntilSent() > 0);
    rig.AnswerLast(5);
    rig.Tick();
    QCOMPARE(sink, 5);
}

QTEST_GUILESS_MAIN(tst_CCommEngine)
#include "tst_CCommEngine.moc"
