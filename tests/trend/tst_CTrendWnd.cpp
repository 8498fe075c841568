// The Trend window fed with poll cycles by hand, on a clock of the test's own: channels,
// time windows up to a day, pause and scrolling, zooming and ranges of the user's, the
// cursor, marks, recording, the titled picture, and what it remembers for the next start.
#include "FakeSerialLink.h"
#include "MessageRecorder.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CMonitor.h"
#include "gui/transfer/CFileDialogs.h"
#include "core/record/CTrendChannels.h"
#include "core/record/CTrendFeed.h"
#include "gui/look/CVqSettings.h"
#include "gui/trend/CTrendAxisBox.h"
#include "gui/trend/CTrendPlot.h"
#include "gui/trend/CTrendTimeTicker.h"
#include "gui/trend/CTrendWnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QScreen>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <QDir>
#include <memory>
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

constexpr qint64 T0 = 1714565000000;

}  // namespace

class tst_CTrendWnd : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void channelsChooseGraphsAndAxes();
    void timeWindowPauseAndScrollBack();
    void cursorReadsTheValuesAtATime();
    void alarmsAndRunStatesMarked();
    void aPauseInTheCyclesBreaksTheLine();
    void recordButton();
    void recordingThatFailsIsToldOnce();
    void savePicture();
    void closingHidesAndCollectingGoesOn();
    void autoRangeHasAFloor();
    void wheelAndBoxZoom();
    void manualRangesInTheAxisBox();
    void cursorReadoutsFollowTheNewestOnceOutOfView();
    void timeWindowsToADay();
    void timeTicksOnWholeSteps_data();
    void timeTicksOnWholeSteps();
    void ticksKeepTheirLabelsApart();
    void legendBelowThePlot();
    void choicesRestoredAfterARestart();
    void opensBesideItsParentOnTheScreen();

private:
    // One poll cycle completing cycleMs after the last.
    void Cycle(int speed, int state = 0, int alarm = 0, qint64 cycleMs = 480);
    CTrendWnd &Wnd() { return *m_pWnd; }
    CTrendPlot &Plot() { return *m_pWnd->Plot(); }
    // The plotted points of a channel (gaps included).
    QVector<QCPGraphData> Points(int channel) const;
    // The legend's entries (its grid may hold empty cells).
    int LegendItems() const
    {
        int n = 0;
        for (int i = 0; i < m_pWnd->Plot()->legend->itemCount(); ++i)
            n += m_pWnd->Plot()->legend->item(i) != nullptr;
        return n;
    }

    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<FakeSerialLink> m_pLink;
    std::unique_ptr<FakeCommView> m_pView;
    std::unique_ptr<CCommEngine> m_pEngine;
    std::unique_ptr<CMonitor> m_pMonitor;
    std::unique_ptr<CTrendFeed> m_pFeed;
    std::unique_ptr<MessageRecorder> m_pBoxes;
    std::unique_ptr<CTrendWnd> m_pWnd;
    qint64 m_nNowMs = T0;
    VqFileDialogHandler m_OldFiles;
};

void tst_CTrendWnd::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    m_pDefs = std::make_unique<CDefinitionTables>();
    const char *rows[][3] = {{"Code", "Short", "Text"}, {"RUN_STATES", "", ""}, {"0", "stop", "Stopped"},
                             {"1", "forward run", "Running forward"}, {"ALARM_CODE", "", ""},
                             {"8", "Er.08", "Position deviation too large"}, {"COM_ALARM_CODE", "", ""}};
    for (int i = 0; i < 7; ++i)
        for (int c = 0; c < AT_COLS; ++c)
            m_pDefs->m_AlarmText[i][c] = QString::fromUtf8(rows[i][c]);
    m_pDefs->m_RunStates = {QStringLiteral("RUN_STATES"), 2, 3};
    m_pDefs->m_AlarmCodes = {QStringLiteral("ALARM_CODE"), 5, 5};
    m_pLink = std::make_unique<FakeSerialLink>();
    m_pView = std::make_unique<FakeCommView>();
    m_pEngine = std::make_unique<CCommEngine>(*m_pDefs, *m_pLink, *m_pView);
    m_pMonitor = std::make_unique<CMonitor>(*m_pEngine);
    m_pBoxes = std::make_unique<MessageRecorder>();
    m_OldFiles = VqSetFileDialogHandler(nullptr);
    m_nNowMs = T0;
    m_pFeed = std::make_unique<CTrendFeed>(*m_pMonitor, *m_pDefs);
    m_pFeed->SetClock([this] { return m_nNowMs; });
    m_pWnd = std::make_unique<CTrendWnd>(*m_pFeed, m_pDir->path());
    Wnd().ShowBeside();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWnd.get()));
}

