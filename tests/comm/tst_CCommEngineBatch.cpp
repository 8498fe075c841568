#include "EngineRig.h"
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// Read-all and download batches on the engine.
class tst_CCommEngineBatch : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_rig = std::make_unique<Rig>(); }
    void cleanup();

    void progressCountsOnlyTheBatchKind_data();
    void progressCountsOnlyTheBatchKind();
    void readBatchInGroupsOfNinety();
    void downloadBatch();
    void cancelBatch();
    void shadowReadLeavesTheList();
    void batchRepliesByRow_data();
    void batchRepliesByRow();
    void limitedDownloadWritesOnlyItsRows();
    void downloadSendsNothingTheRuleRefuses_data();
    void downloadSendsNothingTheRuleRefuses();

private:
    std::unique_ptr<Rig> m_rig;
};

void tst_CCommEngineBatch::cleanup()
{
    const QStringList unexpected = m_rig->boxes.Texts();
    m_rig.reset();
    QVERIFY2(unexpected.isEmpty(), qPrintable(u"unexpected boxes: "_s + unexpected.join(u" | "_s)));
}

void tst_CCommEngineBatch::progressCountsOnlyTheBatchKind_data()
{
    QTest::addColumn<int>("kindOnLine");
    QTest::addColumn<bool>("download");
    QTest::newRow("read reply during a download") << int(REQ_READ16) << true;
    QTest::newRow("write reply during a read-all") << int(REQ_WRITE16) << false;
}

// A request of the other kind already on the line when a batch starts ends normally but
// does not count as the batch's progress.
void tst_CCommEngineBatch::progressCountsOnlyTheBatchKind()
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

void tst_CCommEngineBatch::readBatchInGroupsOfNinety()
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

void tst_CCommEngineBatch::downloadBatch()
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

void tst_CCommEngineBatch::cancelBatch()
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
void tst_CCommEngineBatch::shadowReadLeavesTheList()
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

void tst_CCommEngineBatch::batchRepliesByRow_data()
{
    QTest::addColumn<bool>("download");
    QTest::newRow("read-all") << false;
    QTest::newRow("download") << true;
}

// How each row's request ended: answered, refused (an exception from the drive the
// request went to, even cut short by the read's expected length), rejected (another
// drive's exception, a bad CRC), or timed out; rows passed over stay BR_NONE.
void tst_CCommEngineBatch::batchRepliesByRow()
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
void tst_CCommEngineBatch::limitedDownloadWritesOnlyItsRows()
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

void tst_CCommEngineBatch::downloadSendsNothingTheRuleRefuses_data()
{
    QTest::addColumn<bool>("limited");
    QTest::addColumn<bool>("running");
    QTest::newRow("D") << false << false;
    QTest::newRow("rows by name") << true << false;
    QTest::newRow("rows by name, the drive running") << true << true;
}

// Rows whose value, mark or run state the write rule refuses never go into the queue:
// the batch notes them as refused, and every other row is written as before.
void tst_CCommEngineBatch::downloadSendsNothingTheRuleRefuses()
{
    QFETCH(bool, limited);
    QFETCH(bool, running);
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    CDefinitionTables &d = *rig.defs;
    rig.Connect();
    rig.ParamRows(12);
    // Row: Min, Max, value; rows 1..3 within, 4..8 beyond, 9 "●", 10 unmarked, 11 32-bit.
    const struct { int min, max, value; } rows[] = {
        {0, 0, 0},          {0, 100, 0},       {-100, 100, -100},  {-100, 100, 65436},
        {0, 100, 101},      {10, 100, 9},      {-100, 100, -101},  {0, 100, 65536 + 50},
        {0, 70000, 65536},  {0, 100, 5},       {0, 100, 5},        {0, 100, 100},
    };
    for (int r = 1; r < 12; ++r) {
        d.m_ParamNum[r][PN_MIN] = rows[r].min;
        d.m_ParamNum[r][PN_MAX] = rows[r].max;
        d.m_ParamValue[r] = rows[r].value;
    }
    d.m_ParamText[9][PT_ATTR] = MarkNever();
    d.m_ParamText[10][PT_ATTR] = u"\u25CB"_s;  // may be changed at any time
    d.m_ParamText[11][PT_WIDTH] = u"32"_s;
    d.m_ParamAddr[11] = 30;
    e.m_bServoRunning = running;
    quint8 mask[PARAM_ROWS] = {};
    std::fill(mask + 1, mask + 12, quint8(1));
    limited ? e.StartLimitedDownloadBatch(mask) : e.StartDownloadBatch();
    QList<int> written;
    for (int tick = 0; tick < 200 && e.m_bDownloadAll; ++tick) {
        if (rig.TickUntilSent(1) > 0) {
            written << FrameAddr(rig.link.m_Written.last()) / 2;
            rig.AnswerLast();
        }
    }
    QCOMPARE(e.m_bDownloadAll, 0);
    std::sort(written.begin(), written.end());
    // Rows 1..3 and 11 hold values their rows take (65436 is -100 in a signed register);
    // the unmarked row 10 is written at any time; "★" rows only while the drive is stopped.
    const QList<int> expected = running ? QList<int>{10} : QList<int>{1, 2, 3, 10, 15};
    QCOMPARE(written, expected);
    for (int r = 1; r < 12; ++r) {
        const bool sent = written.contains(r == 11 ? 15 : r);
        const bool passedOver = !limited && r == 9;  // D never writes "●" rows
        const quint8 reply = sent ? quint8(BR_ANSWERED) : passedOver ? quint8(BR_NONE) : quint8(BR_NOT_ALLOWED);
        QCOMPARE(int(e.m_BatchReply[r]), int(reply));
    }
}

QTEST_GUILESS_MAIN(tst_CCommEngineBatch)
#include "tst_CCommEngineBatch.moc"
