// The Compare window and the download's read-back as a service engineer uses them: the
// real main window with its own serial port, against the simulated drive on a
// pseudo-terminal linked as COM1. The steps build on each other in the order below.
#include "E2eSupport.h"
#include "MessageRecorder.h"
#include "ServoSimProcess.h"
#include "core/line/CCommEngine.h"
#include "gui/compare/CCompareDlg.h"
#include "core/params/CParamCompare.h"
#include "core/series/CDefinitionTables.h"
#include "gui/startup/CTestCtlInit.h"
#include "gui/mainwnd/CQuorvantDlg.h"
#include "core/series/CValueFormat.h"
#include "core/base/ResourceIds.h"
#include "gui/transfer/CDownloadParameter.h"
#include "gui/transfer/CDownloadSelect.h"
#include "gui/transfer/CFileDialogs.h"
#include "core/params/CParamFile.h"
#include "gui/transfer/CReadBackDlg.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {
// Upper bound for each QTRY wait on the simulated drive and the window; the waits end early once
// their condition holds.
constexpr int WAIT_MS = 10000;
}

class tst_CompareWithDrive : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before all steps: the later steps assume this start-up has loaded the definitions
    // and left the port connected.
    void initTestCase();
    void cleanupTestCase();
    void defaultsComparedAndTaken();
    void driveComparisonThenDownloadSelected();
    void fileComparisonListsTheRowsThatDiffer();
    void downloadReadBackNamesTheRefusedRow();
    void compareBesideTheWindowFollowsTheRunState();
    void rowsThatDifferFromTheDefaultsDownloaded();

private:
    // Valid only between initTestCase and cleanupTestCase, which create and destroy the window.
    CQuorvantDlg &Wnd() { return *m_pWnd; }
    CDefinitionTables &Defs() { return *m_pDefs; }
    // Opens Compare with its button, runs act inside it, then closes it.
    void InCompare(const std::function<void(CCompareDlg *)> &act);
    QStringList Column(CCompareDlg *dlg, int column) const;
    QStringList TakeBoxes();
    // Looks a row up by its parameter code; the steps check r > 0 where a missing code would
    // matter.
    int Row(const char *code) { return RowOfCode(Defs(), QString::fromLatin1(code)); }
    // A value of a row as the Compare window shows it.
    QString Shown(int row, qint64 raw) { return CParamCompare::ValueText(Defs(), row, qint32(raw), false); }

    // Holds the program folder and set.txt; it lives as long as the test object, so the simulator
    // and window can use its path throughout.
    QTemporaryDir m_Dir;
    ServoSimProcess m_Sim;
    // Records message boxes instead of showing them; Answer sets the reply for the next box, and
    // TakeBoxes empties the record between steps.
    std::unique_ptr<MessageRecorder> m_pBoxes;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<CQuorvantDlg> m_pWnd;
    // Kept so cleanupTestCase can put back the file dialog handler that was in place before.
    VqFileDialogHandler m_PreviousFileHandler;
    // Every file dialog during the run is answered with this path, so a step that writes set.txt
    // controls what Compare loads from a file.
    QString m_strFile;
};

void tst_CompareWithDrive::initTestCase()
{
    const QString error = MakeProgramFolder(m_Dir);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_pBoxes = std::make_unique<MessageRecorder>();
    m_strFile = m_Dir.filePath(QStringLiteral("set.txt"));
    // Replaces the file dialog for the whole run: any request, whatever its kind, returns
    // m_strFile without showing a dialog.
    m_PreviousFileHandler = VqSetFileDialogHandler([this](const VqFileRequest &) { return m_strFile; });
    QVERIFY2(m_Sim.Start(m_Dir.path(), 1), qPrintable(m_Sim.Error()));

    m_pDefs = std::make_unique<CDefinitionTables>();
    m_pDefs->m_strTitle = QStringLiteral("Velquist");
    {
        // The start-up loader is scoped so it is gone before the main window is built on the same
        // definition tables.
        CTestCtlInit init(*m_pDefs, m_Dir.path());
        int ticks = 0;
        qint64 ms = 0;
        RunStartUp(init, {}, &ticks, &ms);
    }
    // The window is built on m_pDefs, so the definitions must have loaded before it is created.
    QCOMPARE(m_pDefs->m_bLoaded, 1);
    m_pWnd = std::make_unique<CQuorvantDlg>(*m_pDefs, m_Dir.path());
    m_pWnd->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWnd.get()));
    // Opening the port here is what lets every later step read from and write to the simulated
    // drive.
    QTest::mouseClick(Wnd().Ctl<QPushButton>(IDC_BTN_OPENPORT), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is connected!"), WAIT_MS);
}

