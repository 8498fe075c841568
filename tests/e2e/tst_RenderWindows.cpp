// Pictures of every window and dialog of the tool, as a user meets them with the demo
// series loaded and the simulated drive connected, saved as PNG files in
// ${VQ_PROGRAM_DIR}/screenshots/ for a person to look at. Each picture must have its
// window's fixed size and show more than its background.
#include "E2eSupport.h"
#include "MessageRecorder.h"
#include "ServoSimProcess.h"
#include "core/line/CCommEngine.h"
#include "gui/compare/CCompareDlg.h"
#include "core/series/CDefinitionTables.h"
#include "gui/startup/CTestCtlInit.h"
#include "gui/diag/CBusScanWnd.h"
#include "gui/diag/CDiagActions.h"
#include "gui/diag/CTrafficModel.h"
#include "gui/diag/CTrafficWnd.h"
#include "gui/settings/CAboutDlg.h"
#include "gui/settings/CModbusIDSetting.h"
#include "gui/settings/CSerialPortSet.h"
#include "gui/look/CVqMessageBoxGui.h"
#include "gui/mainwnd/CMonitorPanel.h"
#include "gui/mainwnd/CQuorvantDlg.h"
#include "core/base/ResourceIds.h"
#include "gui/transfer/CDownloadParameter.h"
#include "gui/transfer/CDownloadSelect.h"
#include "gui/transfer/CParameterModifyDlg.h"
#include "gui/transfer/CReadBackDlg.h"
#include "gui/transfer/CUpateParameterDlg.h"
#include "core/record/CTrendFeed.h"
#include "gui/trend/CTrendPlot.h"
#include "gui/trend/CTrendWnd.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSpinBox>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {
// The limit of each wait here, unless a step names its own.
constexpr int WAIT_MS = 10000;

// Counts distinct pixel colours and stops as soon as `enough` are found, so a picture that is not
// blank costs few pixels. ColourCount(image, 2) > 1 means at least two colours. A flat 400x300
// fill is walked to its end and gives 1.
int ColourCount(const QImage &image, int enough)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y));
            if (colours.size() >= enough)
                return int(colours.size());
        }
    }
    return int(colours.size());
}

// Runs the event loop as the program's own does until done() holds or ms have passed. A
// QTRY wait pauses 10 ms between its turns, which shows in the replies' times.
bool RunUntil(const std::function<bool()> &done, int ms)
{
    QEventLoop loop;
    QTimer poll;
    // done() is checked every 5 ms, and the loop ends on the first check that holds or at the
    // single-shot after ms.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // done() is asked once more, so a time-out gives false unless the condition came true at the
    // last moment.
    return done();
}

// Waits for a progress dialog to be a third of the way; a picture at its start will do
// when the batch ends first.
bool UnderWay(QDialog *dlg, QProgressBar *bar)
{
    // Stops waiting when the dialog has closed or its bar has passed a third of its maximum, and
    // gives true only if the dialog is still open. With a maximum of 300, the wait ends at a value
    // of 100 or more.
    return QTest::qWaitFor([&] { return !dlg->isVisible() || bar->value() >= bar->maximum() / 3; }, WAIT_MS)
        && dlg->isVisible();
}
}  // namespace

// The steps run in the order declared and build on each other. startUpDialog loads the series into
// m_pDefs, mainWindowAndReadAll builds the window from it and opens the port, and every later step
// first checks that the window exists. settingsDialogs closes the port, which busScan expects.
class tst_RenderWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startUpDialog();
    void mainWindowAndReadAll();
    void editDialog();
    void downloadDialogs();
    void compareWindow();
    void mainWindowWithAnAlarm();
    void mainWindowWithStaleValues();
    void closeQuestion();
    void trendWindow();
    void trafficMonitor();
    void settingsDialogs();
    void busScan();