void tst_CTrendWnd::cleanup()
{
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

void tst_CTrendWnd::Cycle(int speed, int state, int alarm, qint64 cycleMs)
{
    m_nNowMs += cycleMs;
    MONITOR_CYCLE c;
    c.nSpeed = speed;
    c.nSetSpeed = 1500;
    c.nVoltage = 3100 + speed % 7;
    c.nCurrent = speed / 3;
    c.nGiven = 1500;
    c.nFeedback = speed * 10;
    c.nStateValue = state;
    c.nAlarmValue = alarm;
    Wnd().Feed().OnMonitorCycle(c);
}

QVector<QCPGraphData> tst_CTrendWnd::Points(int channel) const
{
    QVector<QCPGraphData> points;
    const auto data = m_pWnd->Plot()->Graph(channel)->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        points.append(*it);
    return points;
}

void tst_CTrendWnd::channelsChooseGraphsAndAxes()
{
    for (int i = 0; i < 20; ++i)
        Cycle(100 * i);
    Wnd().Refresh();
    // Speeds, voltage and current at first, each unit on an axis of its own.
    const bool shownAtStart[TREND_CHANNELS] = {true, true, true, true, false, false};
    for (int ch = 0; ch < TREND_CHANNELS; ++ch) {
        QCOMPARE(Wnd().ChannelBox(ch)->isChecked(), shownAtStart[ch]);
        QCOMPARE(Plot().Graph(ch)->visible(), shownAtStart[ch]);
        QCOMPARE(Points(ch).isEmpty(), !shownAtStart[ch]);
    }
    QCOMPARE(LegendItems(), 4);
    QVERIFY(Plot().ValueAxis(TA_RPM)->visible());
    QVERIFY(Plot().ValueAxis(TA_VOLT)->visible());
    QVERIFY(Plot().ValueAxis(TA_AMP)->visible());
    QVERIFY(!Plot().ValueAxis(TA_GIVEN)->visible());
    // The speed axis spans the speeds shown, 0 to 1900 rpm.
    QVERIFY(Plot().ValueAxis(TA_RPM)->range().contains(0));
    QVERIFY(Plot().ValueAxis(TA_RPM)->range().contains(1900));
    QVERIFY(Plot().ValueAxis(TA_RPM)->range().upper < 2100);

    Wnd().ChannelBox(TC_VOLTAGE)->click();
    Wnd().ChannelBox(TC_FEEDBACK)->click();
    QVERIFY(!Plot().Graph(TC_VOLTAGE)->visible());
    QVERIFY(!Plot().ValueAxis(TA_VOLT)->visible());
    QVERIFY(Plot().ValueAxis(TA_FEEDBACK)->visible());
    QCOMPARE(Points(TC_FEEDBACK).size(), 20);
    QCOMPARE(Points(TC_FEEDBACK).last().value, 19000.0);
    QCOMPARE(LegendItems(), 4);
    // Both speeds share one axis: it stays while one of them is shown.
    Wnd().ChannelBox(TC_SPEED)->click();
    QVERIFY(Plot().ValueAxis(TA_RPM)->visible());
    Wnd().ChannelBox(TC_SET_SPEED)->click();
    QVERIFY(!Plot().ValueAxis(TA_RPM)->visible());
}

void tst_CTrendWnd::timeWindowPauseAndScrollBack()
{
    for (int i = 0; i < 500; ++i)  // four minutes
        Cycle(i);
    Wnd().Refresh();
    QCOMPARE(Wnd().WindowChoice()->currentText(), QStringLiteral("1 min"));
    QCOMPARE(Plot().xAxis->range().upper, CTrendPlot::Key(m_nNowMs));
    QCOMPARE(Plot().xAxis->range().size(), 60.0);
    // 126 cycles in the minute (it starts on one), and one before it so the line reaches
    // the edge.
    QCOMPARE(Points(TC_SPEED).size(), 127);
    QCOMPARE(Points(TC_SPEED).last().value, 499.0);

    Wnd().WindowChoice()->setCurrentIndex(0);
    QCOMPARE(Plot().xAxis->range().size(), 10.0);
    QCOMPARE(Wnd().WindowMs(), qint64(10000));

    // Paused, the view holds while the cycles go on; resumed, it follows them again.
    Wnd().PauseButton()->click();
    QVERIFY(Wnd().IsPaused());
    QCOMPARE(Wnd().PauseButton()->text(), QStringLiteral("Resume"));
    const qint64 held = Wnd().ViewEnd();
    for (int i = 0; i < 10; ++i)
        Cycle(1000);
    Wnd().Refresh();
    QCOMPARE(Wnd().ViewEnd(), held);
    QCOMPARE(Plot().xAxis->range().upper, CTrendPlot::Key(held));
    QCOMPARE(Wnd().Readout(TC_SPEED)->text(), QStringLiteral("1000 rpm"));  // the latest values
    Wnd().PauseButton()->click();
    QVERIFY(!Wnd().IsPaused());
    QCOMPARE(Wnd().ViewEnd(), m_nNowMs);
    QCOMPARE(Points(TC_SPEED).last().value, 1000.0);

    // The scroll bar goes back to the first cycle, and pauses.
    QScrollBar *bar = Wnd().ScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    bar->setValue(0);
    QVERIFY(Wnd().IsPaused());
    QCOMPARE(Points(TC_SPEED).first().value, 0.0);
    QCOMPARE(Wnd().ViewEnd(), T0 + 480 + 10000);
    // The wheel moves on by a tenth of the window a notch.
    const QPoint centre = Plot().axisRect()->rect().center();
    QWheelEvent wheel(centre, Plot().mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Plot(), &wheel);
    QCOMPARE(Wnd().ViewEnd(), T0 + 480 + 11000);
    // Dragging the time axis scrolls as well.
    const QPoint from = centre;
    const QPoint to = centre - QPoint(Plot().axisRect()->width() / 2, 0);
    QTest::mousePress(&Plot(), Qt::LeftButton, {}, from);
    QTest::mouseMove(&Plot(), to);
    QTest::mouseRelease(&Plot(), Qt::LeftButton, {}, to);
    QVERIFY2(std::abs(Wnd().ViewEnd() - (T0 + 480 + 16000)) < 300, qPrintable(QString::number(Wnd().ViewEnd() - T0)));
    QCOMPARE(Wnd().CursorTime(), qint64(-1));  // a drag is no click
}

void tst_CTrendWnd::cursorReadsTheValuesAtATime()
{
    for (int i = 0; i < 50; ++i)
        Cycle(i == 10 ? 65036 : i, i >= 10 ? 1 : 0, i == 20 ? 8 : 0);
    Wnd().Refresh();
    QCOMPARE(Wnd().Readout(TC_SPEED)->text(), QStringLiteral("49 rpm"));

    // A click on the plot puts the cursor there; the values are those of the cycle at or
    // before it.
    const qint64 tenth = T0 + 11 * 480;
    const int x = int(std::lround(Plot().xAxis->coordToPixel(CTrendPlot::Key(tenth + 100))));
    QTest::mouseClick(&Plot(), Qt::LeftButton, {}, QPoint(x, Plot().axisRect()->center().y()));
    QVERIFY(std::abs(Wnd().CursorTime() - (tenth + 100)) < 200);
    Wnd().SetCursorTime(tenth + 100);
    QCOMPARE(Wnd().Readout(TC_SPEED)->text(), QStringLiteral("-500 rpm"));
    QCOMPARE(Wnd().Readout(TC_SET_SPEED)->text(), QStringLiteral("1500 rpm"));
    QCOMPARE(Wnd().Readout(TC_VOLTAGE)->text(), QStringLiteral("310.6 V"));  // 3100 + 65036 % 7
    QCOMPARE(Wnd().Readout(TC_CURRENT)->text(), QStringLiteral("216.78 A"));
    QCOMPARE(Wnd().Readout(TC_FEEDBACK)->text(), QStringLiteral("650360"));
    QCOMPARE(Wnd().StateLabel()->text(), QStringLiteral("Run state: forward run"));
    QCOMPARE(Wnd().AlarmLabel()->text(), QStringLiteral("Alarm: none"));
    QVERIFY(Wnd().CursorLabel()->text().endsWith(QStringLiteral(".280")));  // 14:03:25.280 local
    Wnd().SetCursorTime(T0 + 21 * 480);
    QCOMPARE(Wnd().AlarmLabel()->text(), QStringLiteral("Alarm: Er.08 (code 8)"));

    // Before the first cycle there is nothing to read; a right click takes the cursor away.
    Wnd().SetCursorTime(T0 - 5000);
    QCOMPARE(Wnd().Readout(TC_SPEED)->text(), QStringLiteral("-"));
    QTest::mouseClick(&Plot(), Qt::RightButton, {}, Plot().axisRect()->center());
    QCOMPARE(Wnd().CursorTime(), qint64(-1));
    QCOMPARE(Wnd().Readout(TC_SPEED)->text(), QStringLiteral("49 rpm"));
}

void tst_CTrendWnd::alarmsAndRunStatesMarked()
{
    struct Step { int state, alarm; };
    // Stopped, running, an alarm (which stops the drive), cleared, an unknown state.
    const Step steps[] = {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 8}, {0, 8}, {0, 0}, {9, 0}, {0, 77}};
    for (const Step &s : steps)
        Cycle(0, s.state, s.alarm);
    Wnd().Refresh();
    QStringList texts;
    QList<int> kinds;
    for (const TREND_MARK &m : Plot().ShownMarks()) {
        texts << m.strText;
        kinds << m.nKind;
    }
    QCOMPARE(texts, (QStringList{"forward run", "Er.08", "Alarm cleared", "State 9", "Alarm 77"}));
    QCOMPARE(kinds, (QList<int>{MARK_STATE, MARK_ALARM, MARK_ALARM_CLEARED, MARK_STATE, MARK_ALARM}));
    QCOMPARE(Plot().ShownMarks()[1].nTimeMs, T0 + 5 * 480);
    // A line and a label each, besides the cursor.
    QCOMPARE(Plot().itemCount(), 2 * 5 + 1);

    // Marks follow the view: none in a stretch without changes.
    Wnd().WindowChoice()->setCurrentIndex(0);
    for (int i = 0; i < 40; ++i)
        Cycle(0, 0, 77);
    Wnd().Refresh();
    QVERIFY(Plot().ShownMarks().isEmpty());
}

