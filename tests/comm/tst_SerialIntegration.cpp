// The tool's serial link and communication engine against the simulated drive over a
// real pseudo-terminal: every frame crosses the kernel's tty layer and is decoded on the
// far side by libmodbus, an independent Modbus implementation. The engine runs on a real
// 20 ms timer here, so waits use QTRY_* with generous limits.
#include "FakeSerialLink.h"
#include "MessageRecorder.h"
#include "ServoSimProcess.h"
#include "WorkbookBuilder.h"
#include "core/line/CCommEngine.h"
#include "core/line/CSerialLink.h"
#include "core/series/CDefinitionTables.h"
#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int COM = 7;
constexpr int UNTOUCHED = 0x5A5A5A5A;  // a destination no reply may change
constexpr int WAIT_MS = 10000;         // well past the engine's 2 s time-out

// Registers of the fixture series (Operation rows of WorkbookBuilder::Minimal).
constexpr int REG_SPEED = 4096;
constexpr int REG_VOLTAGE = 4097;
constexpr int REG_CURRENT = 4098;
constexpr int REG_GIVEN = 4100;
constexpr int REG_FEEDBACK = 4102;
constexpr int REG_RUN_STATE = 4104;
constexpr int REG_ALARM = 4105;
constexpr int REG_COMMAND = 4106;
constexpr int REG_SPEED_SET = 4107;
constexpr int CODE_FORWARD = 2, CODE_REVERSE = 3, CODE_STOP = 4;
constexpr int REG_UNKNOWN = 300;

struct FixtureParam {
    const char *code;
    const char *def;  // default as display text
    int width;        // 16 or 32
    int decimals;
    int addr;
};

// Parameter rows with defaults that show the drive's parsing; the bench group after them
// brings the parameter set to 250 registers to read.
const FixtureParam PARAMS[] = {
    {"P0.00", "3000", 16, 0, 1},
    {"P0.01", "10.0", 16, 1, 256},
    {"P0.02", "-99999", 32, 0, 257},
    {"P0.03", "-5", 16, 0, 259},
    {"P0.04", "150.0", 16, 1, 260},
};
constexpr int BENCH_PARAMS = 245;
constexpr int BENCH_ADDR = 1000;

COMM_REQUEST Req(quint8 kind, int addr, int *dest = nullptr, int value = 0, quint8 slave = 1)
{
    COMM_REQUEST r;
    r.byKind = kind;
    r.byPriority = PRIO_PARAM;
    r.bySlave = slave;
    r.nAddr = addr;
    r.nValue = value;
    r.nCount = (kind == REQ_READ32 || kind == REQ_WRITE32) ? 2 : 1;
    r.pDest = dest;
    return r;
}

}  // namespace

class tst_SerialIntegration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readsParameterDefaults_data();
    void readsParameterDefaults();
    void writesReachTheDrive_data();
    void writesReachTheDrive();
    void broadcastWriteIsAppliedWithoutReply();
    void exceptionStoresNothing_data();
    void exceptionStoresNothing();
    void silentDriveTimesOut();
    void badReplyIsRejected_data();
    void badReplyIsRejected();
    void lateReplyWithinTimeoutIsTaken();
    void driveRunsOnCommandsAndAlarms();
    void adapterPulledDuringBatch_data();
    void adapterPulledDuringBatch();
    void readAllBenchmark();

private:
    void BuildFixture();
    // Puts a request on the line and waits until the engine is idle again.
    void Transact(const COMM_REQUEST &req);
    bool EngineIdle() const;
    int ReadThroughEngine(quint8 kind, int addr);
    int Frames() { return m_Sim.Command(QStringLiteral("frames")).toInt(); }

    QTemporaryDir m_Dir;
    CDefinitionTables m_Defs;  // large: a member, not on the stack
    ServoSimProcess m_Sim;
    std::unique_ptr<CSerialLink> m_pLink;
    std::unique_ptr<FakeCommView> m_pView;
    std::unique_ptr<CCommEngine> m_pEngine;
    std::unique_ptr<MessageRecorder> m_pBoxes;
    QTimer m_Timer;
    int m_nTicks = 0;
    int m_nBenchRequests = 0;
};

