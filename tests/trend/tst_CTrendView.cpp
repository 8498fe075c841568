// The Trend window's view, fed with poll cycles by hand: closed while collecting goes on,
// the auto range's floors, wheel and box zoom, ranges of the user's, readouts that follow the newest values, time windows up
// to a day and their ticks, the legend, and what it remembers for the next start.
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

class tst_CTrendView : public TrendWndFixture
{
    Q_OBJECT
private slots:
    void init() { Init(); }
    void cleanup() { Cleanup(); }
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
};


void tst_CTrendView::closingHidesAndCollectingGoesOn()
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

void tst_CTrendView::autoRangeHasAFloor()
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

void tst_CTrendView::wheelAndBoxZoom()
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

void tst_CTrendView::manualRangesInTheAxisBox()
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

void tst_CTrendView::cursorReadoutsFollowTheNewestOnceOutOfView()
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

void tst_CTrendView::timeWindowsToADay()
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

void tst_CTrendView::timeTicksOnWholeSteps_data()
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

void tst_CTrendView::timeTicksOnWholeSteps()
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

void tst_CTrendView::ticksKeepTheirLabelsApart()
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

void tst_CTrendView::legendBelowThePlot()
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

void tst_CTrendView::choicesRestoredAfterARestart()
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

void tst_CTrendView::opensBesideItsParentOnTheScreen()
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

QTEST_MAIN(tst_CTrendView)
#include "tst_CTrendView.moc"