void tst_CTrendWnd::aPauseInTheCyclesBreaksTheLine()
{
    for (int i = 0; i < 5; ++i)
        Cycle(100);
    Cycle(200, 0, 0, 5000);  // the port was closed for a while
    Cycle(200);
    Wnd().Refresh();
    const QVector<QCPGraphData> points = Points(TC_SPEED);
    QCOMPARE(points.size(), 8);
    QVERIFY(std::isnan(points[5].value));
    QVERIFY(!std::isnan(points[4].value) && !std::isnan(points[6].value));
    // A cursor in the pause reads nothing.
    Wnd().SetCursorTime(T0 + 5 * 480 + 2500);
    QCOMPARE(Wnd().Readout(TC_SPEED)->text(), QStringLiteral("-"));
}

void tst_CTrendWnd::recordButton()
{
    const QString path = m_pDir->filePath(QStringLiteral("run.csv"));
    VqFileRequest asked;
    VqSetFileDialogHandler([&](const VqFileRequest &req) {
        asked = req;
        return path;
    });
    Cycle(1);  // before the recording: not in the file
    QCOMPARE(Wnd().RecordLabel()->text(), QStringLiteral("Not recording"));
    Wnd().RecordButton()->click();
    QVERIFY(asked.bSave);
    QCOMPARE(asked.strDefaultSuffix, QStringLiteral("csv"));
    // Proposed in the station's RecordResult folder when there is one.
    QVERIFY2(QFileInfo(asked.strProposedName).fileName().startsWith(QStringLiteral("Trend_")),
             qPrintable(asked.strProposedName));
    QCOMPARE(Wnd().RecordButton()->text(), QStringLiteral("Stop recording"));
    for (int i = 0; i < 3; ++i)
        Cycle(10 + i);
    Wnd().Refresh();
    QCOMPARE(Wnd().RecordLabel()->text(), QStringLiteral("Recording to run.csv: 3 rows"));
    Wnd().RecordButton()->click();
    Cycle(99);
    QCOMPARE(Wnd().RecordButton()->text(), QStringLiteral("Record"));
    QCOMPARE(Wnd().RecordLabel()->text(), QStringLiteral("Not recording"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.size(), 5);  // header, three rows, and the end of the last row
    QVERIFY(lines[1].contains(",10,1500,"));
    QVERIFY(m_pBoxes->m_Shown.isEmpty());

    // A cancelled dialog starts nothing; a file that cannot be made says so.
    VqSetFileDialogHandler([](const VqFileRequest &) { return QString(); });
    Wnd().RecordButton()->click();
    QCOMPARE(Wnd().RecordButton()->text(), QStringLiteral("Record"));
    const QString bad = m_pDir->filePath(QStringLiteral("missing/run.csv"));
    VqSetFileDialogHandler([&](const VqFileRequest &) { return bad; });
    Wnd().RecordButton()->click();
    QCOMPARE(m_pBoxes->m_Shown.size(), 1);
    QVERIFY(m_pBoxes->m_Shown[0].text.startsWith(QStringLiteral("The file %1 cannot be written").arg(bad)));
    QCOMPARE(m_pBoxes->m_Shown[0].caption, QStringLiteral("Error"));
    QCOMPARE(Wnd().RecordButton()->text(), QStringLiteral("Record"));
}

void tst_CTrendWnd::recordingThatFailsIsToldOnce()
{
#ifdef Q_OS_LINUX
    const QString path = m_pDir->filePath(QStringLiteral("full.csv"));
    VqSetFileDialogHandler([&](const VqFileRequest &) { return path; });
    Wnd().RecordButton()->click();
    QVERIFY(Wnd().Feed().Recorder().IsRecording());
    // The disk fills up: a file-size limit at what is written so far.
    rlimit old {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = rlim_t(QFileInfo(path).size());
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    Cycle(1);
    Cycle(2);
    Wnd().Feed().Recorder().WritePending();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    Wnd().Refresh();
    Wnd().Refresh();
    QCOMPARE(m_pBoxes->m_Shown.size(), 1);
    QVERIFY(m_pBoxes->m_Shown[0].text.contains(path));
    QVERIFY(m_pBoxes->m_Shown[0].text.contains(QStringLiteral("The recording stopped")));
    QCOMPARE(Wnd().RecordButton()->text(), QStringLiteral("Record"));
    QCOMPARE(Wnd().RecordLabel()->text(), QStringLiteral("Not recording"));
#else
    QSKIP("needs a file-size limit");
#endif
}

void tst_CTrendWnd::savePicture()
{
    for (int i = 0; i < 30; ++i)
        Cycle(50 * i, 1);
    Wnd().Refresh();
    const QString path = m_pDir->filePath(QStringLiteral("trend.png"));
    VqFileRequest asked;
    VqSetFileDialogHandler([&](const VqFileRequest &req) {
        asked = req;
        return path;
    });
    Wnd().PictureButton()->click();
    QCOMPARE(asked.strDefaultSuffix, QStringLiteral("png"));
    const QImage image(path);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), Plot().size());
    QVERIFY(m_pBoxes->m_Shown.isEmpty());
    // Titled with what it shows, the drive and the time: a title row above the plot that
    // goes again once the picture is saved.
    QCOMPARE(Plot().plotLayout()->rowCount(), 2);
    Wnd().SetDriveText([] { return QStringLiteral("HMR400 Series Servo on COM3 (19200,E,8,1), servo ID 7"); });
    const QString title = Wnd().PictureTitle();
    QVERIFY2(title.startsWith(QStringLiteral("Trend of Speed, Set speed, DC bus voltage, Current\n"
                                             "HMR400 Series Servo on COM3 (19200,E,8,1), servo ID 7, ")),
             qPrintable(title));
    const QString day = QDateTime::fromMSecsSinceEpoch(m_nNowMs).toString(QStringLiteral("yyyy-MM-dd"));
    QVERIFY2(title.contains(day), qPrintable(title));
    const QString titled = m_pDir->filePath(QStringLiteral("titled.png"));
    VqSetFileDialogHandler([&](const VqFileRequest &) { return titled; });
    Wnd().PictureButton()->click();
    QCOMPARE(Plot().plotLayout()->rowCount(), 2);
    // The title's ink in the picture's top rows.
    auto inkInTop = [](const QImage &picture) {
        const QRgb background = picture.pixel(picture.width() - 1, 0);
        int ink = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < picture.width(); ++x)
                ink += picture.pixel(x, y) != background;
        return ink;
    };
    QVERIFY2(inkInTop(QImage(titled)) > inkInTop(image) + 50,
             qPrintable(QStringLiteral("%1 against %2").arg(inkInTop(QImage(titled))).arg(inkInTop(image))));

    const QString bad = m_pDir->filePath(QStringLiteral("missing/trend.png"));
    VqSetFileDialogHandler([&](const VqFileRequest &) { return bad; });
    Wnd().PictureButton()->click();
    QCOMPARE(m_pBoxes->Texts(), QStringList{QStringLiteral("The picture could not be saved to %1.")
                                                .arg(QDir::toNativeSeparators(bad))});
}

