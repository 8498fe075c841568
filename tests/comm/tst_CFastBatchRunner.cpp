// The engine's batches run as fast as the line allows: the runner borrows the engine's
// link on a thread of its own and leaves exactly the results the engine's own paced batch
// leaves (values, shadow values, each row's reply), with block reads and the write rule.
#include "EngineRig.h"
#include "core/line/CFastBatchRunner.h"
#include "core/series/CWriteRule.h"
#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

// A drive behind the fake link: its registers, a register it has not, one whose writes
// it refuses (exception 03), and the time each answer takes. It answers on the thread
// that writes.
struct FakeDrive {
    int nSlave = 1;
    QMap<int, quint16> regs;
    QSet<int> missing;
    int nRefusedWrite = -1;
    int nDelayMs = 0;
    int nSilentAfter = -1;  // answers this many requests, then none
    std::mutex lock;
    int nRequests = 0;

    static QByteArray Exception(const quint8 *q, int code)
    {
        QByteArray r;
        r.append(char(q[0])).append(char(q[1] | FN_EXCEPTION_BIT)).append(char(code));
        const quint16 crc = CModbusCodec::CalcCrc16(reinterpret_cast<const quint8 *>(r.constData()), 3);
        r.append(char(crc & 0xFF)).append(char(crc >> 8)).append(QByteArray(3, '\0'));
        return r;
    }

    QByteArrayList Answer(const QByteArray &frame)
    {
        std::lock_guard<std::mutex> guard(lock);
        ++nRequests;
        if (nSilentAfter >= 0 && nRequests > nSilentAfter)
            return {};
        if (nDelayMs > 0)
            QThread::msleep(ulong(nDelayMs));
        const auto *q = reinterpret_cast<const quint8 *>(frame.constData());
        const int addr = q[2] * 256 + q[3];
        if (q[1] == FN_READ_HOLDING) {
            const int count = q[4] * 256 + q[5];
            for (int a = addr; a < addr + count; ++a)
                if (missing.contains(a))
                    return {Exception(q, 0x02)};
            return {FakeSerialLink::RegisterReply(frame, regs)};
        }
        if (addr == nRefusedWrite)
            return {Exception(q, 0x03)};
        if (q[1] == FN_WRITE_SINGLE) {
            regs[addr] = quint16(q[4] * 256 + q[5]);
        } else {
            regs[addr] = quint16(q[7] * 256 + q[8]);
            regs[addr + 1] = quint16(q[9] * 256 + q[10]);
        }
        return {FakeSerialLink::RegisterReply(frame, regs)};
    }
};

struct BATCH_OUTCOME {
    std::vector<int> values;
    std::vector<int> shadow;
    std::vector<quint8> replies;
    int progress = 0;
    QMap<int, quint16> drive;
};

}  // namespace

class tst_CFastBatchRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sameResultsAsPaced_data();
    void sameResultsAsPaced();
    void blockReadsAndSingleWrites();
    void engineKeepsTheMonitorAndLeavesTheLine();
    void cancelKeepsWhatWasDone();
    void stopEndsAtALaterTick();
    void runnerOnlyWhenChosenAndMovable();
    void aSilentDriveEndsTheReads();
    void quietAfterTheEnginesTimeOut();

private:
    // Rows 1..20: 16-bit rows, a 32-bit row, a row without a register, a row the drive
    // has no register for, a "●" row, and values the drive holds that differ from the list.
    void MakeSeries();
    void Drive(bool paced) { m_bPaced = paced; m_rig->defs->m_bFastTransfers = !paced; }
    // Runs the batch the starter arms until the engine has ended it.
    bool RunBatch(const std::function<void()> &start, int limitMs = 10000);
    BATCH_OUTCOME Outcome() const;
    int Addr(int row) const { return m_rig->defs->m_ParamAddr[row]; }

    std::unique_ptr<Rig> m_rig;
    std::unique_ptr<FakeDrive> m_pDrive;
    std::unique_ptr<CFastBatchRunner> m_pRunner;
    bool m_bPaced = true;
    std::vector<int> m_Start;  // the list's values at the start of each run
};