void tst_SerialIntegration::BuildFixture()
{
    // Operation, Monitor and AlarmCode sheets as in the minimal series; the Parameter
    // sheet's rows 2..8 are all written anew below, and it continues past them.
    WorkbookBuilder b = WorkbookBuilder::Minimal();
    const QString P = QStringLiteral("Parameter");
    CDefinitionTables &d = m_Defs;
    // Header row: titles only, no register.
    for (int c = 0; c < PN_COLS; ++c)
        d.m_ParamNum[0][c] = CELL_NONE;
    int row = 2;
    auto group = [&](const QString &name) {
        b.Row(P, row, {name});
        d.m_ParamText[row - 1][PT_CODE] = name;
        for (int c = PT_NAME; c < PT_COLS; ++c)
            d.m_ParamText[row - 1][c] = TextNull();
        for (int c = 0; c < PN_COLS; ++c)
            d.m_ParamNum[row - 1][c] = CELL_NONE;
        ++row;
    };
    auto param = [&](const QString &code, const QString &def, int width, int decimals, int addr) {
        const QString w = QString::number(width);
        b.Row(P, row, {code, QStringLiteral("Name of ") + code, QStringLiteral("range"), def,
                       QStringLiteral("-"), QStringLiteral("unit"), w, decimals, -100000, 100000, addr});
        const QString texts[PT_COLS] = {code, QStringLiteral("Name of ") + code, QStringLiteral("range"),
                                        def, QStringLiteral("-"), QStringLiteral("unit"), w};
        for (int c = 0; c < PT_COLS; ++c)
            d.m_ParamText[row - 1][c] = texts[c];
        const int nums[PN_COLS] = {decimals, -100000, 100000, addr};
        for (int c = 0; c < PN_COLS; ++c)
            d.m_ParamNum[row - 1][c] = nums[c];
        ++row;
    };
    group(QStringLiteral("P0 Basic"));
    for (const FixtureParam &p : PARAMS)
        param(QString::fromLatin1(p.code), QString::fromLatin1(p.def), p.width, p.decimals, p.addr);
    group(QStringLiteral("P1 Bench"));
    for (int k = 0; k < BENCH_PARAMS; ++k)
        param(QStringLiteral("P1.%1").arg(k, 3, 10, QLatin1Char('0')), QString::number(k * 7), 16, 0,
              BENCH_ADDR + k);
    b.Row(P, row, {QStringLiteral("SECTION_END")});
    d.m_ParamText[row - 1][PT_CODE] = TextSectionEnd();
    d.m_nParamCount = row - 1;
    d.DeriveAddresses();
    m_nBenchRequests = int(std::size(PARAMS)) + BENCH_PARAMS;

    d.m_nComPort = COM;
    d.m_strCommSettings = QStringLiteral("115200,N,8,1");
    d.m_nExcFrameLen = 8;
    QVERIFY(QDir(m_Dir.path()).mkpath(QStringLiteral("Inverter")));
    QVERIFY(b.Save(m_Dir.filePath(QStringLiteral("Inverter/KL850.dat"))));
}

void tst_SerialIntegration::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    BuildFixture();
    QVERIFY2(m_Sim.Start(m_Dir.path(), COM, {QStringLiteral("--seed"), QStringLiteral("7")}),
             qPrintable(m_Sim.Error()));
    QCOMPARE(QFileInfo(m_Sim.LinkPath()).symLinkTarget(), m_Sim.PtyPath());
    m_Timer.setTimerType(Qt::PreciseTimer);
    m_Timer.setInterval(20);
    connect(&m_Timer, &QTimer::timeout, this, [this] {
        ++m_nTicks;
        if (m_pEngine)
            m_pEngine->OnTimer();
    });
}

void tst_SerialIntegration::init()
{
    // Every test starts with a well-behaved drive and no alarm.
    for (const char *c : {"silent off", "late 0", "corrupt-crc off", "other-slave off", "exception off",
                          "standard-exceptions off", "alarm 0"})
        QCOMPARE(m_Sim.Command(QString::fromLatin1(c)), QStringLiteral("ok"));
    m_pBoxes = std::make_unique<MessageRecorder>();
    m_pLink = std::make_unique<CSerialLink>(m_Dir.path());
    m_pView = std::make_unique<FakeCommView>();
    m_pEngine = std::make_unique<CCommEngine>(m_Defs, *m_pLink, *m_pView);
    m_pEngine->InitComm();
    m_pEngine->OnOpenPort();
    m_Timer.start();
    QTRY_VERIFY_WITH_TIMEOUT(m_pEngine->m_bPortOpen, WAIT_MS);
    QVERIFY(m_pLink->IsOpen());
}

