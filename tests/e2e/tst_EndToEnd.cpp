// The tool as a service engineer uses it, through its real windows, against the simulated
// drive on a pseudo-terminal linked as COM1 of a fresh program folder. The steps build on
// each other in the order below (Qt Test keeps it): start-up, open port, read all, edit one
// parameter, save / change / load and download, an alarm, closing. The windows' timers run
// for real, so waits use QTRY_* with generous limits.
#include "E2eSupport.h"
#include "MessageRecorder.h"
#include "ServoSimProcess.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "gui/startup/CTestCtlInit.h"
#include "gui/mainwnd/CQuorvantDlg.h"
#include "core/series/CValueFormat.h"
#include "core/base/ResourceIds.h"
#include "gui/transfer/CDownloadParameter.h"
#include "gui/transfer/CDownloadSelect.h"
#include "gui/transfer/CFileDialogs.h"
#include "gui/transfer/CParameterModifyDlg.h"
#include "gui/transfer/CReadBackDlg.h"
#include "gui/transfer/CUpateParameterDlg.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {
constexpr int WAIT_MS = 10000;
constexpr double DESIGN_MS_PER_REQUEST = 40.0;
const QString REFUSED_CLOSE = QString::fromUtf8("测试过程中，请耐心等待或选择结束测试！");
}

class tst_EndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startUpLoadsTheSeriesAndOpensTheMainWindow();
    void openPortBringsTheReadoutsToLife();
    void readAllShowsTheDrivesValues();
    void doubleClickEditsOneParameter();
    void savedFileLoadedBackIsDownloaded();
    void alarmShowsInRunInformation();
    void closingIsRefusedWhileADownloadRuns();
    void closingEndsTheWindow();

private:
    CQuorvantDlg &Wnd() { return *m_pWnd; }
    QPushButton *Button(int id) { return m_pWnd->Ctl<QPushButton>(id); }
    // Texts of the message boxes shown since the last call.
    QStringList TakeBoxes();
    // Rows whose value in the tool differs from the drive's, as "code: tool x, drive y".
    QStringList RowsDifferingFromDrive(const QList<int> &rows, const QHash<int, qint64> &expected);

    QTemporaryDir m_Dir;
    ServoSimProcess m_Sim;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<CQuorvantDlg> m_pWnd;
    std::unique_ptr<MessageRecorder> m_pBoxes;
    VqFileDialogHandler m_PreviousFileHandler;
    QList<VqFileRequest> m_FileRequests;
    QString m_strParamFile;
    QHash<int, qint64> m_Saved;  // raw values of the saved file, by row
};

void tst_EndToEnd::initTestCase()
{
    const QString error = MakeProgramFolder(m_Dir);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_pBoxes = std::make_unique<MessageRecorder>();
    m_strParamFile = m_Dir.filePath(QStringLiteral("HMR400 set.txt"));
    // The Save As and Open dialogs, answered as the user would: the one parameter file.
    m_PreviousFileHandler = VqSetFileDialogHandler([this](const VqFileRequest &req) {
        m_FileRequests.append(req);
        return m_strParamFile;
    });
    // COM1: the port of a first start, when Init/Config.bin does not exist yet.
    QVERIFY2(m_Sim.Start(m_Dir.path(), 1), qPrintable(m_Sim.Error()));
}

void tst_EndToEnd::cleanupTestCase()
{
    m_pWnd.reset();  // lets go of the port before the drive goes
    VqSetFileDialogHandler(m_PreviousFileHandler);
    m_pBoxes.reset();
    m_Sim.Stop();
}

QStringList tst_EndToEnd::TakeBoxes()
{
    const QStringList texts = m_pBoxes->Texts();
    m_pBoxes->Clear();
    return texts;
}