void tst_CFastBatchRunner::init()
{
    m_rig = std::make_unique<Rig>();
    m_pDrive = std::make_unique<FakeDrive>();
    m_rig->link.m_bMovable = true;
    m_rig->link.m_Responder = [this](const QByteArray &frame) { return m_pDrive->Answer(frame); };
    m_pRunner = std::make_unique<CFastBatchRunner>(m_rig->link);
    m_rig->eng->SetBatchRunner(m_pRunner.get());
    m_rig->Connect();
    MakeSeries();
}

void tst_CFastBatchRunner::cleanup()
{
    if (m_rig->eng->m_bLineLent)
        m_rig->eng->CancelBatch();
    m_rig->eng->SetBatchRunner(nullptr);
    m_pRunner.reset();
    const QStringList unexpected = m_rig->boxes.Texts();
    m_rig.reset();
    QVERIFY2(unexpected.isEmpty(), qPrintable(u"unexpected boxes: "_s + unexpected.join(u" | "_s)));
}

void tst_CFastBatchRunner::MakeSeries()
{
    CDefinitionTables &d = *m_rig->defs;
    m_rig->ParamRows(21);
    d.m_ParamText[4][PT_WIDTH] = u"32"_s;        // two registers
    d.m_ParamText[6][PT_WIDTH] = u"NULL"_s;      // a group header
    // Rows 1..8 and 10..20 in two runs of registers; row 9, which the drive has not, alone.
    int addr = 0x100;
    for (int r = 1; r < 21; ++r) {
        if (r == 9 || r == 10)
            addr = r == 9 ? 0x200 : 0x300;
        d.m_ParamAddr[r] = d.m_ParamNum[r][PN_ADDR] = addr;
        d.m_ParamValue[r] = 100 + r;
        m_pDrive->regs[addr] = quint16(200 + r);
        addr += d.RegisterCount(r);
    }
    d.m_ParamValue[4] = -123456;
    m_pDrive->regs[Addr(4)] = 0x1DC0;            // low word first: 0x0001_1DC0 = 73152
    m_pDrive->regs[Addr(4) + 1] = 0x0001;
    m_pDrive->missing.insert(Addr(9));
    d.m_ParamText[11][PT_ATTR] = MarkNever();    // never written
    d.m_ParamText[12][PT_ATTR] = TextNull();     // no mark: not in a full download
    d.m_ParamNum[13][PN_MAX] = 50;               // the list's 113 is out of range
    m_pDrive->nRefusedWrite = Addr(14);          // the drive refuses writes to row 14
}

bool tst_CFastBatchRunner::RunBatch(const std::function<void()> &start, int limitMs)
{
    CCommEngine &e = *m_rig->eng;
    start();
    QElapsedTimer t;
    t.start();
    while ((e.m_bReadAll || e.m_bDownloadAll) && t.elapsed() < limitMs) {
        e.OnTimer();
        // The paced batch's answers arrive between ticks.
        while (m_bPaced && !m_rig->link.m_Later.isEmpty())
            m_rig->link.Deliver(m_rig->link.m_Later.takeFirst());
        if (!m_bPaced)
            QThread::msleep(1);
    }
    return !e.m_bReadAll && !e.m_bDownloadAll;
}

BATCH_OUTCOME tst_CFastBatchRunner::Outcome() const
{
    const CCommEngine &e = *m_rig->eng;
    BATCH_OUTCOME o;
    o.values.assign(m_rig->defs->m_ParamValue, m_rig->defs->m_ParamValue + 21);
    o.shadow.assign(e.m_ShadowValue, e.m_ShadowValue + 21);
    o.replies.assign(e.m_BatchReply, e.m_BatchReply + 21);
    o.progress = e.m_nBatchProgress;
    o.drive = m_pDrive->regs;
    return o;
}

