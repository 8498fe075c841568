/*
 * Builds the Trend window on a fake serial link, comm engine, monitor and trend feed, with a small
 * definition table, so tests can feed poll cycles by hand. Init makes each object after the ones
 * it is built on, since each later object takes references to earlier ones, and Cleanup destroys
 * them in about the reverse order. The feed's clock reads m_nNowMs, which Cycle moves forward
 * before giving each cycle to the window's feed, so every sample time is known exactly. Points and
 * LegendItems read back what the plot shows.
 */
#include "TrendWndFixture.h"
#include "gui/look/CVqSettings.h"
#include <QtTest>

void TrendWndFixture::Init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    m_pDefs = std::make_unique<CDefinitionTables>();
    // Section rows name a table of codes and the rows after them hold its codes: run states in
    // rows 2 and 3, alarm code 8 in row 5, and no codes for COM_ALARM_CODE.
    const char *rows[][3] = {{"Code", "Short", "Text"}, {"RUN_STATES", "", ""}, {"0", "stop", "Stopped"},
                             {"1", "forward run", "Running forward"}, {"ALARM_CODE", "", ""},
                             {"8", "Er.08", "Position deviation too large"}, {"COM_ALARM_CODE", "", ""}};
    for (int i = 0; i < 7; ++i)
        for (int c = 0; c < AT_COLS; ++c)
            m_pDefs->m_AlarmText[i][c] = QString::fromUtf8(rows[i][c]);
    // The two numbers match the rows above that hold this section's codes.
    m_pDefs->m_RunStates = {QStringLiteral("RUN_STATES"), 2, 3};
    m_pDefs->m_AlarmCodes = {QStringLiteral("ALARM_CODE"), 5, 5};
    m_pLink = std::make_unique<FakeSerialLink>();
    m_pView = std::make_unique<FakeCommView>();
    m_pEngine = std::make_unique<CCommEngine>(*m_pDefs, *m_pLink, *m_pView);
    m_pMonitor = std::make_unique<CMonitor>(*m_pEngine);
    m_pBoxes = std::make_unique<MessageRecorder>();
    // The previous handler is kept so Cleanup can put it back.
    m_OldFiles = VqSetFileDialogHandler(nullptr);
    m_nNowMs = T0;
    m_pFeed = std::make_unique<CTrendFeed>(*m_pMonitor, *m_pDefs);
    // The clock is set before the window exists, so every sample the window sees carries test
    // time.
    m_pFeed->SetClock([this] { return m_nNowMs; });
    m_pWnd = std::make_unique<CTrendWnd>(*m_pFeed, m_pDir->path());
    Wnd().ShowBeside();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWnd.get()));
}

void TrendWndFixture::Cleanup()
{
    // The window goes first because it holds a reference to the feed, and the feed goes before the
    // monitor it was built on.
    m_pWnd.reset();
    CVqSettings::UseFile(QString());
    m_pFeed.reset();
    VqSetFileDialogHandler(m_OldFiles);
    m_pBoxes.reset();
    m_pMonitor.reset();
    m_pEngine.reset();
    m_pView.reset();
    m_pLink.reset();
    m_pDefs.reset();
    m_pDir.reset();
}

void TrendWndFixture::Cycle(int speed, int state, int alarm, qint64 cycleMs)
{
    // Time moves forward before the feed is called, so the sample is stamped with the cycle's
    // completion time.
    m_nNowMs += cycleMs;
    MONITOR_CYCLE c;
    c.nSpeed = speed;
    c.nSetSpeed = 1500;
    // The values follow the speed, so each channel changes with it: speed 1500 gives voltage 3102
    // (1500 % 7 = 2), current 500 and feedback 15000.
    c.nVoltage = 3100 + speed % 7;
    c.nCurrent = speed / 3;
    c.nGiven = 1500;
    c.nFeedback = speed * 10;
    c.nStateValue = state;
    c.nAlarmValue = alarm;
    // The cycle goes straight to the window's feed, without the monitor or the line.
    Wnd().Feed().OnMonitorCycle(c);
}

QVector<QCPGraphData> TrendWndFixture::Points(int channel) const
{
    QVector<QCPGraphData> points;
    // Copied in key order from the graph's own data container.
    const auto data = m_pWnd->Plot()->Graph(channel)->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        points.append(*it);
    return points;
}