void tst_CompareWithDrive::cleanupTestCase()
{
    // The window goes first, while the port's other end still exists, and the simulator is stopped
    // last.
    m_pWnd.reset();
    VqSetFileDialogHandler(m_PreviousFileHandler);
    m_pBoxes.reset();
    m_Sim.Stop();
}

void tst_CompareWithDrive::InCompare(const std::function<void(CCompareDlg *)> &act)
{
    QTest::mouseClick(Wnd().Ctl<QPushButton>(IDC_BTN_COMPARE), Qt::LeftButton);
    // Compare opens beside the main window, so the pointer comes from the window rather than from
    // a modal dialog loop.
    CCompareDlg *dlg = Wnd().CompareWindow();
    QVERIFY(dlg);
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    // Beside the window, not over it: nothing is modal.
    QVERIFY(!QApplication::activeModalWidget());
    // The guard closes Compare however act ends, including a failed QCOMPARE inside it, so the
    // next step can open Compare afresh.
    const auto close = qScopeGuard([dlg] { dlg->m_btnClose->click(); });
    act(dlg);
}

QStringList tst_CompareWithDrive::Column(CCompareDlg *dlg, int column) const
{
    QStringList out;
    // Reads the rows in the order the list shows them; the steps compare that order, which follows
    // parameter code order.
    for (int i = 0; i < dlg->m_listDiff->topLevelItemCount(); ++i)
        out << dlg->m_listDiff->topLevelItem(i)->text(column);
    return out;
}

QStringList tst_CompareWithDrive::TakeBoxes()
{
    const QStringList texts = m_pBoxes->Texts();
    m_pBoxes->Clear();
    return texts;
}

// Nothing was read yet: the defaults go into the list, which then holds what the drive
// holds at start. Two values edited afterwards are exactly what the defaults differ in.
void tst_CompareWithDrive::defaultsComparedAndTaken()
{
    CDefinitionTables &d = Defs();
    // This step must run first: no parameter set has been read or loaded yet.
    QCOMPARE(d.m_nParamSetCount, 0);
    const int a = Row("P1.01"), b = Row("P2.22");
    InCompare([&](CCompareDlg *dlg) {
        // More than ten rows differ between the start-up list and the defaults, so the defaults
        // are not what the list holds at start.
        dlg->m_btnDefaults->click();
        QVERIFY(dlg->Comparison().Differ() > 10);
        m_pBoxes->Answer(IDYES);
        // Taking the defaults copies them into the list, after the box pre-answered with IDYES;
        // afterwards nothing differs.
        dlg->m_btnTake->click();
        QCOMPARE(dlg->m_listDiff->topLevelItemCount(), 0);
        QCOMPARE(dlg->m_staticCount->text(),
                 QStringLiteral("0 of %1 differ").arg(Rows(d, HasRegister).size()));

        // Two values changed in the list: those rows, and only those, differ.
        d.m_ParamValue[a] = 2550;
        // Both rows are set as raw list values; P1.01 shows 2550 as "25.50", so its display
        // divides by 100, while P2.22 shows "-5" unscaled.
        d.m_ParamValue[b] = -5;
        dlg->m_btnDefaults->click();
        QCOMPARE(Column(dlg, CCompareDlg::COL_CODE), (QStringList{"P1.01", "P2.22"}));
        QCOMPARE(Column(dlg, CCompareDlg::COL_LIST), (QStringList{"25.50", "-5"}));
        QCOMPARE(Column(dlg, CCompareDlg::COL_OTHER), (QStringList{"20.00", "-1073741824"}));
        QCOMPARE(Column(dlg, CCompareDlg::COL_UNIT), (QStringList{"ms", "pulse"}));
        QCOMPARE(dlg->m_listDiff->headerItem()->text(CCompareDlg::COL_OTHER), QStringLiteral("Default value"));
        m_pBoxes->Answer(IDYES);
        dlg->m_btnTake->click();
    });
    // One confirmation box for each of the two takes.
    QCOMPARE(TakeBoxes().size(), 2);
    // The count goes from 0 to 2 over the two takes.
    QCOMPARE(d.m_nParamSetCount, 2);
    // The main window's list shows the values taken.
    const int first = d.m_Group[d.m_nSelGroup].nFirst;
    // Column 4 of the main window's first row must show the taken value of the selected group's
    // first parameter.
    QCOMPARE(Wnd().m_listParam->topLevelItem(0)->text(4), CValueFormat::FormatParamValue(d, first));
    // The default shown as "20.00" in Compare is stored as 2000, the same scale as the "25.50" of
    // 2550 above.
    QCOMPARE(d.m_ParamValue[a], 2000);
}