void tst_CFastBatchRunner::sameResultsAsPaced_data()
{
    QTest::addColumn<QString>("batch");
    QTest::addColumn<bool>("running");
    QTest::newRow("read all") << u"read"_s << false;
    QTest::newRow("compare's drive read") << u"shadow"_s << false;
    QTest::newRow("download") << u"download"_s << false;
    QTest::newRow("download while running") << u"download"_s << true;
    QTest::newRow("rows of a comparison") << u"limited"_s << false;
    QTest::newRow("read-back of some rows") << u"readback"_s << false;
}

// Whatever the batch, paced and fast leave the same tables behind and the drive holding
// the same: the verdicts built on them are the same.
void tst_CFastBatchRunner::sameResultsAsPaced()
{
    QFETCH(QString, batch);
    QFETCH(bool, running);
    CCommEngine &e = *m_rig->eng;
    quint8 rows[PARAM_ROWS] = {};
    for (int r : {2, 4, 9, 11, 13, 14, 15})
        rows[r] = 1;
    auto start = [&] {
        e.m_bServoRunning = running;
        if (batch == u"read"_s)
            e.StartReadBatch();
        else if (batch == u"shadow"_s)
            e.StartShadowReadBatch();
        else if (batch == u"download"_s)
            e.StartDownloadBatch();
        else if (batch == u"limited"_s)
            e.StartLimitedDownloadBatch(rows);
        else
            e.StartShadowReadBatch(rows);
    };
    const QMap<int, quint16> driveAtStart = m_pDrive->regs;
    const std::vector<int> listAtStart(m_rig->defs->m_ParamValue, m_rig->defs->m_ParamValue + PARAM_ROWS);

    BATCH_OUTCOME outcome[2];
    for (int fast = 0; fast < 2; ++fast) {
        m_pDrive->regs = driveAtStart;
        std::copy(listAtStart.begin(), listAtStart.end(), m_rig->defs->m_ParamValue);
        std::fill(std::begin(e.m_ShadowValue), std::end(e.m_ShadowValue), -1);
        Drive(!fast);
        QVERIFY(RunBatch(start));
        QCOMPARE(e.m_bRunnerBatch, 0);
        QCOMPARE(e.m_bLineLent, 0);
        QCOMPARE(e.m_bBulkBusy, 0);
        outcome[fast] = Outcome();
    }
    QCOMPARE(outcome[1].values, outcome[0].values);
    QCOMPARE(outcome[1].shadow, outcome[0].shadow);
    QCOMPARE(outcome[1].replies, outcome[0].replies);
    QCOMPARE(outcome[1].progress, outcome[0].progress);
    QCOMPARE(outcome[1].drive, outcome[0].drive);

    // And they are what the rows call for.
    const std::vector<quint8> &reply = outcome[1].replies;
    if (batch == u"read"_s) {
        QCOMPARE(outcome[1].values[2], 202);
        QCOMPARE(outcome[1].values[4], 73152);
        QCOMPARE(int(reply[9]), int(BR_EXCEPTION));
        QCOMPARE(outcome[1].values[9], 109);  // kept
        QCOMPARE(int(reply[6]), int(BR_NONE));
    } else if (batch == u"download"_s) {
        QCOMPARE(int(reply[11]), int(BR_NONE));
        QCOMPARE(int(reply[12]), int(BR_NONE));
        QCOMPARE(int(reply[13]), int(BR_NOT_ALLOWED));
        // "★" rows are not written while the drive runs.
        QCOMPARE(int(reply[14]), running ? int(BR_NOT_ALLOWED) : int(BR_EXCEPTION));
        QCOMPARE(int(reply[2]), running ? int(BR_NOT_ALLOWED) : int(BR_ANSWERED));
        if (!running)
            QCOMPARE(int(outcome[1].drive[Addr(2)]), 102);
    } else if (batch == u"limited"_s) {
        QCOMPARE(int(reply[11]), int(BR_NOT_ALLOWED));
        QCOMPARE(int(reply[3]), int(BR_NONE));
    } else if (batch == u"readback"_s) {
        QCOMPARE(outcome[1].shadow[15], 215);
        QCOMPARE(outcome[1].shadow[3], -1);  // not asked for
        QCOMPARE(outcome[1].values[15], 115);  // the list keeps its value
    }
}