private:
    // Saves the window's picture under name and checks the file. A window of a fixed size
    // must have it; a resizable one is pictured at the size it opens with.
    void Shoot(QWidget *w, const QString &name, bool fixedSize = true);
    CQuorvantDlg &Wnd() { return *m_pWnd; }
    QPushButton *Button(int id) { return m_pWnd->Ctl<QPushButton>(id); }

    QTemporaryDir m_Dir;
    // The folder the pictures go to. It stays after the run, unlike m_Dir, which QTemporaryDir
    // removes.
    QString m_strShots;
    // The drive on COM1. busScan starts a second one of its own.
    ServoSimProcess m_Sim;
    std::unique_ptr<MessageRecorder> m_pBoxes;
    // Filled by startUpDialog, not by initTestCase.
    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<CQuorvantDlg> m_pWnd;
};

void tst_RenderWindows::initTestCase()
{
    const QString error = MakeProgramFolder(m_Dir);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_strShots = qEnvironmentVariable("VQ_PROGRAM_DIR") + QStringLiteral("/screenshots");
    QVERIFY(QDir().mkpath(m_strShots));
    m_pBoxes = std::make_unique<MessageRecorder>();
    QVERIFY2(m_Sim.Start(m_Dir.path(), 1), qPrintable(m_Sim.Error()));
}

void tst_RenderWindows::cleanupTestCase()
{
    m_pWnd.reset();
    // No window of the run said anything.
    const QStringList boxes = m_pBoxes->Texts();
    m_pBoxes.reset();
    m_Sim.Stop();
    // Compared last: a failing QCOMPARE returns at once, and by then the drive has already been
    // stopped.
    QCOMPARE(boxes, QStringList());
}

void tst_RenderWindows::Shoot(QWidget *w, const QString &name, bool fixedSize)
{
    const QString path = m_strShots + u'/' + name;
    // A picture from an earlier run is removed first, so a failed save cannot leave an old file
    // that passes the checks below.
    QFile::remove(path);
    // For a fixed-size window the minimum size is the size it must have, and the maximum must
    // equal it.
    const QSize fixed = fixedSize ? w->minimumSize() : w->size();
    if (fixedSize)
        QCOMPARE(w->maximumSize(), fixed);
    QVERIFY2(w->grab().save(path, "PNG"), qPrintable(path));
    QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
    const QImage image(path);
    // Read back from the file, so the checks cover what was written rather than the grab in
    // memory.
    QCOMPARE(image.size(), fixed);
    QVERIFY2(ColourCount(image, 2) > 1, qPrintable(name + QStringLiteral(" is blank")));
}

void tst_RenderWindows::startUpDialog()
{
    // A fresh, empty table set with only a title. The start-up dialog loads the series into it,
    // and every later step works on it.
    m_pDefs = std::make_unique<CDefinitionTables>();
    m_pDefs->m_strTitle = QStringLiteral("Velquist");
    CTestCtlInit init(*m_pDefs, m_Dir.path());
    int ticks = 0;
    qint64 ms = 0;
    // The picture is taken inside RunStartUp while the dialog shows. ticks and ms are filled but
    // not checked here.
    RunStartUp(init, [&] { Shoot(&init, QStringLiteral("01-startup.png")); }, &ticks, &ms);
    QCOMPARE(m_pDefs->m_bLoaded, 1);
}