void tst_SerialIntegration::cleanup()
{
    m_Timer.stop();
    if (m_pEngine && m_pEngine->m_bPortWanted)
        m_pEngine->OnOpenPort();  // closes the port
    m_pEngine.reset();
    m_pView.reset();
    m_pLink.reset();
    const QStringList boxes = m_pBoxes ? m_pBoxes->Texts() : QStringList();
    m_pBoxes.reset();
    QVERIFY2(boxes.isEmpty(), qPrintable(QStringLiteral("unexpected boxes: ") + boxes.join(u'|')));
}

bool tst_SerialIntegration::EngineIdle() const
{
    const CCommEngine &e = *m_pEngine;
    for (const COMM_REQUEST &r : e.m_CmdRing)
        if (r.byKind != REQ_FREE)
            return false;
    return e.IsQueueEmpty() && !e.m_bLineBusy;
}

void tst_SerialIntegration::Transact(const COMM_REQUEST &req)
{
    m_pEngine->EnqueueCommand(req);
    QTRY_VERIFY_WITH_TIMEOUT(EngineIdle(), WAIT_MS);
}

int tst_SerialIntegration::ReadThroughEngine(quint8 kind, int addr)
{
    int value = UNTOUCHED;
    Transact(Req(kind, addr, &value));
    return value;
}

void tst_SerialIntegration::readsParameterDefaults_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("addr");
    QTest::addColumn<int>("expected");
    QTest::newRow("16-bit 3000") << int(REQ_READ16) << 1 << 3000;
    QTest::newRow("16-bit 10.0 with one decimal") << int(REQ_READ16) << 256 << 100;
    QTest::newRow("32-bit -99999, low word first") << int(REQ_READ32) << 257 << -99999;
    QTest::newRow("16-bit -5 arrives zero-extended") << int(REQ_READ16) << 259 << 65531;
    QTest::newRow("16-bit 150.0 with one decimal") << int(REQ_READ16) << 260 << 1500;
}

void tst_SerialIntegration::readsParameterDefaults()
{
    QFETCH(int, kind);
    QFETCH(int, addr);
    QFETCH(int, expected);
    // The drive's own view first, then the same register through the tool.
    const QString get = kind == REQ_READ32 ? QStringLiteral("get32 %1") : QStringLiteral("get %1");
    QCOMPARE(m_Sim.Command(get.arg(addr)), QString::number(expected));
    QCOMPARE(ReadThroughEngine(quint8(kind), addr), expected);
}

void tst_SerialIntegration::writesReachTheDrive_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("addr");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("driveSays");  // the drive's get / get32 afterwards
    QTest::newRow("0x06 1234") << int(REQ_WRITE16) << 260 << 1234 << QStringLiteral("1234");
    QTest::newRow("0x06 -100 as 0xFF9C") << int(REQ_WRITE16) << 259 << -100 << QStringLiteral("65436");
    QTest::newRow("0x10 0x12345678") << int(REQ_WRITE32) << 257 << 0x12345678 << QStringLiteral("305419896");
    QTest::newRow("0x10 -2") << int(REQ_WRITE32) << 257 << -2 << QStringLiteral("-2");
}

void tst_SerialIntegration::writesReachTheDrive()
{
    QFETCH(int, kind);
    QFETCH(int, addr);
    QFETCH(int, value);
    QFETCH(QString, driveSays);
    const int frames = Frames();
    Transact(Req(quint8(kind), addr, nullptr, value));
    QCOMPARE(Frames(), frames + 1);
    const bool wide = kind == REQ_WRITE32;
    QCOMPARE(m_Sim.Command(QString::fromLatin1(wide ? "get32 %1" : "get %1").arg(addr)), driveSays);
    // And back through the tool: 16-bit registers read zero-extended.
    const int back = ReadThroughEngine(wide ? REQ_READ32 : REQ_READ16, addr);
    QCOMPARE(back, wide ? value : value & 0xFFFF);
}