void tst_CTrendWnd::closingHidesAndCollectingGoesOn()
{
    const QString path = m_pDir->filePath(QStringLiteral("on.csv"));
    VqSetFileDialogHandler([&](const VqFileRequest &) { return path; });
    Wnd().RecordButton()->click();
    QVERIFY(Wnd().close());
    QVERIFY(!Wnd().isVisible());
    Cycle(5);
    Cycle(6);
    QCOMPARE(Wnd().Feed().History().Size(), 2);
    QCOMPARE(Wnd().Feed().Recorder().Rows(), qint64(2));
    Wnd().ShowBeside();
    QVERIFY(Wnd().isVisible());
    QCOMPARE(Wnd().RecordLabel()->text(), QStringLiteral("Recording to on.csv: 2 rows"));
}

void tst_CTrendWnd::autoRangeHasAFloor()
{
    // A steady DC bus with a little noise (310.0 V to 310.6 V), a current of a few hundredths
    // of an ampere and a speed of a few rpm: each axis spans at least its floor.
    for (int i = 0; i < 40; ++i)
        Cycle(i % 7);
    Wnd().Refresh();
    const struct { int axis; double floor; double low, high; } axes[] = {
        {TA_VOLT, 10.0, 310.0, 310.6}, {TA_AMP, 1.0, 0.0, 0.02}, {TA_RPM, 10.0, 0.0, 1500.0}};
    for (const auto &a : axes) {
        const QCPRange r = Plot().AxisRange(a.axis);
        QVERIFY2(r.size() >= a.floor, qPrintable(QStringLiteral("axis %1: %2").arg(a.axis).arg(r.size())));
        QVERIFY(r.contains(a.low) && r.contains(a.high));
        QVERIFY(Plot().IsAxisAuto(a.axis));
    }
    // The voltage's ripple keeps to a tenth of its axis.
    QVERIFY(Plot().AxisRange(TA_VOLT).size() < 12.0);
    // A span wider than the floor is the values' own, with a margin.
    for (int i = 0; i < 40; ++i)
        Cycle(100 * i);
    Wnd().Refresh();
    QVERIFY(Plot().AxisRange(TA_RPM).contains(3900) && Plot().AxisRange(TA_RPM).upper < 4300);
}