QStringList tst_EndToEnd::RowsDifferingFromDrive(const QList<int> &rows, const QHash<int, qint64> &expected)
{
    QStringList wrong;
    for (int r : rows) {
        qint64 drive = 0;
        if (!DriveValue(m_Sim, *m_pDefs, r, &drive)) {
            wrong << QStringLiteral("%1: the drive gave no value").arg(m_pDefs->m_ParamText[r][PT_CODE]);
            continue;
        }
        if (drive != expected.value(r))
            wrong << QStringLiteral("%1: expected %2, drive %3")
                         .arg(m_pDefs->m_ParamText[r][PT_CODE])
                         .arg(expected.value(r))
                         .arg(drive);
    }
    return wrong;
}

void tst_EndToEnd::startUpLoadsTheSeriesAndOpensTheMainWindow()
{
    m_pDefs = std::make_unique<CDefinitionTables>();
    m_pDefs->m_strTitle = QStringLiteral("Velquist");  // as the application object sets it
    int ticks = 0;
    qint64 loadMs = 0;
    QElapsedTimer clock;
    {
        CTestCtlInit init(*m_pDefs, m_Dir.path());
        QString series;
        RunStartUp(init, [&] {
            series = init.CtlText(IDC_INIT_SERIES_STATIC);
            clock.start();
        }, &ticks, &loadMs);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(series, QStringLiteral("HMR400 Series Servo"));
    }
    // The hand-over: the main window opens only on a complete load.
    QCOMPARE(m_pDefs->m_bLoaded, 1);
    m_pWnd = std::make_unique<CQuorvantDlg>(*m_pDefs, m_Dir.path());
    QVERIFY(m_pWnd->IsInitialised());
    m_pWnd->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWnd.get()));
    const qint64 toWindowMs = clock.elapsed();
    qInfo("start-up: load %d ticks of %d ms in %lld ms; Start to the main window %lld ms", ticks,
          CTestCtlInit::TICK_MS, loadMs, toWindowMs);

    QVERIFY(Wnd().windowTitle().startsWith(QStringLiteral("Velquist  version:")));
    QCOMPARE(Wnd().CtlText(IDC_STATIC_SERIES), QString::fromUtf8("Servo Type\xEF\xBC\x9AHMR400 Series Servo"));
    QCOMPARE(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is close!"));
    QTreeWidgetItem *root = Wnd().m_treeGroup->topLevelItem(0);
    QCOMPARE(root->childCount(), 10);  // the demo series' groups P0..P9
    QCOMPARE(root->child(1)->text(0), QStringLiteral("P1 Gain and Filter"));
    QCOMPARE(Wnd().m_listParam->topLevelItem(0)->text(1), QStringLiteral("P0.00"));
    QCOMPARE(TakeBoxes(), QStringList());
}

void tst_EndToEnd::openPortBringsTheReadoutsToLife()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    const CDefinitionTables &d = *m_pDefs;
    // No values while the port is closed, and the readouts say why.
    QCOMPARE(Wnd().CtlText(IDC_MON_VOLTAGE), QString());
    QCOMPARE(Wnd().CtlText(IDC_MON_SPEED), QString());
    QCOMPARE(Wnd().Ctl(IDC_MON_VOLTAGE)->toolTip(), QStringLiteral("The port is closed."));

    QTest::mouseClick(Button(IDC_BTN_OPENPORT), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is connected!"), WAIT_MS);
    QCOMPARE(Wnd().Engine().m_bPortOpen, 1);

    // The DC bus voltage as the drive measures it (it varies by a few tenths).
    const QRegularExpression voltage(QStringLiteral("^(\\d+)\\.(\\d)V$"));
    QTRY_VERIFY_WITH_TIMEOUT(voltage.match(Wnd().CtlText(IDC_MON_VOLTAGE)).hasMatch(), WAIT_MS);
    QCOMPARE(Wnd().Ctl(IDC_MON_VOLTAGE)->toolTip(), QString());
    const QRegularExpressionMatch m = voltage.match(Wnd().CtlText(IDC_MON_VOLTAGE));
    QVERIFY2(m.hasMatch(), qPrintable(Wnd().CtlText(IDC_MON_VOLTAGE)));
    const int shown = m.captured(1).toInt() * 10 + m.captured(2).toInt();
    const int measured = m_Sim.Command(QStringLiteral("get %1").arg(d.m_OperationValue[OP_VOLTAGE])).toInt();
    QVERIFY2(qAbs(shown - measured) <= 10, qPrintable(QStringLiteral("shown %1, drive %2").arg(shown).arg(measured)));

    // Speed, run state and run information follow the drive through a short run.
    auto *speed = Wnd().Ctl<QLineEdit>(IDC_EDIT_SPEED);
    speed->selectAll();
    QTest::keyClicks(speed, QStringLiteral("300"));
    QTest::mouseClick(Button(IDC_BTN_SET), Qt::LeftButton);
    QTest::mouseClick(Button(IDC_BTN_FORWARD), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_RUN_STATE), QStringLiteral("RUN"), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_MON_SPEED), QStringLiteral("300"), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_RUN_INFO),
                              QStringLiteral("the servo is forward run.the speed of setting is 300."), WAIT_MS);
    QTest::mouseClick(Button(IDC_BTN_STOP), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_MON_SPEED), QStringLiteral("0"), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_RUN_INFO), QStringLiteral("The servo is stop."), WAIT_MS);
    // A stopped drive's state word blinks: it is either shown or blank.
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_RUN_STATE), QStringLiteral("STOP"), WAIT_MS);
    QCOMPARE(Wnd().Engine().m_bServoRunning, 0);
    QCOMPARE(TakeBoxes(), QStringList());
}