void tst_RenderWindows::mainWindowAndReadAll()
{
    QVERIFY2(m_pDefs && m_pDefs->m_bLoaded == 1, "the series did not load");
    m_pWnd = std::make_unique<CQuorvantDlg>(*m_pDefs, m_Dir.path());
    Wnd().show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWnd.get()));
    QTest::mouseClick(Button(IDC_BTN_OPENPORT), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is connected!"), WAIT_MS);

    CModalScript script;
    bool caught = false;
    script.Expect<CUpateParameterDlg>([&](CUpateParameterDlg *dlg) {
        // caught only tells whether the picture shows the bar mid-way. A quick batch still passes,
        // and the log line below says which it was.
        caught = UnderWay(dlg, dlg->Progress());
        Shoot(dlg, QStringLiteral("03-read-all.png"));
    });
    QTest::mouseClick(Button(IDC_BTN_READALL), Qt::LeftButton);
    QCOMPARE(script.m_Seen, QStringList{QStringLiteral("CUpateParameterDlg")});
    QCOMPARE(script.m_Unexpected, QStringList());
    qInfo("read-all progress pictured %s", caught ? "mid-way" : "not mid-way (the batch was too quick)");
    QCOMPARE(m_pDefs->m_nParamSetCount, 1);

    // A running motor, so that every readout shows a number.
    auto *speed = Wnd().Ctl<QLineEdit>(IDC_EDIT_SPEED);
    // Selected first so that the typed speed replaces the old one.
    speed->selectAll();
    QTest::keyClicks(speed, QStringLiteral("1500"));
    // Set sends the speed, then Forward starts the motor.
    QTest::mouseClick(Button(IDC_BTN_SET), Qt::LeftButton);
    QTest::mouseClick(Button(IDC_BTN_FORWARD), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_MON_SPEED), QStringLiteral("1500"), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_RUN_INFO),
                              QStringLiteral("the servo is forward run.the speed of setting is 1500."), WAIT_MS);
    QVERIFY(Wnd().CtlText(IDC_MON_FEEDBACK) != QLatin1String("0"));
    Shoot(m_pWnd.get(), QStringLiteral("02-main-window.png"));

    // Stopped again, by both readout and running flag, so later steps start with the motor at
    // rest.
    QTest::mouseClick(Button(IDC_BTN_STOP), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_MON_SPEED), QStringLiteral("0"), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().Engine().m_bServoRunning, 0, WAIT_MS);
}

void tst_RenderWindows::editDialog()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    // P0.00, first row of the first group: a setting range of six lines.
    QTreeWidget *list = Wnd().m_listParam;
    QTreeWidgetItem *item = list->topLevelItem(0);
    // Column 1 of the list holds the code.
    QCOMPARE(item->text(1), QStringLiteral("P0.00"));
    // Six lines have five breaks, so the dialog is pictured with its tallest range.
    QCOMPARE(m_pDefs->m_ParamText[m_pDefs->m_Group[0].nFirst][PT_RANGE].count(u'\n'), 5);

    CModalScript script(20000);
    script.Expect<CParameterModifyDlg>([&](CParameterModifyDlg *dlg) {
        // The value field fills only once the value has been read from the drive, and the picture
        // waits for that.
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->Ctl<QLineEdit>(IDC_MOD_VALUE)->text().isEmpty(), WAIT_MS);
        Shoot(dlg, QStringLiteral("04-edit-parameter.png"));
        // Cancel, so nothing is written.
        QTest::mouseClick(dlg->Ctl<QPushButton>(IDCANCEL), Qt::LeftButton);
    });
    const QPoint over = list->visualItemRect(item).center();
    QTest::mouseMove(list->viewport(), over);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, over);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, over);
    QCOMPARE(script.m_Seen, QStringList{QStringLiteral("CParameterModifyDlg")});
    QCOMPARE(script.m_Unexpected, QStringList());
}

