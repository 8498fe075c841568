/*
 * Drives CTestCtlInit and the CDefinitionTables it fills, in a temporary program folder whose
 * Inverter/KL850.dat each test writes for itself after init deletes it. Most tests stop the
 * dialog's timer and call OnTimer by hand, so the load advances one step per call and can be
 * checked at a known point. The load's state lives in m_d (m_bLoading, m_bLoaded), in dlg.Load()
 * and in the progress bar, and the tests read all three. MessageRecorder records every message box
 * shown, with its text, caption, icon and owner.
 */
#include "gui/startup/CTestCtlInit.h"
#include "core/base/ResourceIds.h"
#include "gui/look/TplCTestCtlInit.h"
#include "MessageRecorder.h"
#include "WorkbookBuilder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The start-up dialog on the offscreen platform: its look on opening, the keys it
// ignores, leaving it, and the load it drives from its timer.
class tst_CTestCtlInit : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Made afresh in init, so flags and counts left by one test never reach the next.
    std::unique_ptr<CDefinitionTables> m_d;

    // The Inverter folder is made once in initTestCase; the file itself is removed before every
    // test.
    QString WorkbookPath() const { return m_dir.filePath("Inverter/KL850.dat"); }

    static QPushButton *Start(CTestCtlInit &dlg) { return dlg.Ctl<QPushButton>(IDOK); }
    static QListWidget *List(CTestCtlInit &dlg) { return dlg.Ctl<QListWidget>(IDC_INIT_SERIES_LIST); }
    static QProgressBar *Progress(CTestCtlInit &dlg) { return dlg.Ctl<QProgressBar>(IDC_INIT_PROGRESS); }

    // Ticks the dialog by hand until its load stops or the limit is reached.
    static int TickWhileLoading(CTestCtlInit &dlg, CDefinitionTables &d, int limit)
    {
        // Returns the number of ticks taken; a result equal to limit means the load was still
        // running when the loop gave up.
        int n = 0;
        while (d.m_bLoading && n < limit) {
            dlg.OnTimer();
            ++n;
        }
        return n;
    }

    // The state after a failed Start: nothing is loading or loaded, the load step and progress are
    // back at zero, and both controls can be used again.
    static void CheckIdle(CTestCtlInit &dlg, const CDefinitionTables &d)
    {
        QVERIFY(dlg.isVisible());
        QCOMPARE(d.m_bLoading, 0);
        QCOMPARE(d.m_bLoaded, 0);
        QCOMPARE(dlg.Load().m_nLoadStep, 0);
        QCOMPARE(dlg.m_nProgress, 0);
        QCOMPARE(Progress(dlg)->value(), 0);
        QVERIFY(Start(dlg)->isEnabled());
        QVERIFY(List(dlg)->isEnabled());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath("Inverter"));
    }

    void init()
    {
        m_d = std::make_unique<CDefinitionTables>();
        m_d->m_strTitle = QStringLiteral("Velquist");
        QFile::remove(WorkbookPath());
    }

    void controlsInside()
    {
        int bad = 0;
        // When the check fails, the message shows the value ControlsInside stored in bad.
        QVERIFY2(ControlsInside(TPL_TESTCTLINIT, &bad), qPrintable(QString::number(bad)));
        CTestCtlInit dlg(*m_d, m_dir.path());
        const QList<QWidget *> children = dlg.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        // There is one direct child per template entry, and each lies wholly inside the dialog's
        // rect.
        QCOMPARE(children.size(), TPL_TESTCTLINIT.count);
        for (QWidget *w : children)
            QVERIFY2(dlg.rect().contains(w->geometry()), qPrintable(w->objectName()));
        QCOMPARE(dlg.CtlText(IDOK), QStringLiteral("Start"));
        QCOMPARE(dlg.CtlText(IDCANCEL), QStringLiteral("Exit"));
    }

    void opening()
    {
        // Left-overs that the dialog must clear.
        m_d->m_bLoaded = 1;
        m_d->m_nComPort = 7;
        // Constructing the dialog alone resets m_bLoaded and m_nComPort and fills the series
        // fields from the single list entry.
        CTestCtlInit dlg(*m_d, m_dir.path());
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Velquist"));
        QCOMPARE(List(dlg)->count(), 1);
        QCOMPARE(List(dlg)->currentRow(), 0);
        QCOMPARE(List(dlg)->item(0)->text(), QStringLiteral("HMR400 Series Servo"));
        QCOMPARE(dlg.CtlText(IDC_INIT_SERIES_STATIC), QStringLiteral("HMR400 Series Servo"));
        QCOMPARE(m_d->m_strSeriesCaption, QString::fromUtf8("Servo Type\xEF\xBC\x9AHMR400 Series Servo"));
        QCOMPARE(m_d->m_strSeriesTag, QStringLiteral("HMR400_Parameter"));
        QCOMPARE(m_d->m_nSeriesCode, 9);
        QCOMPARE(m_d->m_nExcFrameLen, 8);
        QCOMPARE(QDir::cleanPath(dlg.m_strWorkbookPath), QDir::cleanPath(WorkbookPath()));
        QCOMPARE(QDir::cleanPath(dlg.m_strConfigPath), QDir::cleanPath(m_dir.filePath("Init/Config.bin")));
        QCOMPARE(m_d->m_bLoaded, 0);
        QCOMPARE(m_d->m_nComPort, 0);
        QCOMPARE(m_d->m_bLoading, 0);
        QCOMPARE(Progress(dlg)->minimum(), 0);
        // The bar counts up to 500 ticks of the 5 ms timer, as fullProgressBarEnablesStart traces
        // tick by tick.
        QCOMPARE(Progress(dlg)->maximum(), 500);
        QCOMPARE(Progress(dlg)->value(), 0);
        QVERIFY(dlg.Timer().IsActive());
        QCOMPARE(dlg.Timer().PeriodMs(), 5);

        auto *series = dlg.Ctl<QLabel>(IDC_INIT_SERIES_STATIC);
        QVERIFY(series->autoFillBackground());
        // Only the series label paints its own background, with blue text on white.
        QCOMPARE(series->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(series->palette().color(QPalette::Window), QColor(255, 255, 255));
        for (QLabel *label : dlg.findChildren<QLabel *>())
            if (label != series)
                QVERIFY(!label->autoFillBackground());  // the light blue shows through
    }

    // Each key goes to one control, or to the dialog itself when target is 0; no key may close the
    // dialog or start a load.
    void enterAndEscapeDoNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("target");  // control id, 0 for the dialog itself
        QTest::newRow("Escape in the list") << int(Qt::Key_Escape) << int(IDC_INIT_SERIES_LIST);
        QTest::newRow("Return in the list") << int(Qt::Key_Return) << int(IDC_INIT_SERIES_LIST);
        QTest::newRow("Enter on the dialog") << int(Qt::Key_Enter) << 0;
        QTest::newRow("Escape on the dialog") << int(Qt::Key_Escape) << 0;
        QTest::newRow("Return on Start") << int(Qt::Key_Return) << int(IDOK);
        QTest::newRow("Escape on Exit") << int(Qt::Key_Escape) << int(IDCANCEL);
    }

    void enterAndEscapeDoNothing()
    {
        QFETCH(int, key);
        QFETCH(int, target);
        MessageRecorder boxes;  // Start would say the workbook is missing
        CTestCtlInit dlg(*m_d, m_dir.path());
        dlg.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QWidget *w = target ? dlg.Ctl(target) : static_cast<QWidget *>(&dlg);
        w->setFocus();
        QTest::keyClick(w, Qt::Key(key));
        // Gives the event loop time to act on the key while the dialog's timer keeps ticking.
        QTest::qWait(20);
        QVERIFY(dlg.isVisible());
        // Rejected here only means the dialog was never accepted; isVisible above shows it is
        // still open.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(m_d->m_bLoading, 0);
        QCOMPARE(boxes.m_Shown.size(), 0);
        QVERIFY(Start(dlg)->isEnabled());
    }

    void leaving_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<bool>("whileLoading");
        QTest::newRow("Exit before Start") << false << false;
        QTest::newRow("close box before Start") << true << false;
        QTest::newRow("Exit while loading") << false << true;
        QTest::newRow("close box while loading") << true << true;
    }

    void leaving()
    {
        QFETCH(bool, closeBox);
        QFETCH(bool, whileLoading);
        // A workbook that loads, so Start really begins a load in the whileLoading rows.
        QVERIFY(WorkbookBuilder::Minimal().Save(WorkbookPath()));
        MessageRecorder boxes;
        CTestCtlInit dlg(*m_d, m_dir.path());
        // With the timer stopped, only the three hand ticks below advance the load, which is
        // enough for the workbook to be open when the dialog is left.
        dlg.Timer().Stop();
        dlg.open();
        if (whileLoading) {
            Start(dlg)->click();
            for (int i = 0; i < 3; ++i)
                dlg.OnTimer();
            QVERIFY(dlg.Load().IsOpen());
        }
        if (closeBox)
            QVERIFY(dlg.close());
        else
            dlg.Ctl<QPushButton>(IDCANCEL)->click();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(m_d->m_bLoaded, 0);
        QCOMPARE(m_d->m_bLoading, 0);
        // Leaving closes the open workbook and clears both flags, whichever way the dialog is
        // left.
        QVERIFY(!dlg.Load().IsOpen());
        QCOMPARE(boxes.m_Shown.size(), 0);
    }

    void failedStartReturnsToIdle_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");  // the box's text begins so
        QTest::newRow("no workbook") << "none" << "File is lost! Please reinstall the software(Velquist).";
        QTest::newRow("not a workbook") << "text" << "The servo definition file";
        QTest::newRow("no AlarmCode sheet") << "noalarm" << "The servo definition file";
        QTest::newRow("Monitor without end row") << "monitor" << "The servo definition file";
    }

    void failedStartReturnsToIdle()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        // Kind none writes nothing, so the workbook that init removed stays missing.
        if (kind == "text") {
            QFile f(WorkbookPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a workbook\n");
        } else if (kind == "noalarm") {
            WorkbookBuilder b;
            // Three sheets that each end at SECTION_END, but no AlarmCode sheet.
            b.Row("Parameter", 1, {"SECTION_END"});
            b.Row("Monitor", 1, {"SECTION_END"});
            b.Row("Operation", 1, {"SECTION_END"});
            QVERIFY(b.Save(WorkbookPath()));
        } else if (kind == "monitor") {
            WorkbookBuilder b = WorkbookBuilder::Minimal();
            b.Set("Monitor", 3, 1, "U0.01");  // no end row: column A empty in row 4
            QVERIFY(b.Save(WorkbookPath()));
        }
        MessageRecorder boxes;
        CTestCtlInit dlg(*m_d, m_dir.path());
        dlg.Timer().Stop();
        dlg.open();
        Start(dlg)->click();
        // The limit stops a load that never ends from hanging the test; fewer than 1000 ticks
        // proves the load stopped.
        const int ticks = TickWhileLoading(dlg, *m_d, 1000);
        QVERIFY(ticks < 1000);
        QCOMPARE(boxes.m_Shown.size(), 1);
        QVERIFY2(boxes.m_Shown[0].text.startsWith(text), qPrintable(boxes.m_Shown[0].text));
        QCOMPARE(boxes.m_Shown[0].caption, QStringLiteral("Warning"));
        QCOMPARE(boxes.m_Shown[0].icon, int(MB_ICONWARNING));
        // The box's owner is the dialog itself.
        QCOMPARE(boxes.m_Shown[0].owner, &dlg);
        CheckIdle(dlg, *m_d);
        if (kind == "monitor")
            QVERIFY(ticks > 9);  // the failure came from the timer, after the Parameter rows
    }

    // The only load test that lets the dialog's own 5 ms timer run the whole load, waiting up to
    // 20 seconds for the dialog to hide.
    void completeLoadHandsOver()
    {
        QVERIFY(WorkbookBuilder::Minimal().Save(WorkbookPath()));
        MessageRecorder boxes;
        CTestCtlInit dlg(*m_d, m_dir.path());
        dlg.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        Start(dlg)->click();
        QVERIFY(!Start(dlg)->isEnabled());
        QVERIFY(!List(dlg)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 20000);
        // A finished load still leaves the result Rejected; what the dialog hands over is the
        // state it writes into m_d.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(m_d->m_bLoaded, 1);
        // These are the values a full load of the minimal workbook leaves in the tables.
        QCOMPARE(m_d->m_nGroupCount, 2);
        QCOMPARE(m_d->m_nComPort, 1);
        QCOMPARE(m_d->m_strCommSettings, QStringLiteral("115200,N,8,1"));
        QCOMPARE(boxes.m_Shown.size(), 0);
        // The timer stops once the load has handed over.
        QVERIFY(!dlg.Timer().IsActive());
    }

    void fullProgressBarEnablesStart()
    {
        // A Parameter sheet long enough that the load outlasts 500 ticks.
        WorkbookBuilder b = WorkbookBuilder::Minimal();
        // Rows 8 to 699 add 692 parameter rows, and SECTION_END in row 700 ends the sheet.
        for (int r = 8; r < 700; ++r)
            b.Row("Parameter", r, {QStringLiteral("P1.%1").arg(r), "Name", "0~1", "0", "", "", "16", 0, 0, 1, r});
        b.Row("Parameter", 700, {"SECTION_END"});
        QVERIFY(b.Save(WorkbookPath()));

        MessageRecorder boxes;
        CTestCtlInit dlg(*m_d, m_dir.path());
        dlg.Timer().Stop();
        dlg.open();
        Start(dlg)->click();
        // Each tick moves the bar by one, so after 499 ticks it shows 499 and Start is still
        // disabled.
        for (int i = 0; i < 499; ++i)
            dlg.OnTimer();
        QCOMPARE(Progress(dlg)->value(), 499);
        QVERIFY(!Start(dlg)->isEnabled());
        // The 500th tick fills the bar: Start comes back while the series list stays disabled and
        // the load goes on.
        dlg.OnTimer();
        QCOMPARE(Progress(dlg)->value(), 500);
        QVERIFY(Start(dlg)->isEnabled());
        QVERIFY(!List(dlg)->isEnabled());
        for (int i = 0; i < 10; ++i)
            dlg.OnTimer();
        // Further ticks keep the progress at 500 while the load is still running.
        QCOMPARE(dlg.m_nProgress, 500);
        QCOMPARE(m_d->m_bLoading, 1);

        // Start again begins the load anew.
        Start(dlg)->click();
        // The restart shows as load step 1 and progress 0, and Start is disabled again until the
        // bar fills.
        QCOMPARE(dlg.Load().m_nLoadStep, 1);
        QCOMPARE(dlg.m_nProgress, 0);
        QVERIFY(!Start(dlg)->isEnabled());
        // 5000 ticks are ample for the restarted load to finish and hide the dialog.
        TickWhileLoading(dlg, *m_d, 5000);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(m_d->m_bLoaded, 1);
        QCOMPARE(m_d->m_nParamCount, 699);
        QVERIFY(!List(dlg)->isEnabled());
        QCOMPARE(boxes.m_Shown.size(), 0);
    }
};

QTEST_MAIN(tst_CTestCtlInit)
#include "tst_CTestCtlInit.moc"