void tst_EndToEnd::readAllShowsTheDrivesValues()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    CDefinitionTables &d = *m_pDefs;
    // The second group is the one on show while the values come in.
    QTreeWidget *tree = Wnd().m_treeGroup;
    QTreeWidgetItem *group = tree->topLevelItem(0)->child(1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(group).center());
    QCOMPARE(d.m_nSelGroup, 1);

    CModalScript script;
    int max = -1, result = -1;
    script.Expect<CUpateParameterDlg>([&](CUpateParameterDlg *dlg) {
        max = dlg->Progress()->maximum();
        connect(dlg, &QDialog::finished, dlg, [&result](int r) { result = r; });
    });
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(Button(IDC_BTN_READALL), Qt::LeftButton);  // returns once the dialog closed
    const qint64 ms = clock.elapsed();
    QCOMPARE(script.m_Seen, QStringList{QStringLiteral("CUpateParameterDlg")});
    QCOMPARE(script.m_Unexpected, QStringList());
    QCOMPARE(result, int(QDialog::Accepted));  // closed by itself, not cancelled
    QCOMPARE(max, d.m_nParamCount);
    QCOMPARE(d.m_nParamSetCount, 1);

    const QList<int> rows = Rows(d, HasRegister);
    QHash<int, qint64> tool;
    for (int r : rows)
        tool[r] = d.m_ParamValue[r];
    QCOMPARE(RowsDifferingFromDrive(rows, tool), QStringList());

    // The list shows the values read, in the row's own format.
    const SECTION_RANGE &g = d.m_Group[1];
    QTreeWidget *list = Wnd().m_listParam;
    QCOMPARE(list->topLevelItemCount(), g.nLast - g.nFirst + 1);
    for (int k = 0; k < list->topLevelItemCount(); ++k)
        QCOMPARE(list->topLevelItem(k)->text(4), CValueFormat::FormatParamValue(d, g.nFirst + k));
    // P1.00, speed loop gain: 40.0 Hz in the demo series' defaults.
    QCOMPARE(list->topLevelItem(0)->text(4), QStringLiteral("40.0Hz"));
    // Every value of the series reads as a number and its unit: a unit with a scale of
    // its own would run into the number ("0.00.1%").
    const QRegularExpression numberAndUnit(QStringLiteral("^-?\\d+(\\.\\d+)?[^\\d.]*$"));
    for (int r : rows) {
        const QString shown = CValueFormat::FormatParamValue(d, r);
        QVERIFY2(numberAndUnit.match(shown).hasMatch(), qPrintable(d.m_ParamText[r][PT_CODE] + u' ' + shown));
    }

    qInfo("read-all: %lld requests in %.2f s, %.1f ms a request (design %.0f ms: %.2f s)",
          qint64(rows.size()), ms / 1000.0, double(ms) / rows.size(), DESIGN_MS_PER_REQUEST,
          rows.size() * DESIGN_MS_PER_REQUEST / 1000.0);
    QCOMPARE(TakeBoxes(), QStringList());
}