void tst_RenderWindows::downloadDialogs()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    CModalScript script;
    bool caught = false;
    script.Expect<CDownloadSelect>([&](CDownloadSelect *dlg) {
        Shoot(dlg, QStringLiteral("05-download-confirm.png"));
        // OK on the confirmation starts the download.
        QTest::mouseClick(dlg->Ctl<QPushButton>(IDOK), Qt::LeftButton);
    });
    script.Expect<CDownloadParameter>([&](CDownloadParameter *dlg) {
        caught = UnderWay(dlg, dlg->Progress());
        Shoot(dlg, QStringLiteral("06-download.png"));
    });
    script.Expect<CReadBackDlg>([&](CReadBackDlg *dlg) {
        // The read-back's progress is waited for as well, but whether it was caught mid-way is not
        // reported.
        UnderWay(dlg, dlg->Progress());
        Shoot(dlg, QStringLiteral("11-download-check.png"));
    });
    QTest::mouseClick(Button(IDC_BTN_DOWNLOAD), Qt::LeftButton);
    QCOMPARE(script.m_Seen, (QStringList{QStringLiteral("CDownloadSelect"), QStringLiteral("CDownloadParameter"),
                                         QStringLiteral("CReadBackDlg")}));
    QCOMPARE(script.m_Unexpected, QStringList());
    qInfo("download progress pictured %s", caught ? "mid-way" : "not mid-way (the batch was too quick)");
    // The one box after the read-back.
    QCOMPARE(m_pBoxes->m_Shown.size(), 1);
    QVERIFY2(m_pBoxes->m_Shown[0].text.startsWith(QStringLiteral("Download done: ")),
             qPrintable(m_pBoxes->m_Shown[0].text));
    // Cleared, so this expected box does not trip cleanupTestCase's check that no window said
    // anything.
    m_pBoxes->Clear();
}

// The Compare window against the drive after a few changes behind the tool's back: one
// row downloaded and verified, one the drive refused, a "●" row without a check box.
void tst_RenderWindows::compareWindow()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    CDefinitionTables &d = *m_pDefs;
    const struct { const char *code; qint64 value; } changes[] = {
        {"P0.04", 600}, {"P1.00", 123}, {"P1.10", 99}, {"P2.20", -123456}, {"P3.05", 7}};
    QList<int> rows;
    for (const auto &c : changes) {
        const int r = RowOfCode(d, QString::fromLatin1(c.code));
        // A row is kept only when found (a row above 0) and the drive took the value. At least
        // four of the five must be.
        if (r > 0 && SetDriveValue(m_Sim, d, r, c.value))
            rows << r;
    }
    QVERIFY(rows.size() >= 4);
    const int refused = RowOfCode(d, QStringLiteral("P1.10"));
    // The drive now refuses writes to P1.10's address, so its download fails the read-back.
    QCOMPARE(m_Sim.Command(QStringLiteral("refuse-write %1").arg(d.m_ParamAddr[refused])), QStringLiteral("ok"));

    // The progress dialogs the window opens, pictured while they run.
    QStringList progress;
    QTimer watch;
    watch.setInterval(5);
    // Every 5 ms the active modal widget is looked at. Each progress dialog is pictured the first
    // time it is seen, and its class name is kept in order.
    connect(&watch, &QTimer::timeout, this, [&] {
        QWidget *w = QApplication::activeModalWidget();
        const QString name = w ? QString::fromLatin1(w->metaObject()->className()) : QString();
        if (progress.contains(name))
            return;
        if (name == QLatin1String("CCompareReadDlg"))
            Shoot(w, QStringLiteral("13-compare-read.png"));
        else if (name == QLatin1String("CSelectedDownloadDlg"))
            Shoot(w, QStringLiteral("14-download-selected.png"));
        else
            return;
        progress << name;
    });
    watch.start();

    // Compare opens beside the main window, which stays usable.
    QTest::mouseClick(Button(IDC_BTN_COMPARE), Qt::LeftButton);
    CCompareDlg *dlg = Wnd().CompareWindow();
    QVERIFY(dlg);
    {
        const auto close = qScopeGuard([dlg] { dlg->m_btnClose->click(); });
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        // No modal widget is active, so Compare leaves the main window usable.
        QVERIFY(!QApplication::activeModalWidget());
        dlg->m_btnDrive->click();
        QVERIFY(dlg->m_listDiff->topLevelItemCount() >= 4);
        // Only P1.00 and P1.10 are checked: one the drive takes and one it refuses, giving 1
        // verified and 1 failed.
        for (const char *code : {"P1.00", "P1.10"})
            dlg->ItemOfRow(RowOfCode(d, QString::fromLatin1(code)))->setCheckState(CCompareDlg::COL_CODE, Qt::Checked);
        // YES to the confirmation, whose text is checked at the end.
        m_pBoxes->Answer(IDYES);
        // Two rows go quickly: a drive that answers late keeps the progress in sight.
        QCOMPARE(m_Sim.Command(QStringLiteral("late 60")), QStringLiteral("ok"));
        dlg->m_btnDownload->click();
        // The drive is set back to answer on time as soon as the click returns with the download
        // over.
        m_Sim.Command(QStringLiteral("late 0"));
        QCOMPARE(dlg->m_staticSummary->text(), QStringLiteral("2 parameters downloaded: 1 verified, 1 failed."));
        // Compare is resizable, so it is pictured at the size it opens with.
        Shoot(dlg, QStringLiteral("12-compare.png"), false);
        // The monitor polls again once the transfers are over.
        QTRY_COMPARE_WITH_TIMEOUT(Wnd().Ctl(IDC_RUN_INFO)->palette().color(QPalette::WindowText), QColor(Qt::black),
                                  WAIT_MS);
        // Both windows as a user has them side by side (the offscreen screen is smaller
        // than the two: the picture is put together from both).
        dlg->move(Wnd().geometry().right() + 8, Wnd().geometry().top());
        // The canvas covers both windows, and each grab is drawn at its offset from the canvas's
        // top-left. With the main window 800 wide at x 0, right() is 799 and Compare moves to x
        // 807. The grey fill then shows in the 7-pixel gap and below the shorter window.
        const QRect all = Wnd().geometry().united(dlg->geometry());
        QImage beside(all.size(), QImage::Format_RGB32);
        beside.fill(QColor(64, 64, 64));
        {
            QPainter p(&beside);
            p.drawPixmap(Wnd().geometry().topLeft() - all.topLeft(), Wnd().grab());
            p.drawPixmap(dlg->geometry().topLeft() - all.topLeft(), dlg->grab());
        }
        const QString path = m_strShots + QStringLiteral("/20-compare-beside-main-window.png");
        QVERIFY(beside.save(path, "PNG"));
        // At least three colours, more than the grey fill and one flat window.
        QVERIFY(ColourCount(QImage(path), 3) > 2);
    }
    // The guard's Close click has run.
    QVERIFY(!dlg->isVisible());
    // Writes allowed again for the steps that follow.
    m_Sim.Command(QStringLiteral("refuse-write off"));
    // Both progress dialogs were pictured, in the order they opened.
    QCOMPARE(progress, (QStringList{QStringLiteral("CCompareReadDlg"), QStringLiteral("CSelectedDownloadDlg")}));
    QCOMPARE(m_pBoxes->Texts(), QStringList{QStringLiteral("Write the list values of the 2 parameters checked to the drive?")});
    m_pBoxes->Clear();
}

