// The cost of the main window's 20 ms tick in steady polling against a drive that answers
// at once, with the Trend window closed (the yardstick; the history fills all the same),
// open, and open and recording, then with the traffic monitor open as well, recording into
// its full ring, and with its list narrowed by filters; and the cost of one redraw of the
// Trend window and one refresh of the filtered traffic monitor (each on its own timer,
// outside the tick, on the same thread).
// Run by hand for the figures: bench_TrendTick -minimumvalue 2000
#include "MessageRecorder.h"
#include "FakeSerialLink.h"
#include "core/line/CCommEngine.h"
#include "core/line/CModbusCodec.h"
#include "core/line/CTrafficLog.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CLoadSequence.h"
#include "gui/diag/CDiagActions.h"
#include "gui/diag/CTrafficModel.h"
#include "gui/diag/CTrafficWnd.h"
#include "gui/mainwnd/CQuorvantDlg.h"
#include "core/base/ResourceIds.h"
#include "gui/transfer/CFileDialogs.h"
#include "core/record/CTrendFeed.h"
#include "gui/trend/CTrendWnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QDateTime>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// A drive that answers every read the moment it is written, with values that change.
class InstantLink : public FakeSerialLink
{
public:
    void Write(const QByteArray &frame) override
    {
        ++m_nFrames;
        const auto *q = reinterpret_cast<const quint8 *>(frame.constData());
        QByteArray r;
        r.append(char(q[0])).append(char(q[1]));
        if (q[1] == FN_READ_HOLDING) {
            const int count = q[5];
            r.append(char(2 * count));
            const int addr = q[2] * 256 + q[3];
            for (int i = 0; i < count; ++i) {
                quint16 v = quint16(1000 + m_nFrames % 500);
                if (addr == m_nAlarmReg)
                    v = 0;
                else if (addr == m_nStateReg)
                    v = m_bFlapping ? quint16(m_nFrames % 2) : 1;
                r.append(char(v >> 8)).append(char(v & 0xFF));
            }
        } else {
            r.append(frame.mid(2, 4));
        }
        const quint16 crc = CModbusCodec::CalcCrc16(reinterpret_cast<const quint8 *>(r.constData()), int(r.size()));
        r.append(char(crc & 0xFF)).append(char(crc >> 8));
        Deliver(r);
    }
    int m_nFrames = 0;
    int m_nAlarmReg = -1;
    int m_nStateReg = -1;
    bool m_bFlapping = false;  // the run state changes with every cycle
};

enum Mode { CLOSED, OPEN, RECORDING, MONITOR, FILTERING };

}  // namespace

class bench_TrendTick : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void tick_data();
    void tick();
    void windowRedraw_data();
    void windowRedraw();
    void uiThreadFor200ms_data();
    void uiThreadFor200ms();
    void dayRedraw();

private:
    CTrendWnd *Trend() { return m_pDlg->findChild<CTrendWnd *>(); }
    // Opens the Trend window on the time of the ticks given, 20 ms each.
    void OpenTrend()
    {
        m_pDlg->Ctl<QPushButton>(IDC_BTN_TREND)->click();
        m_pDlg->TrendFeed().SetClock([this] { return m_nStartMs + 20LL * m_pDlg->Engine().m_nTickCount; });
    }
    qint64 m_nStartMs = 0;

    QTemporaryDir m_Dir;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<MessageRecorder> m_pBoxes;
    InstantLink m_Link;
    std::unique_ptr<CQuorvantDlg> m_pDlg;
};

void bench_TrendTick::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    QVERIFY(QDir(m_Dir.path()).mkpath(QStringLiteral("Inverter")));
    const QString workbook = m_Dir.filePath(QStringLiteral("Inverter/KL850.dat"));
    QVERIFY(QFile::copy(qEnvironmentVariable("VQ_PROGRAM_DIR") + QStringLiteral("/Inverter/KL850.dat"), workbook));
    m_pBoxes = std::make_unique<MessageRecorder>();
    m_pDefs = std::make_unique<CDefinitionTables>();
    CLoadSequence load(*m_pDefs);
    QVERIFY(load.BeginLoad(workbook, m_Dir.filePath(QStringLiteral("Init/Config.bin"))));
    CLoadSequence::StepResult r = CLoadSequence::LOAD_RUNNING;
    for (int i = 0; i < 1000 && r == CLoadSequence::LOAD_RUNNING; ++i)
        r = load.Step();
    QCOMPARE(r, CLoadSequence::LOAD_DONE);
    m_pDefs->m_strTitle = QStringLiteral("Velquist");
    m_pDefs->m_nComPort = 1;
    m_Link.m_nAlarmReg = m_pDefs->m_OperationValue[OP_ALARM];
    m_Link.m_nStateReg = m_pDefs->m_OperationValue[OP_RUN_STATE];
    m_pDlg = std::make_unique<CQuorvantDlg>(*m_pDefs, m_Dir.path(), nullptr, &m_Link);
    m_pDlg->TickTimer().Stop();  // the benchmark gives the ticks
    m_pDlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pDlg.get()));
    CCommEngine &eng = m_pDlg->Engine();
    m_nStartMs = QDateTime::currentMSecsSinceEpoch();
    eng.m_bPortWanted = 1;
    eng.m_bPortOpen = 1;
    m_Link.m_bOpen = true;
}