void tst_EndToEnd::doubleClickEditsOneParameter()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    CDefinitionTables &d = *m_pDefs;
    // P1.10: one decimal, changeable while the drive is stopped.
    const int row = RowOfCode(d, QStringLiteral("P1.10"));
    QVERIFY(row > 0);
    QCOMPARE(d.m_nSelGroup, 1);
    QTreeWidget *list = Wnd().m_listParam;
    QTreeWidgetItem *item = list->topLevelItem(row - d.m_Group[1].nFirst);
    QCOMPARE(item->text(1), QStringLiteral("P1.10"));

    // The drive's value has changed since the read-all: the dialog reads it afresh.
    QVERIFY(d.m_ParamValue[row] != 77);
    QVERIFY(SetDriveValue(m_Sim, d, row, 77));
    const QString shownBefore = QStringLiteral("7.7");
    const QString typed = QStringLiteral("123.4");
    const qint32 wanted = 1234;

    CModalScript script(20000);
    QString caption, code, hex;
    script.Expect<CParameterModifyDlg>([&](CParameterModifyDlg *dlg) {
        caption = dlg->windowTitle();
        code = dlg->CtlText(IDC_MOD_CODE);
        auto *edit = dlg->Ctl<QLineEdit>(IDC_MOD_VALUE);
        // The user waits for the field to show what the drive holds now.
        QTRY_COMPARE_WITH_TIMEOUT(edit->text(), shownBefore, WAIT_MS);
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        hex = dlg->CtlText(IDC_MOD_HEX);
        QTest::mouseClick(dlg->Ctl<QPushButton>(IDOK), Qt::LeftButton);
    });
    list->scrollToItem(item);
    const QPoint over = list->visualItemRect(item).center();
    QTest::mouseMove(list->viewport(), over);
    // Qt Test's double click leaves out the first click of the pair.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, over);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, over);
    QCOMPARE(script.m_Unexpected, QStringList());
    QCOMPARE(script.Pending(), 0);
    QCOMPARE(caption, QStringLiteral("Parameter Modify"));
    QCOMPARE(code, QStringLiteral("P1.10"));
    QCOMPARE(hex, QStringLiteral("0x") + QString::number(wanted, 16));

    QTRY_COMPARE_WITH_TIMEOUT(m_Sim.Command(QStringLiteral("get %1").arg(d.m_ParamAddr[row])).toLongLong(),
                              qint64(wanted), WAIT_MS);
    QCOMPARE(d.m_ParamValue[row], wanted);
    QCOMPARE(item->text(4), CValueFormat::FormatParamValue(d, row));
    QCOMPARE(TakeBoxes(), QStringList());
}