void tst_RenderWindows::mainWindowWithAnAlarm()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    QCOMPARE(m_Sim.Command(QStringLiteral("alarm 8")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_RUN_INFO), QStringLiteral("Er.08. Alarm code is 8."), WAIT_MS);
    // The alarm text blinks: pictured while it shows.
    QTRY_VERIFY_WITH_TIMEOUT(Wnd().CtlText(IDC_RUN_STATE).startsWith(QStringLiteral("Position deviation")), WAIT_MS);
    Shoot(m_pWnd.get(), QStringLiteral("10-main-window-alarm.png"));
    // The alarm is cleared, and the wait for the stop text leaves the window at rest for the next
    // step.
    QCOMPARE(m_Sim.Command(QStringLiteral("alarm 0")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_RUN_INFO), QStringLiteral("The servo is stop."), WAIT_MS);
}

// The drive stops answering: within two poll cycles the readouts and the run information
// are greyed, each with the reason in its tooltip.
void tst_RenderWindows::mainWindowWithStaleValues()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    // The voltage readout must be live and red before the silence starts.
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().Ctl(IDC_MON_VOLTAGE)->palette().color(QPalette::WindowText),
                              CMonitorPanel::READOUT_RED, WAIT_MS);
    QCOMPARE(m_Sim.Command(QStringLiteral("silent on")), QStringLiteral("ok"));
    // Each value two poll cycles after its last read.
    for (int id : {IDC_MON_SPEED, IDC_MON_VOLTAGE, IDC_MON_CURRENT, IDC_MON_GIVEN, IDC_MON_FEEDBACK, IDC_RUN_STATE,
                   IDC_RUN_INFO})
        QTRY_COMPARE_WITH_TIMEOUT(Wnd().Ctl(id)->palette().color(QPalette::WindowText), CMonitorPanel::STALE_GREY,
                                  WAIT_MS);
    // The tooltip gives the reason and the time of the last read.
    QVERIFY(Wnd().Ctl(IDC_MON_VOLTAGE)->toolTip().startsWith(QStringLiteral("No answer from servo ID 1. Last read at ")));
    // The readout still shows its last value with its unit; only its colour has changed.
    QVERIFY(Wnd().CtlText(IDC_MON_VOLTAGE).endsWith(u'V'));
    Shoot(m_pWnd.get(), QStringLiteral("18-main-window-stale-values.png"));
    QCOMPARE(m_Sim.Command(QStringLiteral("silent off")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().Ctl(IDC_MON_VOLTAGE)->palette().color(QPalette::WindowText),
                              CMonitorPanel::READOUT_RED, 3 * WAIT_MS);
    // The silence brought the time-out box, which the drive's next answer takes away.
    QCOMPARE(m_pBoxes->Texts(), QStringList{QStringLiteral("Communication time out!")});
    m_pBoxes->Clear();
}