void bench_TrendTick::cleanupTestCase()
{
    m_pDlg.reset();
    const QStringList boxes = m_pBoxes->Texts();
    m_pBoxes.reset();
    QCOMPARE(boxes, QStringList());
}

void bench_TrendTick::tick_data()
{
    QTest::addColumn<int>("mode");
    // In this order: the window, once open, stays.
    QTest::newRow("trend closed") << int(CLOSED);
    QTest::newRow("trend open") << int(OPEN);
    QTest::newRow("trend open, recording") << int(RECORDING);
    QTest::newRow("trend recording, traffic monitor open and recording") << int(MONITOR);
    QTest::newRow("trend recording, traffic monitor recording and filtering") << int(FILTERING);
}

void bench_TrendTick::tick()
{
    // The test function runs again for each round of measurement: the set-up holds once
    // made.
    QFETCH(int, mode);
    if (mode != CLOSED && !Trend())
        OpenTrend();
    if (mode >= RECORDING && !Trend()->Feed().Recorder().IsRecording()) {
        const QString csv = m_Dir.filePath(QStringLiteral("bench.csv"));
        const VqFileDialogHandler old = VqSetFileDialogHandler([&](const VqFileRequest &) { return csv; });
        Trend()->RecordButton()->click();
        VqSetFileDialogHandler(old);
        QVERIFY(Trend()->Feed().Recorder().IsRecording());
    }
    QCOMPARE(Trend() != nullptr, mode != CLOSED);
    CCommEngine &eng = m_pDlg->Engine();
    CTrafficLog &traffic = m_pDlg->TrafficLog();
    if (mode >= MONITOR && !m_pDlg->Diag().TrafficWnd()) {
        m_pDlg->Ctl<QPushButton>(IDC_BTN_TRAFFIC)->click();
        QVERIFY(traffic.IsRecording());
        // Every frame from now on replaces the oldest.
        while (traffic.NextSeq() < quint64(traffic.Capacity()))
            eng.OnTimer();
    }
    QCOMPARE(traffic.IsRecording(), mode >= MONITOR);
    if (mode == FILTERING) {
        // Frames of ID 1 holding a text, errors only: the list follows its filters.
        CTrafficWnd *monitor = m_pDlg->Diag().TrafficWnd();
        monitor->IdFilter()->setValue(1);
        monitor->TextFilter()->setText(QStringLiteral("read-out"));
        monitor->FaultsOnlyBox()->setChecked(true);
        monitor->ApplyFilters();
    }
    for (int i = 0; i < 48; ++i)  // into steady polling
        eng.OnTimer();
    // The history fills from Open port on, whether the Trend window is open or not.
    const quint64 samples = m_pDlg->TrendFeed().History().Revision();
    const qint64 rows = Trend() ? Trend()->Feed().Recorder().Rows() : 0;
    const int frames = m_Link.m_nFrames;

    QBENCHMARK {
        eng.OnTimer();
    }
    // The ticks polled, and the trend took every cycle they completed.
    for (int i = 0; i < 48; ++i)
        eng.OnTimer();
    QVERIFY(m_Link.m_nFrames > frames);
    QVERIFY(m_pDlg->TrendFeed().History().Revision() >= samples + 2);
    if (mode >= MONITOR) {
        const TRAFFIC_COUNTERS counted = traffic.Counters();
        QVERIFY(counted.nReplies > 0);
        QCOMPARE(counted.nReplies, counted.nRequests);
        QCOMPARE(traffic.Size(), traffic.Capacity());
    }
    if (mode >= RECORDING) {
        QCOMPARE(Trend()->Feed().Recorder().Error(), QString());
        QCOMPARE(Trend()->Feed().Recorder().Rows() - rows, qint64(Trend()->Feed().History().Revision() - samples));
    }
}