void tst_EndToEnd::savedFileLoadedBackIsDownloaded()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    CDefinitionTables &d = *m_pDefs;
    const QList<int> rows = Rows(d, HasRegister);

    // S: the set as read (and edited) goes into a file.
    m_FileRequests.clear();
    QTest::mouseClick(Button(IDC_BTN_SAVE), Qt::LeftButton);
    QCOMPARE(m_FileRequests.size(), 1);
    QVERIFY(m_FileRequests[0].bSave);
    QVERIFY2(m_FileRequests[0].strProposedName.startsWith(QStringLiteral("HMR400_Parameter_")),
             qPrintable(m_FileRequests[0].strProposedName));
    QCOMPARE(m_FileRequests[0].strFilter, QStringLiteral("txt file(*.txt)"));
    QVERIFY(QFileInfo(m_strParamFile).size() > 0);
    m_Saved.clear();
    for (int r : rows)
        m_Saved[r] = d.m_ParamValue[r];

    // Meanwhile the drive's settings change: two rows a download writes (one 32-bit,
    // negative), a "●" row and one with an empty mark, which it leaves alone.
    const struct { const char *code; qint64 value; } changes[] = {
        {"P0.07", 4321}, {"P2.20", -123456}, {"P0.04", 600}, {"P1.00", 123}};
    QHash<int, qint64> drive;
    for (const auto &c : changes) {
        const int r = RowOfCode(d, QString::fromLatin1(c.code));
        QVERIFY2(r > 0 && m_Saved.value(r) != c.value, c.code);
        QVERIFY(SetDriveValue(m_Sim, d, r, c.value));
    }
    for (int r : rows)
        QVERIFY(DriveValue(m_Sim, d, r, &drive[r]));
    QCOMPARE(drive.value(RowOfCode(d, QStringLiteral("P2.20"))), qint64(-123456));

    // L: the file comes back, and the download offered is accepted.
    CModalScript script;
    int max = -1, result = -1;
    QElapsedTimer clock;
    qint64 ms = -1;
    script.Expect<CDownloadSelect>([&](CDownloadSelect *dlg) {
        clock.start();
        QTest::mouseClick(dlg->Ctl<QPushButton>(IDOK), Qt::LeftButton);  // YES
    });
    script.Expect<CDownloadParameter>([&](CDownloadParameter *dlg) {
        max = dlg->Progress()->maximum();
        connect(dlg, &QDialog::finished, dlg, [&](int r) {
            result = r;
            ms = clock.elapsed();
        });
    });
    QElapsedTimer readBackClock;
    qint64 readBackMs = -1;
    script.Expect<CReadBackDlg>([&](CReadBackDlg *dlg) {
        readBackClock.start();
        connect(dlg, &QDialog::finished, dlg, [&] { readBackMs = readBackClock.elapsed(); });
    });
    m_FileRequests.clear();
    QTest::mouseClick(Button(IDC_BTN_LOAD), Qt::LeftButton);
    QCOMPARE(m_FileRequests.size(), 1);
    QVERIFY(!m_FileRequests[0].bSave);
    QCOMPARE(script.m_Seen, (QStringList{QStringLiteral("CDownloadSelect"), QStringLiteral("CDownloadParameter"),
                                         QStringLiteral("CReadBackDlg")}));
    QCOMPARE(script.m_Unexpected, QStringList());
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(max, d.m_nParamCount);

    // Every row a download writes holds the saved value again; the others keep the drive's.
    QHash<int, qint64> expected;
    int writes = 0;
    for (int r : rows) {
        expected[r] = IsDownloaded(d, r) ? m_Saved.value(r) : drive.value(r);
        writes += IsDownloaded(d, r);
    }
    QCOMPARE(RowsDifferingFromDrive(rows, expected), QStringList());
    QCOMPARE(expected.value(RowOfCode(d, QStringLiteral("P0.04"))), qint64(600));
    QCOMPARE(expected.value(RowOfCode(d, QStringLiteral("P1.00"))), qint64(123));
    QCOMPARE(expected.value(RowOfCode(d, QStringLiteral("P2.20"))), m_Saved.value(RowOfCode(d, QStringLiteral("P2.20"))));

    qInfo("download: %d writes in %.2f s, %.1f ms a request (design %.0f ms: %.2f s)", writes, ms / 1000.0,
          double(ms) / writes, DESIGN_MS_PER_REQUEST, writes * DESIGN_MS_PER_REQUEST / 1000.0);
    qInfo("download read back: %d reads in %.2f s", writes, readBackMs / 1000.0);
    // Read back, the download says it is done.
    QCOMPARE(TakeBoxes(),
             QStringList{QStringLiteral("Download done: all %1 parameters written hold the values sent.").arg(writes)});
}