void tst_CTrendWnd::wheelAndBoxZoom()
{
    for (int i = 0; i < 100; ++i)
        Cycle(10 * i);
    Wnd().Refresh();
    QCPAxis *rpm = Plot().ValueAxis(TA_RPM);
    // The wheel over the speed axis zooms that axis about the speed under the pointer.
    const QCPRange before = rpm->range();
    const QPoint onAxis(Plot().axisRect()->left() - 4, Plot().axisRect()->center().y());
    const double under = rpm->pixelToCoord(onAxis.y());
    QWheelEvent in(onAxis, Plot().mapToGlobal(onAxis), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Plot(), &in);
    QVERIFY(!Plot().IsAxisAuto(TA_RPM));
    QVERIFY(qAbs(rpm->range().size() - before.size() * CTrendPlot::WHEEL_ZOOM) < 1e-6);
    QVERIFY(qAbs(rpm->range().lower - (under - (under - before.lower) * CTrendPlot::WHEEL_ZOOM)) < 1e-6);
    QVERIFY(Plot().IsAxisAuto(TA_VOLT));
    QCOMPARE(Wnd().WindowMs(), qint64(60000));  // time untouched
    // The axis box shows the range given; new cycles leave it as it is.
    QCOMPARE(Wnd().AxisBox()->ChosenAxis(), int(TA_RPM));
    QVERIFY(!Wnd().AxisBox()->AutoBox()->isChecked());
    QCOMPARE(Wnd().AxisBox()->LowBox()->value(), std::round(rpm->range().lower * 10) / 10);
    const QCPRange zoomed = rpm->range();
    for (int i = 0; i < 5; ++i)
        Cycle(5000);
    Wnd().Refresh();
    QCOMPARE(rpm->range(), zoomed);

    // The wheel over the time axis zooms the time about the time under the pointer.
    const QPoint onTime(Plot().axisRect()->center().x(), Plot().axisRect()->bottom() + 4);
    QWheelEvent timeIn(onTime, Plot().mapToGlobal(onTime), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Plot(), &timeIn);
    QVERIFY(qAbs(Wnd().WindowMs() - 48000) <= 2);
    QCOMPARE(Wnd().WindowChoice()->currentIndex(), -1);
    QCOMPARE(Wnd().WindowChoice()->placeholderText(), QStringLiteral("48 s"));
    QVERIFY(Wnd().IsPaused());  // the stretch ends before the newest values
    // Ctrl and the wheel over the plot zoom the time out again.
    const QPoint inPlot = Plot().axisRect()->center();
    QWheelEvent out(inPlot, Plot().mapToGlobal(inPlot), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Plot(), &out);
    QCOMPARE(Wnd().WindowMs(), qint64(60000));
    QCOMPARE(Wnd().WindowChoice()->currentText(), QStringLiteral("1 min"));

    // A box drawn with the right button: its times become the stretch shown, its values the
    // range of every axis shown.
    const QRect area = Plot().axisRect()->rect();
    const QPoint from(area.left() + area.width() / 4, area.top() + area.height() / 4);
    const QPoint to(area.left() + area.width() / 2, area.top() + area.height() / 2);
    const qint64 fromMs = CTrendPlot::Ms(Plot().xAxis->pixelToCoord(from.x()));
    const qint64 toMs = CTrendPlot::Ms(Plot().xAxis->pixelToCoord(to.x()));
    const double high = Plot().ValueAxis(TA_VOLT)->pixelToCoord(from.y());
    const double low = Plot().ValueAxis(TA_VOLT)->pixelToCoord(to.y());
    QTest::mousePress(&Plot(), Qt::RightButton, {}, from);
    QTest::mouseMove(&Plot(), to);
    QTest::mouseRelease(&Plot(), Qt::RightButton, {}, to);
    QVERIFY(qAbs(Wnd().WindowMs() - (toMs - fromMs)) <= 1);
    QVERIFY2(qAbs(Wnd().ViewEnd() - toMs) <= 1, qPrintable(QStringLiteral("%1 against %2, from %3, now %4")
                                                               .arg(Wnd().ViewEnd() - T0).arg(toMs - T0).arg(fromMs - T0).arg(m_nNowMs - T0)));
    QVERIFY(!Plot().IsAxisAuto(TA_VOLT) && !Plot().IsAxisAuto(TA_AMP));
    QVERIFY(qAbs(Plot().AxisRange(TA_VOLT).lower - low) < 1e-6 && qAbs(Plot().AxisRange(TA_VOLT).upper - high) < 1e-6);
    QVERIFY(Plot().IsAxisAuto(TA_GIVEN));  // not shown, not zoomed
    QCOMPARE(Wnd().CursorTime(), qint64(-1));  // a box is no click
    // Shift and the left button draw the box as well.
    const qint64 width = Wnd().WindowMs();
    QTest::mousePress(&Plot(), Qt::LeftButton, Qt::ShiftModifier, area.center());
    QTest::mouseMove(&Plot(), area.center() + QPoint(area.width() / 4, 0));
    QTest::mouseRelease(&Plot(), Qt::LeftButton, Qt::ShiftModifier, area.center() + QPoint(area.width() / 4, 0));
    QVERIFY(Wnd().WindowMs() < width * 3 / 10);
}