void bench_TrendTick::windowRedraw_data()
{
    QTest::addColumn<bool>("flapping");
    QTest::newRow("steady run state") << false;
    QTest::newRow("run state changing every cycle") << true;
}

void bench_TrendTick::windowRedraw()
{
    // Ten minutes of cycles in a time window of ten minutes.
    QFETCH(bool, flapping);
    m_Link.m_bFlapping = flapping;
    if (!Trend())
        OpenTrend();
    CTrendWnd *trend = Trend();
    trend->WindowChoice()->setCurrentIndex(trend->WindowChoice()->findText(QStringLiteral("10 min")));
    QCOMPARE(trend->WindowMs(), qint64(600000));
    CCommEngine &eng = m_pDlg->Engine();
    for (int i = 0; i < 24 * 1300; ++i)
        eng.OnTimer();
    QVERIFY(trend->Feed().History().Size() >= 1250);
    QBENCHMARK {
        trend->Refresh();
    }
}

void bench_TrendTick::dayRedraw()
{
    // A full day of history, every cycle with a new speed, in the 24 h window: at most
    // two points a pixel are drawn.
    if (!Trend())
        OpenTrend();
    CTrendWnd *trend = Trend();
    CTrendFeed &feed = m_pDlg->TrendFeed();
    // Not a day of rows into the CSV file: only the drawing is measured.
    if (feed.Recorder().IsRecording())
        trend->RecordButton()->click();
    qint64 now = m_nStartMs + 20LL * m_pDlg->Engine().m_nTickCount;
    feed.SetClock([&now] { return now; });
    MONITOR_CYCLE c;
    for (int i = 0; i < HISTORY_SAMPLES; ++i) {
        now += POLL_CYCLE_MS;
        c.nSpeed = i % 3000;
        c.nVoltage = 3100 + i % 11;
        c.nCurrent = i % 900;
        feed.OnMonitorCycle(c);
    }
    trend->WindowChoice()->setCurrentIndex(CTrendWnd::WINDOW_COUNT - 1);
    QCOMPARE(trend->WindowMs(), HISTORY_SPAN_MS);
    QVERIFY(feed.History().Size() >= HISTORY_SAMPLES - 1300);
    QBENCHMARK {
        trend->Refresh();
    }
    feed.SetClock([this] { return m_nStartMs + 20LL * m_pDlg->Engine().m_nTickCount; });
}

void bench_TrendTick::uiThreadFor200ms_data()
{
    QTest::addColumn<bool>("filtering");
    QTest::newRow("trend and monitor shown") << false;
    QTest::newRow("trend and monitor shown, monitor filtering") << true;
}

void bench_TrendTick::uiThreadFor200ms()
{
    // What the window's thread does in 200 ms with both windows shown: ten ticks, one
    // redraw of the Trend (1 min) and one refresh of the traffic monitor's full list.
    QFETCH(bool, filtering);
    if (!Trend())
        OpenTrend();
    if (!m_pDlg->Diag().TrafficWnd())
        m_pDlg->Ctl<QPushButton>(IDC_BTN_TRAFFIC)->click();
    CTrafficWnd *monitor = m_pDlg->Diag().TrafficWnd();
    CTrendWnd *trend = Trend();
    trend->WindowChoice()->setCurrentIndex(2);
    monitor->show();
    trend->show();
    monitor->IdFilter()->setValue(filtering ? 1 : -1);
    monitor->TextFilter()->setText(filtering ? QStringLiteral("read-out") : QString());
    monitor->FaultsOnlyBox()->setChecked(false);
    monitor->ApplyFilters();
    CCommEngine &eng = m_pDlg->Engine();
    CTrafficLog &traffic = m_pDlg->TrafficLog();
    while (traffic.NextSeq() < quint64(traffic.Capacity()) + 100)
        eng.OnTimer();
    monitor->Refresh();
    QBENCHMARK {
        for (int i = 0; i < 10; ++i)
            eng.OnTimer();
        trend->Refresh();
        monitor->Refresh();
    }
    QVERIFY(monitor->ShownRows() > 0);
    QCOMPARE(monitor->Model().rowCount(), traffic.Capacity());
}

QTEST_MAIN(bench_TrendTick)
#include "bench_TrendTick.moc"