// The fast read asks for runs of registers, not one row a request; writes go one by one.
void tst_CFastBatchRunner::blockReadsAndSingleWrites()
{
    CCommEngine &e = *m_rig->eng;
    Drive(false);
    QVERIFY(RunBatch([&] { e.StartReadBatch(); }));
    // Rows 1..20 less the header: three runs of registers, where the paced read asks 19 times.
    QCOMPARE(m_pRunner->Requests(), 3);
    const QByteArray first = m_rig->link.m_Written.first();
    QCOMPARE(int(first[1]), int(FN_READ_HOLDING));
    QVERIFY((quint8(first[4]) << 8 | quint8(first[5])) > 2);

    m_rig->link.m_Written.clear();
    QVERIFY(RunBatch([&] { e.StartDownloadBatch(); }));
    for (const QByteArray &frame : m_rig->link.m_Written)
        QVERIFY(frame[1] == char(FN_WRITE_SINGLE) || frame[1] == char(FN_WRITE_MULTIPLE));
    QCOMPARE(m_rig->link.m_Written.size(), m_pRunner->Requests());
}

// While the runner has the line the window's tick goes on (the monitor refreshes) and
// writes nothing; the link comes back to the engine afterwards.
void tst_CFastBatchRunner::engineKeepsTheMonitorAndLeavesTheLine()
{
    CCommEngine &e = *m_rig->eng;
    StepRecorder steps;
    int refreshes = 0;
    steps.onRefresh = [&] { refreshes += e.m_bLineLent; };
    e.SetMonitor(&steps);
    m_pDrive->nDelayMs = 10;
    Drive(false);
    QThread *home = QThread::currentThread();
    QVERIFY(RunBatch([&] { e.StartReadBatch(); }));
    e.SetMonitor(nullptr);
    QVERIFY2(refreshes >= 3, qPrintable(QString::number(refreshes)));
    QCOMPARE(m_rig->link.m_Written.size(), m_pRunner->Requests());
    QCOMPARE(m_rig->link.m_pThread, home);
    QVERIFY(m_rig->link.onBytesArrived);

    // The engine's own request goes out and is answered as before.
    m_rig->link.m_Responder = nullptr;
    int dest = -1;
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, Addr(2), &dest));
    QVERIFY(m_rig->TickUntilSent() > 0);
    m_rig->AnswerLast(77);
    m_rig->Tick();
    QCOMPARE(dest, 77);
}

// Cancel waits for the runner to give the line back: the rows it read are stored, the
// rest untouched, and nothing more is sent.
void tst_CFastBatchRunner::cancelKeepsWhatWasDone()
{
    CCommEngine &e = *m_rig->eng;
    m_pDrive->nDelayMs = 15;
    Drive(false);
    e.StartDownloadBatch();
    QElapsedTimer t;
    t.start();
    while (m_pRunner->Progress() < 3 && t.elapsed() < 5000) {
        e.OnTimer();
        QThread::msleep(1);
    }
    QVERIFY(e.m_bLineLent);
    e.CancelBatch();
    QCOMPARE(e.m_bDownloadAll, 0);
    QCOMPARE(e.m_bLineLent, 0);
    QCOMPARE(e.m_bBulkBusy, 0);
    const int sent = int(m_rig->link.m_Written.size());
    int answered = 0, none = 0;
    for (int r = 1; r < 21; ++r) {
        answered += e.m_BatchReply[r] == BR_ANSWERED;
        none += e.m_BatchReply[r] == BR_NONE;
    }
    QVERIFY(answered >= 3);
    QVERIFY2(answered < 15, "the batch ran to its end");
    QCOMPARE(m_pDrive->regs[Addr(2)], quint16(102));
    for (int i = 0; i < 20; ++i)
        e.OnTimer();
    QCOMPARE(int(m_rig->link.m_Written.size()), sent);
}