// Five registers changed behind the tool's back: exactly those rows, with both values.
// Four are checked and downloaded; the drive refuses one of them, the others it holds.
void tst_CompareWithDrive::driveComparisonThenDownloadSelected()
{
    CDefinitionTables &d = Defs();
    // Values written straight into the simulator's registers, so the list still holds what it held
    // before.
    const struct { const char *code; qint64 value; } changes[] = {
        {"P0.04", 600}, {"P0.07", 4321}, {"P1.00", 123}, {"P1.10", 99}, {"P2.20", -123456}};
    QStringList codes, list, drive;
    for (const auto &c : changes) {
        const int r = Row(c.code);
        QVERIFY2(r > 0, c.code);
        // SetDriveValue changes only the drive, so list keeps the old value and drive the new one
        // for each row.
        QVERIFY(SetDriveValue(m_Sim, d, r, c.value));
        codes << QString::fromLatin1(c.code);
        list << Shown(r, d.m_ParamValue[r]);
        drive << Shown(r, c.value);
    }
    const int refused = Row("P0.07");
    // The simulator refuses writes to P0.07's register address; the guard switches this off
    // however the step ends.
    QCOMPARE(m_Sim.Command(QStringLiteral("refuse-write %1").arg(d.m_ParamAddr[refused])), QStringLiteral("ok"));
    const auto allow = qScopeGuard([this] { m_Sim.Command(QStringLiteral("refuse-write off")); });
    // List values of the three rows expected to be written, taken before Compare can change
    // anything.
    const QList<qint32> before = {d.m_ParamValue[Row("P1.00")], d.m_ParamValue[Row("P1.10")],
                                  d.m_ParamValue[Row("P2.20")]};

    InCompare([&](CCompareDlg *dlg) {
        dlg->m_btnDrive->click();  // returns once the drive is read
        QCOMPARE(Column(dlg, CCompareDlg::COL_CODE), codes);
        QCOMPARE(Column(dlg, CCompareDlg::COL_LIST), list);
        QCOMPARE(Column(dlg, CCompareDlg::COL_OTHER), drive);
        QCOMPARE(dlg->m_staticCount->text(), QStringLiteral("5 of %1 differ").arg(Rows(d, HasRegister).size()));

        // The "●" row has no check box; the other four are checked.
        QTreeWidgetItem *never = dlg->ItemOfRow(Row("P0.04"));
        // P0.04 is the "●" row: it differs and is listed but carries no check state at all, so
        // Check All skips it.
        QVERIFY(!(never->flags() & Qt::ItemIsUserCheckable));
        QVERIFY(!never->data(CCompareDlg::COL_CODE, Qt::CheckStateRole).isValid());
        dlg->OnCheckAll(true);
        // Check All ticks the four rows that can be changed, in list order; P0.04 is left out.
        QCOMPARE(dlg->CheckedRows(), (QVector<int>{refused, Row("P1.00"), Row("P1.10"), Row("P2.20")}));

        m_pBoxes->Answer(IDYES);
        dlg->m_btnDownload->click();  // returns once written and read back
        // P0.04 has no result since it was not sent; P0.07's write was refused; the other three
        // were read back equal to what was sent.
        QCOMPARE(Column(dlg, CCompareDlg::COL_RESULT),
                 (QStringList{"", "the drive refused the write", "verified", "verified", "verified"}));
        // Rows that failed stay checked so they can be sent again; verified rows are unchecked.
        QCOMPARE(dlg->CheckedRows(), QVector<int>{refused});
        QCOMPARE(dlg->m_staticSummary->text(), QStringLiteral("4 parameters downloaded: 3 verified, 1 failed."));
        // Two rows still differ afterwards: the "●" row never sent and the refused row.
        QCOMPARE(dlg->m_staticCount->text(), QStringLiteral("2 of %1 differ").arg(Rows(d, HasRegister).size()));
    });
    QCOMPARE(TakeBoxes(), QStringList{"Write the list values of the 4 parameters checked to the drive?"});
    // The drive holds the three values sent and kept its own for the refused row.
    int i = 0;
    for (const char *code : {"P1.00", "P1.10", "P2.20"}) {
        qint64 value = 0;
        QVERIFY(DriveValue(m_Sim, d, Row(code), &value));
        // Both sides go through DriveForm, so a list value and the drive's register compare in the
        // same form.
        QCOMPARE(CParamCompare::DriveForm(d, Row(code), qint32(value)),
                 CParamCompare::DriveForm(d, Row(code), before[i++]));
    }
    qint64 kept = 0;
    QVERIFY(DriveValue(m_Sim, d, refused, &kept));
    // The refused write left the drive at 4321, the value put into it at the start of the step.
    QCOMPARE(kept, qint64(4321));
}