void tst_SerialIntegration::broadcastWriteIsAppliedWithoutReply()
{
    QCOMPARE(m_Sim.Command(QStringLiteral("set 256 1")), QStringLiteral("ok"));
    const int frames = Frames();
    const int ticksBefore = m_nTicks;
    Transact(Req(REQ_WRITE16, 256, nullptr, 777, 0));
    // The line came free on the engine's broadcast rule, not by a time-out: no box, and
    // far fewer ticks than the 101 of a time-out.
    QVERIFY2(m_nTicks - ticksBefore < 50, qPrintable(QString::number(m_nTicks - ticksBefore)));
    QCOMPARE(m_Sim.Command(QStringLiteral("get 256")), QStringLiteral("777"));
    QCOMPARE(Frames(), frames + 1);
    // Nothing the drive might have sent is taken for the next reply.
    QCOMPARE(ReadThroughEngine(REQ_READ16, 1), 3000);
}

void tst_SerialIntegration::exceptionStoresNothing_data()
{
    QTest::addColumn<QString>("setup");  // simulator command before the request
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("addr");
    QTest::addColumn<bool>("timesOut");
    QTest::newRow("read of an unknown register") << QStringLiteral("frames") << int(REQ_READ16) << REG_UNKNOWN << false;
    QTest::newRow("32-bit read half outside") << QStringLiteral("frames") << int(REQ_READ32) << 260 << false;
    QTest::newRow("write of an unknown register") << QStringLiteral("frames") << int(REQ_WRITE16) << REG_UNKNOWN << false;
    QTest::newRow("exception 04 for a known register") << QStringLiteral("exception 4") << int(REQ_READ16) << 256 << false;
    // A 5-byte exception to a write never reaches the series' 8 bytes: only the time-out ends it.
    QTest::newRow("standard 5-byte exception to a write") << QStringLiteral("standard-exceptions on")
                                                          << int(REQ_WRITE16) << REG_UNKNOWN << true;
}

void tst_SerialIntegration::exceptionStoresNothing()
{
    QFETCH(QString, setup);
    QFETCH(int, kind);
    QFETCH(int, addr);
    QFETCH(bool, timesOut);
    QVERIFY(!m_Sim.Command(setup).startsWith(QLatin1String("error")));
    const int frames = Frames();
    const QString before = m_Sim.Command(QStringLiteral("get 256"));
    int dest = UNTOUCHED;
    const bool read = kind == REQ_READ16 || kind == REQ_READ32;
    Transact(Req(quint8(kind), addr, read ? &dest : nullptr, 4321));
    QCOMPARE(dest, UNTOUCHED);
    QCOMPARE(Frames(), frames + 1);
    QCOMPARE(m_Sim.Command(QStringLiteral("get 256")), before);
    QCOMPARE(m_pBoxes->Count(QStringLiteral("Communication time out!")), timesOut ? 1 : 0);
    m_pBoxes->Clear();
}

void tst_SerialIntegration::silentDriveTimesOut()
{
    QCOMPARE(m_Sim.Command(QStringLiteral("silent on")), QStringLiteral("ok"));
    const int frames = Frames();
    int dest = UNTOUCHED;
    const int ticksBefore = m_nTicks;
    Transact(Req(REQ_READ16, 256, &dest));
    QCOMPARE(dest, UNTOUCHED);
    QCOMPARE(Frames(), frames);
    QCOMPARE(m_pBoxes->Texts(), QStringList{QStringLiteral("Communication time out!")});
    // Given up on the 101st tick after sending, not before.
    QVERIFY2(m_nTicks - ticksBefore > TIMEOUT_TICKS, qPrintable(QString::number(m_nTicks - ticksBefore)));
    m_pBoxes->Clear();
}

void tst_SerialIntegration::badReplyIsRejected_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("corrupted CRC") << QStringLiteral("corrupt-crc on");
    QTest::newRow("another slave's address") << QStringLiteral("other-slave on");
}

void tst_SerialIntegration::badReplyIsRejected()
{
    QFETCH(QString, fault);
    QCOMPARE(m_Sim.Command(fault), QStringLiteral("ok"));
    const int frames = Frames();
    int dest = UNTOUCHED;
    Transact(Req(REQ_READ16, 256, &dest));
    QCOMPARE(dest, UNTOUCHED);
    QCOMPARE(Frames(), frames + 1);
    // The reply was complete and dropped, not waited for: no time-out.
    QVERIFY(m_pBoxes->m_Shown.isEmpty());
}

void tst_SerialIntegration::lateReplyWithinTimeoutIsTaken()
{
    QCOMPARE(m_Sim.Command(QStringLiteral("late 300")), QStringLiteral("ok"));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(ReadThroughEngine(REQ_READ16, 1), 3000);
    QVERIFY2(clock.elapsed() >= 300, qPrintable(QString::number(clock.elapsed())));
}