void tst_EndToEnd::alarmShowsInRunInformation()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    const CDefinitionTables &d = *m_pDefs;
    const int code = 8;
    int alarmRow = 0;
    for (int i = qMax(d.m_AlarmCodes.nFirst, 1); i <= d.m_AlarmCodes.nLast; ++i) {
        if (d.m_AlarmText[i][AT_CODE] == QString::number(code))
            alarmRow = i;
    }
    QVERIFY(alarmRow > 0);
    const QString text = d.m_AlarmText[alarmRow][AT_TEXT];
    QVERIFY2(text.startsWith(QStringLiteral("Position deviation too large")), qPrintable(text));

    QCOMPARE(m_Sim.Command(QStringLiteral("alarm %1").arg(code)), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_RUN_INFO), QStringLiteral("Er.08. Alarm code is 8."), WAIT_MS);
    // The alarm's text blinks in the run-state control.
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_RUN_STATE), text, WAIT_MS);

    QCOMPARE(m_Sim.Command(QStringLiteral("alarm 0")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_RUN_INFO), QStringLiteral("The servo is stop."), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_RUN_STATE), QStringLiteral("STOP"), WAIT_MS);
    QCOMPARE(TakeBoxes(), QStringList());
}

void tst_EndToEnd::closingIsRefusedWhileADownloadRuns()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    CDefinitionTables &d = *m_pDefs;
    CModalScript script;
    int result = -1, progressAtClose = -1;
    bool busy = false, openAfterClose = false;
    script.Expect<CDownloadSelect>([](CDownloadSelect *dlg) {
        QTest::mouseClick(dlg->Ctl<QPushButton>(IDOK), Qt::LeftButton);
    });
    script.Expect<CDownloadParameter>([&](CDownloadParameter *dlg) {
        connect(dlg, &QDialog::finished, dlg, [&result](int r) { result = r; });
        busy = Wnd().Engine().m_bBulkBusy;
        progressAtClose = Wnd().Engine().m_nBatchProgress;
        Wnd().close();
        openAfterClose = Wnd().isVisible();
    });
    script.Expect<CReadBackDlg>([](CReadBackDlg *) {});
    QTest::mouseClick(Button(IDC_BTN_DOWNLOAD), Qt::LeftButton);
    QCOMPARE(script.m_Seen, (QStringList{QStringLiteral("CDownloadSelect"), QStringLiteral("CDownloadParameter"),
                                         QStringLiteral("CReadBackDlg")}));
    QCOMPARE(script.m_Unexpected, QStringList());
    QVERIFY(busy);
    QVERIFY2(progressAtClose < Rows(d, IsDownloaded).size(), "the download had ended before the close");
    QVERIFY(openAfterClose);
    QCOMPARE(m_pBoxes->m_Shown.size(), 2);
    QCOMPARE(m_pBoxes->m_Shown[0].caption, QString::fromUtf8("提示"));
    QCOMPARE(m_pBoxes->m_Shown[0].icon, int(MB_ICONWARNING));
    QCOMPARE(TakeBoxes(), (QStringList{REFUSED_CLOSE, QStringLiteral("Download done: all %1 parameters written hold "
                                                                     "the values sent.")
                                                          .arg(Rows(d, IsDownloaded).size())}));
    // The download went on to its end.
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(Wnd().isVisible());
    const QList<int> rows = Rows(d, IsDownloaded);
    QCOMPARE(RowsDifferingFromDrive(rows, m_Saved), QStringList());
}

void tst_EndToEnd::closingEndsTheWindow()
{
    QVERIFY2(m_pWnd, "the main window did not open");
    QVERIFY(!Wnd().Engine().m_bBulkBusy);
    // The port is open: the window asks first, and closes the port with itself.
    m_pBoxes->Answer(IDYES);
    Wnd().close();
    QVERIFY(!Wnd().isVisible());
    QCOMPARE(Wnd().result(), int(QDialog::Rejected));
    QCOMPARE(TakeBoxes(), QStringList{QStringLiteral("The port is open and the drive keeps its state. Close Velquist?")});
    QVERIFY(!Wnd().Engine().Link().IsOpen());
}

QTEST_MAIN(tst_EndToEnd)
#include "tst_EndToEnd.moc"