void tst_CompareWithDrive::fileComparisonListsTheRowsThatDiffer()
{
    CDefinitionTables &d = Defs();
    // P1.05 shows 333 as "3.33", so its display divides by 100; the other two are unscaled.
    const int rows[] = {Row("P0.02"), Row("P1.05"), Row("P2.22")};
    const qint32 values[] = {1234, 333, -77};
    qint32 saved[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = d.m_ParamValue[rows[i]];
        d.m_ParamValue[rows[i]] = values[i];
    }
    {
        QFile f(m_strFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Writes set.txt from the list with the three values changed, then the old values are put
        // back, so the file differs from the list in those rows only.
        f.write(CParamFile::Write(d));
    }
    for (int i = 0; i < 3; ++i)
        d.m_ParamValue[rows[i]] = saved[i];

    InCompare([&](CCompareDlg *dlg) {
        // The file dialog handler from initTestCase returns set.txt, so no dialog shows.
        dlg->m_btnFile->click();
        QCOMPARE(Column(dlg, CCompareDlg::COL_CODE), (QStringList{"P0.02", "P1.05", "P2.22"}));
        QCOMPARE(Column(dlg, CCompareDlg::COL_OTHER), (QStringList{"1234", "3.33", "-77"}));
        QCOMPARE(dlg->m_staticSource->text(), QStringLiteral("List values compared with the file set.txt."));
        // A file comparison offers no download, and it shows no message box either.
        QVERIFY(!dlg->m_btnDownload->isEnabled());
    });
    QCOMPARE(TakeBoxes(), QStringList());
}

// D writes every writable row and reads them back; the drive refuses one write, and the
// one box after the download names it.
void tst_CompareWithDrive::downloadReadBackNamesTheRefusedRow()
{
    CDefinitionTables &d = Defs();
    const int refused = Row("P1.10");
    // Refuses writes to P1.10 in the simulator until the guard switches it off.
    QCOMPARE(m_Sim.Command(QStringLiteral("refuse-write %1").arg(d.m_ParamAddr[refused])), QStringLiteral("ok"));
    const auto allow = qScopeGuard([this] { m_Sim.Command(QStringLiteral("refuse-write off")); });

    CModalScript script;
    // Expected modal dialogs in the order they must appear: the selection is accepted with OK, the
    // other two are left to finish by themselves.
    script.Expect<CDownloadSelect>([](CDownloadSelect *dlg) {
        QTest::mouseClick(dlg->Ctl<QPushButton>(IDOK), Qt::LeftButton);
    });
    script.Expect<CDownloadParameter>([](CDownloadParameter *) {});
    script.Expect<CReadBackDlg>([](CReadBackDlg *) {});
    QTest::mouseClick(Wnd().Ctl<QPushButton>(IDC_BTN_DOWNLOAD), Qt::LeftButton);
    QCOMPARE(script.m_Seen, (QStringList{"CDownloadSelect", "CDownloadParameter", "CReadBackDlg"}));
    QCOMPARE(script.m_Unexpected, QStringList());

    // Every downloadable row is written, so the message counts all of them and one fewer as
    // confirmed.
    const int written = int(Rows(d, IsDownloaded).size());
    QCOMPARE(m_pBoxes->m_Shown.size(), 1);
    QCOMPARE(m_pBoxes->m_Shown[0].caption, QStringLiteral("Error"));
    QCOMPARE(TakeBoxes(), QStringList{QStringLiteral("Download not done: %1 of %2 parameters hold the values sent. "
                                                     "Not confirmed:\nP1.10 Gain switching delay: sent %3ms, the "
                                                     "drive refused the write")
                                          .arg(written - 1)
                                          .arg(written)
                                          .arg(Shown(refused, d.m_ParamValue[refused]))});
}

// Compare stays open beside the window while the motor runs: the "★" row that differs
// cannot be checked. Servo Stop in the main window (its buttons work with Compare open),
// and the row can be checked and is downloaded and verified.
void tst_CompareWithDrive::compareBesideTheWindowFollowsTheRunState()
{
    CDefinitionTables &d = Defs();
    // P0.02 carries the "★" mark, so it can only be changed while the drive is stopped.
    const int star = Row("P0.02");
    QCOMPARE(d.m_ParamText[star][PT_ATTR], MarkNoRun());
    QVERIFY(SetDriveValue(m_Sim, d, star, 1234));
    auto *speed = Wnd().Ctl<QLineEdit>(IDC_EDIT_SPEED);
    speed->setText(QStringLiteral("300"));
    // Sets the speed first, then runs forward, and waits until the engine reports the servo
    // running.
    QTest::mouseClick(Wnd().Ctl<QPushButton>(IDC_BTN_SET), Qt::LeftButton);
    QTest::mouseClick(Wnd().Ctl<QPushButton>(IDC_BTN_FORWARD), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().Engine().m_bServoRunning, 1, WAIT_MS);

    InCompare([&](CCompareDlg *dlg) {
        dlg->m_btnDrive->click();
        QTreeWidgetItem *item = dlg->ItemOfRow(star);
        QVERIFY(item);
        // While running, the differing "★" row is disabled and its tooltip gives the same reason
        // CanCheck gives.
        QVERIFY(!(item->flags() & Qt::ItemIsEnabled));
        QCOMPARE(item->toolTip(CCompareDlg::COL_CODE),
                 QStringLiteral("This parameter can be changed only while the drive is stopped."));

        // Stop is clicked in the main window while Compare stays open, showing the main window's
        // buttons still work.
        QTest::mouseClick(Wnd().Ctl<QPushButton>(IDC_BTN_STOP), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Wnd().Engine().m_bServoRunning, 0, WAIT_MS);
        // Compare must enable the row by itself once the run state changes; no button in Compare
        // is pressed.
        QTRY_VERIFY_WITH_TIMEOUT((item->flags() & Qt::ItemIsEnabled) && (item->flags() & Qt::ItemIsUserCheckable),
                                 WAIT_MS);
        item->setCheckState(CCompareDlg::COL_CODE, Qt::Checked);
        QVERIFY(dlg->CheckedRows().contains(star));
        // Clears every check, then ticks only the "★" row, so the download sends that row alone.
        dlg->OnCheckAll(false);
        item->setCheckState(CCompareDlg::COL_CODE, Qt::Checked);
        QCOMPARE(dlg->CheckedRows(), QVector<int>{star});
        m_pBoxes->Answer(IDYES);
        dlg->m_btnDownload->click();
        QCOMPARE(dlg->ItemOfRow(star)->text(CCompareDlg::COL_RESULT), QStringLiteral("verified"));
        QCOMPARE(dlg->m_staticSummary->text(), QStringLiteral("1 parameter downloaded and verified."));
    });
    QCOMPARE(TakeBoxes(), QStringList{"Write the list values of the 1 parameter checked to the drive?"});
    qint64 value = 0;
    QVERIFY(DriveValue(m_Sim, d, star, &value));
    // The drive now holds the list's value, replacing the 1234 written into it at the start of the
    // step.
    QCOMPARE(qint32(value), d.m_ParamValue[star]);
}

// Against the defaults the rows that differ are downloaded directly: the list's values of
// the rows checked, read back; the defaults' column stays as it is.
void tst_CompareWithDrive::rowsThatDifferFromTheDefaultsDownloaded()
{
    CDefinitionTables &d = Defs();
    const int a = Row("P1.01"), b = Row("P1.05");
    // Edits the list directly; RefreshValues then shows the new values in the main window before
    // Compare opens.
    d.m_ParamValue[a] = 2222;
    d.m_ParamValue[b] = 444;
    Wnd().RefreshValues(0, 0);
    InCompare([&](CCompareDlg *dlg) {
        dlg->m_btnDefaults->click();
        QVERIFY(dlg->ItemOfRow(a) && dlg->ItemOfRow(b));
        // Kept so the step can show that a download against the defaults leaves the defaults'
        // column unchanged.
        const QString defaultA = dlg->ItemOfRow(a)->text(CCompareDlg::COL_OTHER);
        // Clears all checks so only the two edited rows are sent, not every row that differs from
        // the defaults.
        dlg->OnCheckAll(false);
        dlg->ItemOfRow(a)->setCheckState(CCompareDlg::COL_CODE, Qt::Checked);
        dlg->ItemOfRow(b)->setCheckState(CCompareDlg::COL_CODE, Qt::Checked);
        QVERIFY(dlg->m_btnDownload->isEnabled());
        m_pBoxes->Answer(IDYES);
        dlg->m_btnDownload->click();
        QCOMPARE(dlg->ItemOfRow(a)->text(CCompareDlg::COL_RESULT), QStringLiteral("verified"));
        QCOMPARE(dlg->ItemOfRow(b)->text(CCompareDlg::COL_RESULT), QStringLiteral("verified"));
        QCOMPARE(dlg->ItemOfRow(a)->text(CCompareDlg::COL_OTHER), defaultA);
        QCOMPARE(dlg->m_staticSummary->text(), QStringLiteral("2 parameters downloaded and verified."));
    });
    QCOMPARE(TakeBoxes(), QStringList{"Write the list values of the 2 parameters checked to the drive?"});
    for (int r : {a, b}) {
        qint64 value = 0;
        QVERIFY(DriveValue(m_Sim, d, r, &value));
        // The drive holds the list values sent, not the defaults.
        QCOMPARE(qint32(value), d.m_ParamValue[r]);
    }
}

QTEST_MAIN(tst_CompareWithDrive)
#include "tst_CompareWithDrive.moc"