void tst_SerialIntegration::driveRunsOnCommandsAndAlarms()
{
    auto write = [this](int addr, int value) { Transact(Req(REQ_WRITE16, addr, nullptr, value)); };
    auto read = [this](int addr) { return ReadThroughEngine(REQ_READ16, addr); };

    write(REG_SPEED_SET, 1500);
    write(REG_COMMAND, CODE_FORWARD);
    QCOMPARE(read(REG_RUN_STATE), 1);
    QTRY_COMPARE_WITH_TIMEOUT(read(REG_SPEED), 1500, WAIT_MS);
    const int volts = read(REG_VOLTAGE);
    QVERIFY2(volts >= 3095 && volts <= 3105, qPrintable(QString::number(volts)));
    QCOMPARE(read(REG_CURRENT), 500);  // 5.00 A at 1500 rpm
    QCOMPARE(ReadThroughEngine(REQ_READ32, REG_GIVEN), 1500);
    // The position counter advances with the speed.
    const int pos = ReadThroughEngine(REQ_READ32, REG_FEEDBACK);
    QTRY_VERIFY_WITH_TIMEOUT(ReadThroughEngine(REQ_READ32, REG_FEEDBACK) > pos, WAIT_MS);

    // Reverse: the speed register holds the 16-bit two's complement of -1500.
    write(REG_COMMAND, CODE_REVERSE);
    QCOMPARE(read(REG_RUN_STATE), 2);
    QTRY_COMPARE_WITH_TIMEOUT(read(REG_SPEED), 65536 - 1500, WAIT_MS);
    QCOMPARE(ReadThroughEngine(REQ_READ32, REG_GIVEN), -1500);

    // An alarm stops the motor and ignores commands until it is cleared.
    QCOMPARE(m_Sim.Command(QStringLiteral("alarm 5")), QStringLiteral("ok"));
    QCOMPARE(read(REG_ALARM), 5);
    QCOMPARE(read(REG_RUN_STATE), 0);
    write(REG_COMMAND, CODE_FORWARD);
    QCOMPARE(read(REG_RUN_STATE), 0);
    QTRY_COMPARE_WITH_TIMEOUT(read(REG_SPEED), 0, WAIT_MS);
    QCOMPARE(m_Sim.Command(QStringLiteral("alarm 0")), QStringLiteral("ok"));
    QCOMPARE(read(REG_ALARM), 0);
    write(REG_COMMAND, CODE_STOP);
    QCOMPARE(read(REG_RUN_STATE), 0);
}

void tst_SerialIntegration::adapterPulledDuringBatch_data()
{
    QTest::addColumn<bool>("download");
    QTest::newRow("read-all") << false;
    QTest::newRow("download") << true;
}