// StopBatch, as Cancel in a progress dialog, does not wait; the batch ends on a tick.
void tst_CFastBatchRunner::stopEndsAtALaterTick()
{
    CCommEngine &e = *m_rig->eng;
    m_pDrive->nDelayMs = 15;
    Drive(false);
    e.StartReadBatch();
    e.OnTimer();
    QVERIFY(e.m_bLineLent);
    e.StopBatch();
    QVERIFY(e.m_bReadAll);
    QTRY_VERIFY_WITH_TIMEOUT((e.OnTimer(), !e.m_bReadAll), 5000);
    QCOMPARE(e.m_bLineLent, 0);
    QVERIFY(m_pRunner->Requests() <= 2);

    // Stopped before the line was free: it ends without the runner.
    e.m_bLineBusy = 1;
    e.m_nTxState = TX_SENT;
    e.StartReadBatch();
    e.OnTimer();
    QVERIFY(!e.m_bLineLent);
    e.StopBatch();
    QCOMPARE(e.m_bReadAll, 0);
    e.m_bLineBusy = 0;
    e.m_nTxState = TX_IDLE;
}

void tst_CFastBatchRunner::runnerOnlyWhenChosenAndMovable()
{
    CCommEngine &e = *m_rig->eng;
    Drive(true);
    e.StartReadBatch();
    QCOMPARE(e.m_bRunnerBatch, 0);
    e.CancelBatch();
    Drive(false);
    m_rig->link.m_bMovable = false;
    e.StartReadBatch();
    QCOMPARE(e.m_bRunnerBatch, 0);
    e.CancelBatch();
    m_rig->link.m_bMovable = true;
    e.StartReadBatch();
    QCOMPARE(e.m_bRunnerBatch, 1);
    e.CancelBatch();
}

// A drive that stops answering: the reads end after the master's tries; the rows left
// keep their values, as after a paced read; the engine then keeps the line quiet for a
// late answer.
void tst_CFastBatchRunner::aSilentDriveEndsTheReads()
{
    CCommEngine &e = *m_rig->eng;
    m_pDrive->nSilentAfter = 0;
    Drive(false);
    QElapsedTimer t;
    t.start();
    QVERIFY(RunBatch([&] { e.StartReadBatch(); }));
    QCOMPARE(m_pRunner->Requests(), 1 + CFastBatchRunner::READ_RETRIES);
    QVERIFY(t.elapsed() < 5 * CFastBatchRunner::TIMEOUT_MS * (1 + CFastBatchRunner::READ_RETRIES));
    for (int r = 1; r < 21; ++r) {
        QVERIFY(e.m_BatchReply[r] == BR_NONE || e.m_BatchReply[r] == BR_TIMEOUT);
        QCOMPARE(m_rig->defs->m_ParamValue[r], r == 4 ? -123456 : 100 + r);
    }
    QCOMPARE(e.m_nQuietTicks, TIMEOUT_TICKS);
    // The paced batch's box, once.
    QCOMPARE(m_rig->boxes.Texts(), QStringList{u"Communication time out!"_s});
    m_rig->boxes.Clear();
}

// The engine gave up a request just before: the runner keeps the line quiet for one of its
// time-outs before its first request (a late answer must not pass for a reply), and hands
// back a line it has left quiet.
void tst_CFastBatchRunner::quietAfterTheEnginesTimeOut()
{
    CCommEngine &e = *m_rig->eng;
    Drive(false);
    e.m_nQuietTicks = TIMEOUT_TICKS;
    QElapsedTimer t;
    t.start();
    QVERIFY(RunBatch([&] { e.StartReadBatch(); }));
    QVERIFY2(t.elapsed() >= CFastBatchRunner::TIMEOUT_MS, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(e.m_nQuietTicks, 0);
    QCOMPARE(m_rig->defs->m_ParamValue[2], 202);

    // Without it, the first request goes at once.
    t.start();
    QVERIFY(RunBatch([&] { e.StartReadBatch(); }));
    QVERIFY2(t.elapsed() < CFastBatchRunner::TIMEOUT_MS, qPrintable(QString::number(t.elapsed())));
}

QTEST_GUILESS_MAIN(tst_CFastBatchRunner)
#include "tst_CFastBatchRunner.moc"