void tst_CTrendWnd::manualRangesInTheAxisBox()
{
    for (int i = 0; i < 30; ++i)
        Cycle(i);
    Wnd().Refresh();
    CTrendAxisBox *box = Wnd().AxisBox();
    box->ChooseAxis(TA_VOLT);
    QVERIFY(box->AutoBox()->isChecked());
    QVERIFY(!box->LowBox()->isEnabled());
    QCOMPARE(box->HighBox()->value(), std::round(Plot().AxisRange(TA_VOLT).upper * 100) / 100);
    // Auto off: the range in sight is kept, and typed ends take its place.
    box->AutoBox()->click();
    QVERIFY(box->LowBox()->isEnabled());
    QVERIFY(!Plot().IsAxisAuto(TA_VOLT));
    box->LowBox()->setValue(250);
    box->HighBox()->setValue(350);
    QCOMPARE(Plot().AxisRange(TA_VOLT), QCPRange(250, 350));
    for (int i = 0; i < 5; ++i)
        Cycle(3000);
    Wnd().Refresh();
    QCOMPARE(Plot().AxisRange(TA_VOLT), QCPRange(250, 350));
    QVERIFY(Plot().IsAxisAuto(TA_RPM));
    // A low end above the high one is no range: nothing changes.
    box->LowBox()->setValue(400);
    QCOMPARE(Plot().AxisRange(TA_VOLT), QCPRange(250, 350));
    // All auto, by its button and by Ctrl+0.
    box->AllAutoButton()->click();
    QVERIFY(Plot().IsAxisAuto(TA_VOLT));
    QVERIFY(box->AutoBox()->isChecked());
    QVERIFY(Plot().AxisRange(TA_VOLT).size() < 20);
    Plot().SetAxisRange(TA_AMP, -5, 5);
    Wnd().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Wnd()));
    QTest::keyClick(&Wnd(), Qt::Key_0, Qt::ControlModifier);
    QTRY_VERIFY(Plot().IsAxisAuto(TA_AMP));
    // The window's other keys: Ctrl+P pauses, Ctrl+- and Ctrl++ step the time window.
    QTest::keyClick(&Wnd(), Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY(Wnd().IsPaused());
    QTest::keyClick(&Wnd(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(Wnd().WindowMs(), qint64(120000));
    QTest::keyClick(&Wnd(), Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(&Wnd(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(Wnd().WindowMs(), qint64(30000));
    QVERIFY2(Wnd().PauseButton()->toolTip().endsWith(QStringLiteral("(Ctrl+P)")), qPrintable(Wnd().PauseButton()->toolTip()));
}

void tst_CTrendWnd::cursorReadoutsFollowTheNewestOnceOutOfView()
{
    Wnd().WindowChoice()->setCurrentIndex(0);  // 10 s
    for (int i = 0; i < 20; ++i)
        Cycle(i);
    const qint64 at = T0 + 18 * 480;  // the cycle of 17 rpm
    Wnd().SetCursorTime(at);
    QVERIFY(Wnd().CursorInView());
    QCOMPARE(Wnd().ReadoutTitle()->text(), QStringLiteral("At the cursor:"));
    QCOMPARE(Wnd().Readout(TC_SPEED)->text(), QStringLiteral("17 rpm"));
    // The values move on and leave the cursor behind: the readouts follow the newest.
    for (int i = 0; i < 30; ++i)
        Cycle(100 + i);
    Wnd().Refresh();
    QVERIFY(!Wnd().CursorInView());
    QCOMPARE(Wnd().CursorTime(), at);
    QCOMPARE(Wnd().ReadoutTitle()->text(), QStringLiteral("Latest:"));
    QCOMPARE(Wnd().Readout(TC_SPEED)->text(), QStringLiteral("129 rpm"));
    for (int i = 0; i < 3; ++i)
        Cycle(200 + i);
    Wnd().Refresh();
    QCOMPARE(Wnd().Readout(TC_SPEED)->text(), QStringLiteral("202 rpm"));
    // Scrolled back to it, the cursor reads again.
    QScrollBar *bar = Wnd().ScrollBar();
    bar->setValue(bar->value() - int((m_nNowMs - at) / 100) + 20);
    QVERIFY(Wnd().IsPaused());
    QVERIFY(Wnd().CursorInView());
    QCOMPARE(Wnd().ReadoutTitle()->text(), QStringLiteral("At the cursor:"));
    QCOMPARE(Wnd().Readout(TC_SPEED)->text(), QStringLiteral("17 rpm"));
}

void tst_CTrendWnd::timeWindowsToADay()
{
    QComboBox *choice = Wnd().WindowChoice();
    QCOMPARE(choice->count(), CTrendWnd::WINDOW_COUNT);
    QCOMPARE(choice->itemText(choice->count() - 1), QStringLiteral("24 h"));
    QCOMPARE(CTrendWnd::WINDOW_MS[CTrendWnd::WINDOW_COUNT - 1], HISTORY_SPAN_MS);
    // A day of cycles with one spike and one dip in it.
    const int day = int(HISTORY_SPAN_MS / POLL_CYCLE_MS);
    for (int i = 0; i < day; ++i)
        Cycle(i == day / 2 ? 5000 : i == day / 3 ? 65036 : 100);
    choice->setCurrentIndex(choice->count() - 1);
    QCOMPARE(Wnd().WindowMs(), HISTORY_SPAN_MS);
    const QVector<QCPGraphData> points = Points(TC_SPEED);
    // A point or two a pixel, and neither the spike nor the dip lost.
    QVERIFY2(points.size() <= 2 * Plot().axisRect()->width() + 8, qPrintable(QString::number(points.size())));
    QVERIFY(points.size() > Plot().axisRect()->width() / 2);
    double high = 0, low = 1e9;
    for (const QCPGraphData &p : points) {
        high = qMax(high, p.value);
        low = qMin(low, p.value);
    }
    QCOMPARE(high, 5000.0);
    QCOMPARE(low, -500.0);
    QVERIFY(Plot().AxisRange(TA_RPM).contains(5000) && Plot().AxisRange(TA_RPM).contains(-500));
    for (int i = 1; i < points.size(); ++i)
        QVERIFY(points[i].key >= points[i - 1].key);
}

void tst_CTrendWnd::timeTicksOnWholeSteps_data()
{
    QTest::addColumn<double>("rangeSeconds");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<double>("step");
    QTest::newRow("10 s in 5") << 10.0 << 5 << 2.0;
    QTest::newRow("10 s in 20") << 10.0 << 20 << 0.5;
    QTest::newRow("25 s in 10: 5 s, never 2.5 s") << 25.0 << 10 << 5.0;
    QTest::newRow("1 min in 6") << 60.0 << 6 << 10.0;
    QTest::newRow("1 h in 5") << 3600.0 << 5 << 900.0;
    QTest::newRow("a day in 8") << 86400.0 << 8 << 10800.0;
    QTest::newRow("a day in 1") << 86400.0 << 1 << 86400.0;
}

void tst_CTrendWnd::timeTicksOnWholeSteps()
{
    QFETCH(double, rangeSeconds);
    QFETCH(int, maxTicks);
    QFETCH(double, step);
    QCOMPARE(CTrendTimeTicker::StepFor(rangeSeconds, maxTicks), step);
    // The labels have the precision of their step: tenths below a second, minutes from one.
    const qint64 halfSecond = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 5, 500)).toMSecsSinceEpoch();
    const QString label = CTrendTimeTicker::Label(CTrendPlot::Key(halfSecond), step);
    const QString expected = step < 1 ? QStringLiteral("14:03:05.5") : step < 60 ? QStringLiteral("14:03:05")
                                                                                : QStringLiteral("14:03");
    QCOMPARE(label, expected);
    if (step < 1)
        QCOMPARE(CTrendTimeTicker::Label(CTrendPlot::Key(halfSecond + 500), step), QStringLiteral("14:03:06.0"));
}

void tst_CTrendWnd::ticksKeepTheirLabelsApart()
{
    for (int i = 0; i < 100; ++i)
        Cycle(i);
    for (const QSize size : {QSize(1000, 560), QSize(700, 400)}) {
        Wnd().resize(size);
        QApplication::processEvents();
        for (int window : {0, 2, 5}) {
            Wnd().WindowChoice()->setCurrentIndex(window);
            Wnd().Refresh();
            Wnd().Refresh();  // the ticks take the axis's new length at the next drawing
            const QVector<double> ticks = Plot().xAxis->tickVector();
            const QVector<QString> labels = Plot().xAxis->tickVectorLabels();
            QVERIFY(ticks.size() >= 2);
            const QFontMetrics metrics(Plot().xAxis->tickLabelFont());
            for (int i = 1; i < ticks.size(); ++i) {
                const double apart = Plot().xAxis->coordToPixel(ticks[i]) - Plot().xAxis->coordToPixel(ticks[i - 1]);
                const int need = (metrics.horizontalAdvance(labels[i]) + metrics.horizontalAdvance(labels[i - 1])) / 2;
                QVERIFY2(apart > need, qPrintable(QStringLiteral("%1 and %2 %3 px apart").arg(labels[i - 1], labels[i]).arg(apart)));
                QVERIFY(labels[i] != labels[i - 1]);
                // On whole steps of the local clock.
                const double step = ticks[i] - ticks[i - 1];
                const qint64 ms = qint64(std::llround(ticks[i] * 1000));
                const QTime local = QDateTime::fromMSecsSinceEpoch(ms).time();
                QCOMPARE(qint64(local.msecsSinceStartOfDay()) % qint64(std::llround(step * 1000)), qint64(0));
            }
        }
    }
}

void tst_CTrendWnd::legendBelowThePlot()
{
    for (int i = 0; i < 10; ++i)
        Cycle(i);
    Wnd().Refresh();
    QCOMPARE(LegendItems(), 4);
    const QRect legend = Plot().legend->outerRect();
    const QRect data = Plot().axisRect()->outerRect();
    QVERIFY(!legend.isEmpty());
    QVERIFY2(legend.top() >= data.bottom(), qPrintable(QStringLiteral("%1 against %2").arg(legend.top()).arg(data.bottom())));
    QVERIFY(Plot().rect().contains(legend));
}

void tst_CTrendWnd::choicesRestoredAfterARestart()
{
    m_pWnd.reset();
    QTemporaryDir settings;
    QVERIFY(settings.isValid());
    const QString ini = settings.filePath(QStringLiteral("velquist.ini"));
    CVqSettings::UseFile(ini);
    // A first start: the defaults, as nothing was remembered yet.
    m_pWnd = std::make_unique<CTrendWnd>(*m_pFeed, m_pDir->path());
    Wnd().ShowBeside();
    QCOMPARE(Wnd().WindowMs(), qint64(60000));
    QVERIFY(!Wnd().ChannelBox(TC_GIVEN)->isChecked());
    Wnd().ChannelBox(TC_GIVEN)->click();
    Wnd().ChannelBox(TC_CURRENT)->click();
    Wnd().WindowChoice()->setCurrentIndex(4);  // 5 min
    Plot().SetAxisRange(TA_VOLT, 300, 320);
    Wnd().setGeometry(QRect(40, 30, 720, 480));
    const QRect place = Wnd().geometry();  // no smaller than the window may be
    m_pWnd.reset();
    QVERIFY(QFile::exists(ini));

    // The next start takes them back.
    m_pWnd = std::make_unique<CTrendWnd>(*m_pFeed, m_pDir->path());
    Wnd().ShowBeside();
    QVERIFY(Wnd().ChannelBox(TC_GIVEN)->isChecked());
    QVERIFY(!Wnd().ChannelBox(TC_CURRENT)->isChecked());
    QVERIFY(Plot().Graph(TC_GIVEN)->visible() && !Plot().Graph(TC_CURRENT)->visible());
    QCOMPARE(Wnd().WindowMs(), qint64(300000));
    QCOMPARE(Wnd().WindowChoice()->currentText(), QStringLiteral("5 min"));
    QVERIFY(!Plot().IsAxisAuto(TA_VOLT));
    QCOMPARE(Plot().AxisRange(TA_VOLT), QCPRange(300, 320));
    QVERIFY(Plot().IsAxisAuto(TA_RPM));
    QCOMPARE(Wnd().geometry(), place);
    // A zoomed width comes back as well; closing saves as leaving does.
    Wnd().ZoomTime(m_nNowMs - 45000, m_nNowMs);
    QVERIFY(Wnd().close());
    m_pWnd = std::make_unique<CTrendWnd>(*m_pFeed, m_pDir->path());
    QCOMPARE(Wnd().WindowMs(), qint64(45000));

    // Without remembering (as in every other test) a window starts from its defaults.
    m_pWnd.reset();
    CVqSettings::UseFile(QString());
    m_pWnd = std::make_unique<CTrendWnd>(*m_pFeed, m_pDir->path());
    QCOMPARE(Wnd().WindowMs(), qint64(60000));
    QVERIFY(!Wnd().ChannelBox(TC_GIVEN)->isChecked());
}

void tst_CTrendWnd::opensBesideItsParentOnTheScreen()
{
    QWidget main;
    main.setGeometry(20, 20, 120, 100);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    m_pWnd.reset();
    m_pWnd = std::make_unique<CTrendWnd>(*m_pFeed, m_pDir->path(), &main);
    Wnd().ShowBeside();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWnd.get()));
    const QRect screen = main.screen()->availableGeometry();
    QVERIFY2(screen.contains(Wnd().frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(Wnd().x()).arg(Wnd().y()).arg(Wnd().width()).arg(Wnd().height())));
    QVERIFY(!Wnd().frameGeometry().intersects(main.frameGeometry()));
    m_pWnd.reset();
}

QTEST_MAIN(tst_CTrendWnd)
#include "tst_CTrendWnd.moc"