// The adapter is pulled out in the middle of a batch: the pseudo-terminal's far end goes
// away with the drive. The tool must not hang or spin while the port is gone, the user
// gets the time-out, and once the device is back Close port / Open port talks to it again.
void tst_SerialIntegration::adapterPulledDuringBatch()
{
    QFETCH(bool, download);
    CCommEngine &e = *m_pEngine;
    download ? e.StartDownloadBatch() : e.StartReadBatch();
    QTRY_VERIFY_WITH_TIMEOUT(e.m_nBatchProgress >= 20, WAIT_MS);

    m_Sim.Stop();  // the far end closes, and the COM link goes with it
    QTRY_VERIFY_WITH_TIMEOUT(!m_pLink->IsOpen(), WAIT_MS);
    // A reply that came in before the drive went is still processed on the next tick.
    const int closedAt = m_nTicks;
    QTRY_VERIFY_WITH_TIMEOUT(m_nTicks >= closedAt + 2, WAIT_MS);
    const int progress = e.m_nBatchProgress;

    // While the port is gone: count the event loop's wake-ups and the link's arrivals
    // over a time-out and a bit, by the engine's own ticks.
    int wakeups = 0, arrivals = 0;
    const auto onArrived = m_pLink->onBytesArrived;
    m_pLink->onBytesArrived = [&] { ++arrivals; onArrived(); };
    const QMetaObject::Connection awake = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                                  this, [&] { ++wakeups; });
    rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer clock;
    clock.start();
    const int ticks0 = m_nTicks;
    {
        // A plain event loop, which sleeps until something happens (QTRY_* would poll).
        QEventLoop loop;
        connect(&m_Timer, &QTimer::timeout, &loop, [&] {
            if (m_nTicks - ticks0 >= TIMEOUT_TICKS + 30)
                loop.quit();
        });
        QTimer::singleShot(WAIT_MS * 2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const int ticks = m_nTicks - ticks0;
    QVERIFY(ticks >= TIMEOUT_TICKS + 30);
    getrusage(RUSAGE_SELF, &after);
    disconnect(awake);
    m_pLink->onBytesArrived = onArrived;
    const auto us = [](const timeval &t) { return qint64(t.tv_sec) * 1000000 + t.tv_usec; };
    const qint64 cpu = us(after.ru_utime) - us(before.ru_utime) + us(after.ru_stime) - us(before.ru_stime);
    qInfo("port gone for %d ticks: %d event-loop wake-ups, %d arrivals, CPU %.1f %%", ticks, wakeups, arrivals,
          100.0 * double(cpu) / (1000.0 * double(clock.elapsed())));
    // A spinning loop wakes thousands of times a tick; the timer alone wakes once.
    QVERIFY2(wakeups <= 2 * ticks, qPrintable(QStringLiteral("%1 wake-ups in %2 ticks").arg(wakeups).arg(ticks)));
    QCOMPARE(arrivals, 0);
    QCOMPARE(e.m_nBatchProgress, progress);
    QCOMPARE(m_pBoxes->Count(QStringLiteral("Communication time out!")), 1);
    m_pBoxes->Clear();

    // The user cancels the batch; the request on the line ends by its time-out.
    e.CancelBatch();
    QCOMPARE(e.m_bBulkBusy, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!e.m_bLineBusy, WAIT_MS);

    // The device is back; Close port, Open port, and the drive answers again.
    QVERIFY2(m_Sim.Start(m_Dir.path(), COM, {QStringLiteral("--seed"), QStringLiteral("7")}), qPrintable(m_Sim.Error()));
    e.OnOpenPort();
    QCOMPARE(e.m_bPortWanted, 0);
    e.OnOpenPort();
    QTRY_VERIFY_WITH_TIMEOUT(e.m_bPortOpen && m_pLink->IsOpen(), WAIT_MS);
    QCOMPARE(ReadThroughEngine(REQ_READ16, 1), 3000);
    QVERIFY(m_pBoxes->m_Shown.isEmpty());
}

void tst_SerialIntegration::readAllBenchmark()
{
    CCommEngine &e = *m_pEngine;
    for (int r = 0; r < PARAM_ROWS; ++r)
        m_Defs.m_ParamValue[r] = UNTOUCHED;
    const int frames = Frames();
    // Timed by hand and reported, not asserted: a QBENCHMARK block would run the
    // ten-second batch twice (a warm-up pass first).
    const int startTicks = m_nTicks;
    QElapsedTimer clock;
    clock.start();
    e.StartReadBatch();
    QTRY_VERIFY_WITH_TIMEOUT(!e.m_bReadAll, 120000);
    const int ticks = m_nTicks - startTicks;
    const qint64 ms = clock.elapsed();
    QCOMPARE(Frames() - frames, m_nBenchRequests);
    QCOMPARE(e.m_nBatchProgress, m_nBenchRequests);
    // Every register arrived at its own row, as the drive holds it.
    int checked = 0;
    for (int r = 0; r < m_Defs.m_nParamCount; ++r) {
        const int addr = m_Defs.m_ParamAddr[r];
        if (addr < 0 || addr >= CELL_NONE)
            continue;
        const bool wide = m_Defs.m_ParamText[r][PT_WIDTH] == QLatin1String("32");
        const QString drive = m_Sim.Command(QString::fromLatin1(wide ? "get32 %1" : "get %1").arg(addr));
        QCOMPARE(QString::number(m_Defs.m_ParamValue[r]), drive);
        if (addr >= BENCH_ADDR)
            QCOMPARE(m_Defs.m_ParamValue[r], (addr - BENCH_ADDR) * 7);
        ++checked;
    }
    QCOMPARE(checked, m_nBenchRequests);
    qInfo("read-all of %d registers over the pty at 115200 baud: %d ticks, %.2f ticks a request, %.2f s",
          m_nBenchRequests, ticks, double(ticks) / m_nBenchRequests, ms / 1000.0);
    QVERIFY(m_pBoxes->m_Shown.isEmpty());
}

QTEST_GUILESS_MAIN(tst_SerialIntegration)
#include "tst_SerialIntegration.moc"