// Escape with the port open: the question, pictured as the real box; No keeps all running.
void tst_RenderWindows::closeQuestion()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    QVERIFY(Wnd().Engine().m_bPortOpen);
    // The recorder is taken off and the real box handler put in, so a true QMessageBox appears to
    // be pictured. The recorder goes back once the key returns.
    const VqMessageHandler recorder = VqSetMessageHandler(nullptr);
    VqInstallGuiMessageHandler();
    QString asked;
    // The single-shot answers the box from inside the modal loop that Escape starts. If no box is
    // open at 200 ms it does nothing, asked stays empty and the check below fails.
    QTimer::singleShot(200, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        asked = box->text();
        Shoot(box, QStringLiteral("19-close-question.png"), false);
        box->button(QMessageBox::No)->click();
    });
    QTest::keyClick(m_pWnd.get(), Qt::Key_Escape);
    VqSetMessageHandler(recorder);
    QCOMPARE(asked, QStringLiteral("The port is open and the drive keeps its state. Close Velquist?"));
    // No keeps both the window and the port open.
    QVERIFY(Wnd().isVisible());
    QVERIFY(Wnd().Engine().m_bPortOpen);
}

void tst_RenderWindows::trendWindow()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    QTest::mouseClick(Button(IDC_BTN_TREND), Qt::LeftButton);
    CTrendWnd *trend = Wnd().findChild<CTrendWnd *>();
    QVERIFY(trend);
    QVERIFY(QTest::qWaitForWindowExposed(trend));
    // The plot is pictured at this size, in its 10 s window.
    trend->resize(1000, 560);
    trend->WindowChoice()->setCurrentIndex(0);  // 10 s
    const CTrendHistory &history = trend->Feed().History();
    // Waits until n more samples than now are in the history.
    auto cyclesLater = [&history](int n) {
        const int target = history.Size() + n;
        return QTest::qWaitFor([&] { return history.Size() >= target; }, WAIT_MS);
    };
    // A moment at rest, the motor up to 1500 rpm, then an alarm stops it.
    QVERIFY(cyclesLater(3));
    QTest::mouseClick(Button(IDC_BTN_FORWARD), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(history.Newest().nRaw[TC_SPEED], 1500, WAIT_MS);
    QVERIFY(cyclesLater(4));
    QCOMPARE(m_Sim.Command(QStringLiteral("alarm 8")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(history.Newest().nAlarm, 8, WAIT_MS);
    QVERIFY(cyclesLater(4));
    // The cursor on the last cycle at full speed reads its values.
    int top = history.Size() - 1;
    while (top > 0 && (history.At(top).nRaw[TC_SPEED] != 1500 || history.At(top).nAlarm != 0))
        --top;
    trend->SetCursorTime(history.At(top).nTimeMs);
    QStringList marks;
    // The marks the plot shows once the cursor is set, which must include the run and the alarm.
    for (const TREND_MARK &m : trend->Plot()->ShownMarks())
        marks << m.strText;
    QVERIFY2(marks.contains(QStringLiteral("forward run")) && marks.contains(QStringLiteral("Er.08")),
             qPrintable(marks.join(u',')));
    QCOMPARE(trend->Readout(TC_SPEED)->text(), QStringLiteral("1500 rpm"));
    QCOMPARE(trend->StateLabel()->text(), QStringLiteral("Run state: forward run"));
    Shoot(trend, QStringLiteral("15-trend.png"), false);

    // The alarm is cleared and the window closed, so the next step starts with the motor at rest.
    QCOMPARE(m_Sim.Command(QStringLiteral("alarm 0")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_RUN_INFO), QStringLiteral("The servo is stop."), WAIT_MS);
    trend->close();
}

// The traffic monitor on the live line, with a few faults of the drive among the frames.
void tst_RenderWindows::trafficMonitor()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    QTest::mouseClick(Button(IDC_BTN_TRAFFIC), Qt::LeftButton);
    CTrafficWnd *traffic = Wnd().Diag().TrafficWnd();
    QVERIFY(traffic);
    QVERIFY(QTest::qWaitForWindowExposed(traffic));
    traffic->resize(1180, 600);
    const CTrafficModel &model = traffic->Model();
    // Waits with RunUntil rather than a QTRY wait, so the frames pictured keep the timing of the
    // program's own loop.
    auto framesLater = [&model](int n) {
        const int target = model.rowCount() + n;
        return RunUntil([&] { return model.rowCount() >= target; }, WAIT_MS);
    };
    QVERIFY(framesLater(12));
    // Each fault is on for two frames and off again for six, so good frames lie between the faulty
    // ones.
    for (const char *fault : {"corrupt-crc", "other-slave"}) {
        QCOMPARE(m_Sim.Command(QStringLiteral("%1 on").arg(QLatin1String(fault))), QStringLiteral("ok"));
        QVERIFY(framesLater(2));
        QCOMPARE(m_Sim.Command(QStringLiteral("%1 off").arg(QLatin1String(fault))), QStringLiteral("ok"));
        QVERIFY(framesLater(6));
    }
    QCOMPARE(m_Sim.Command(QStringLiteral("exception 2")), QStringLiteral("ok"));
    QVERIFY(framesLater(2));
    QCOMPARE(m_Sim.Command(QStringLiteral("exception off")), QStringLiteral("ok"));
    QVERIFY(framesLater(16));
    // The exception reply has reached the counters before the list is paused.
    QTRY_VERIFY_WITH_TIMEOUT(traffic->CounterLabel(CTrafficWnd::CNT_EXCEPTIONS)->text() != QLatin1String("0"), WAIT_MS);
    // Paused so that the list stays put while it is scrolled and a row is chosen. The second click
    // at the end lets it run again.
    traffic->PauseButton()->click();
    traffic->View()->scrollToBottom();
    QVERIFY(traffic->CounterLabel(CTrafficWnd::CNT_CRC)->text() != QLatin1String("0"));
    // The newest reply chosen: its bytes named below the list.
    int reply = traffic->ShownRows() - 1;
    // From the last shown row back to the newest reply, or row 0 if there is none.
    while (reply > 0 && traffic->ShownFrame(reply).byVerdict != TV_REPLY)
        --reply;
    traffic->View()->setCurrentIndex(traffic->View()->model()->index(reply, 0));
    // At least five named fields below the list for the chosen reply.
    QVERIFY(traffic->FieldTree()->topLevelItemCount() >= 5);
    Shoot(traffic, QStringLiteral("16-traffic-monitor.png"), false);
    traffic->PauseButton()->click();
    traffic->close();
}

void tst_RenderWindows::settingsDialogs()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    // The settings change only while the port is closed.
    QTest::mouseClick(Button(IDC_BTN_OPENPORT), Qt::LeftButton);
    QCOMPARE(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is close!"));

    CModalScript script;
    script.Expect<CSerialPortSet>([&](CSerialPortSet *dlg) {
        Shoot(dlg, QStringLiteral("07-serial-settings.png"));
        // Closed, not accepted, so the settings stay as they were.
        dlg->close();
    });
    script.Expect<CModbusIDSetting>([&](CModbusIDSetting *dlg) {
        Shoot(dlg, QStringLiteral("08-servo-id.png"));
        dlg->close();
    });
    script.Expect<CAboutDlg>([&](CAboutDlg *dlg) {
        Shoot(dlg, QStringLiteral("09-about.png"));
        QTest::mouseClick(dlg->Ctl<QPushButton>(IDOK), Qt::LeftButton);
    });
    QTest::mouseClick(Button(IDC_BTN_CONFIG), Qt::LeftButton);
    QTest::mouseClick(Button(IDC_BTN_ID), Qt::LeftButton);
    // The About entry of the window's menu.
    Wnd().OnSysCommand(IDM_ABOUTBOX);
    QCOMPARE(script.m_Seen, (QStringList{QStringLiteral("CSerialPortSet"), QStringLiteral("CModbusIDSetting"),
                                         QStringLiteral("CAboutDlg")}));
    QCOMPARE(script.m_Unexpected, QStringList());
}

// A finished bus scan: a second drive, at 19200,E as ID 7, found on its port.
void tst_RenderWindows::busScan()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    // The port is still closed from settingsDialogs, so COM2 can be scanned.
    QCOMPARE(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is close!"));
    ServoSimProcess second;
    QVERIFY2(second.Start(m_Dir.path(), 2,
                          {QStringLiteral("--slave"), QStringLiteral("7"), QStringLiteral("--baud"), QStringLiteral("19200"),
                           QStringLiteral("--parity"), QStringLiteral("E"), QStringLiteral("--line-timing")}),
             qPrintable(second.Error()));
    CModalScript script;
    script.Expect<CBusScanWnd>([&](CBusScanWnd *dlg) {
        // The guard rejects the scan window even when a check fails inside the handler.
        const auto close = qScopeGuard([dlg] { dlg->reject(); });
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        dlg->PortChoice()->setCurrentIndex(dlg->PortChoice()->findText(QStringLiteral("COM2")));
        dlg->FirstId()->setValue(1);
        dlg->LastId()->setValue(10);
        // Only 9600 and 19200 are ticked and N is unticked. The drive must then be found once, at
        // 19200,E.
        for (int baud : CBusScanWnd::BAUDS)
            dlg->BaudBox(baud)->setChecked(baud == 9600 || baud == 19200);
        dlg->ParityBox('N')->setChecked(false);
        // Each try gives up after 30 ms, which keeps the scan of 10 IDs within WAIT_MS.
        dlg->TimeoutMs()->setValue(30);
        dlg->StartButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->IsScanning(), WAIT_MS);
        QCOMPARE(dlg->FoundList()->topLevelItemCount(), 1);
        QCOMPARE(dlg->FoundList()->topLevelItem(0)->text(1), QStringLiteral("19200,E,8,1"));
        Shoot(dlg, QStringLiteral("17-bus-scan.png"), false);
    });
    QTest::mouseClick(Button(IDC_BTN_SCAN), Qt::LeftButton);
    QCOMPARE(script.m_Seen, QStringList{QStringLiteral("CBusScanWnd")});
    QCOMPARE(script.m_Unexpected, QStringList());
}

QTEST_MAIN(tst_RenderWindows)
#include "tst_RenderWindows.moc"
