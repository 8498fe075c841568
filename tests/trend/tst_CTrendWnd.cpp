// The Trend window fed with poll cycles by hand, on a clock of the test's own: channels,
// time windows, pause and scrolling, the cursor, marks, recording and the titled picture.
#include "TrendWndFixture.h"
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

class tst_CTrendWnd : public TrendWndFixture
{
    Q_OBJECT
private slots:
    void init() { Init(); }
    void cleanup() { Cleanup(); }
    void channelsChooseGraphsAndAxes();
    void timeWindowPauseAndScrollBack();
    void cursorReadsTheValuesAtATime();
    void alarmsAndRunStatesMarked();
    void aPauseInTheCyclesBreaksTheLine();
    void recordButton();
    void recordingThatFailsIsToldOnce();
    void savePicture();
};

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
QTEST_MAIN(tst_CTrendWnd)
#include "tst_CTrendWnd.moc"
