/*
 * Exercises the Compare dialog on a simulated bench. Each test builds a Rig whose list and fake
 * drive start with the same six parameter values, changes drive registers or list values, clicks
 * the dialog's buttons, and checks the listed differences, marks, check boxes, status texts and
 * message boxes. A CModalDriver handler, queued with Expect before the click, handles each modal
 * window the click opens and ticks the bench through that window's batch. The MessageRecorder
 * records message boxes and gives them the reply set by Answer, and file dialogs receive the paths
 * queued in a FileDialogScript. Expect, Answer and the queued paths must be in place before the
 * click, because the click returns only after its modal windows have closed.
 */
#include "TransferFixture.h"
#include "core/line/CModbusCodec.h"
#include "gui/compare/CCompareDlg.h"
#include "gui/compare/CCompareReadDlg.h"
#include "core/params/CReadBackCheck.h"
#include "gui/compare/CSelectedDownloadDlg.h"
#include "core/base/ResourceIds.h"
#include "FileDialogScript.h"
#include "core/params/CParamFile.h"
#include "gui/transfer/CReadBackDlg.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

using Values = QMap<int, qint32>;

// The bench's drive and list, and the Compare window over them. The list holds a set;
// the drive holds the same values until a test changes them.
struct Rig {
    // Keeps every message box shown, in order, with its text, caption and icon; the tests read it
    // through Texts and m_Shown.
    MessageRecorder boxes;
    CTransferBench bench;
    // Runs the Expect handlers against the modal windows the dialog opens; the tests require
    // Pending and m_nUnexpected to be zero, so every queued window appeared and no other did.
    CModalDriver driver;
    // Declared last so it is destroyed first: the dialog is built over the bench's tables and
    // engine, and destroying it before them keeps it from outliving them.
    std::unique_ptr<CCompareDlg> dlg;

    // With portOpen false the port stays closed, which the file comparison and the port refusals
    // need.
    explicit Rig(bool portOpen = true)
    {
        // Rows 1 to 4, 6 and 7 are the bench's parameter rows and row 5 is a group title; -70000
        // fits only because row 3 is 32-bit.
        const Values list{{1, 1200}, {2, 300}, {3, -70000}, {4, 44}, {6, 66}, {7, 77}};
        for (auto it = list.cbegin(); it != list.cend(); ++it) {
            // List and drive get the same values, so a first comparison finds nothing until a test
            // calls SetDrive again.
            bench.defs->m_ParamValue[it.key()] = it.value();
            SetDrive(it.key(), it.value());
        }
        // One loaded set; downloadSelectedRefused sets this to 0 to get the "load file or read
        // all" refusal.
        bench.defs->m_nParamSetCount = 1;
        if (portOpen)
            bench.OpenPort();
        dlg = std::make_unique<CCompareDlg>(*bench.defs, *bench.engine);
        dlg->show();
    }

    // Writes the low 16 bits of the value into the row's register, and for a 32-bit row the high
    // word into the next register. Example: -70000 is 0xFFFEEE90, so row 3 gets 0xEE90 and 0xFFFE;
    // a 16-bit row given -250 holds 65286.
    void SetDrive(int row, qint32 value)
    {
        const int addr = bench.defs->m_ParamAddr[row];
        bench.servo.m_Regs[addr] = quint16(value & 0xFFFF);
        if (bench.defs->m_ParamText[row][PT_WIDTH] == QLatin1String("32"))
            bench.servo.m_Regs[addr + 1] = quint16(quint32(value) >> 16);
    }

    // The click opens CCompareReadDlg modally, so the handler must be queued first; it runs the
    // read batch to its end before the click returns.
    void ReadDrive()
    {
        driver.Expect<CCompareReadDlg>([this](CCompareReadDlg *d) { RunBatchTicks(bench, d); });
        dlg->m_btnDrive->click();
    }

    // Returns one column's texts for the rows that are not hidden, in tree order. The filter hides
    // rows rather than removing them, so hidden rows must be skipped here.
    QStringList Listed(int column = CCompareDlg::COL_CODE) const
    {
        QStringList out;
        for (int i = 0; i < dlg->m_listDiff->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = dlg->m_listDiff->topLevelItem(i);
            if (!item->isHidden())
                out << item->text(column);
        }
        return out;
    }

    // Maps a parameter row to its tree item; checkRulesFollowTheMarks verifies the items are found
    // before using them.
    QTreeWidgetItem *Item(int row) const { return dlg->ItemOfRow(row); }
    // The check box sits in the code column.
    void Check(int row) { Item(row)->setCheckState(CCompareDlg::COL_CODE, Qt::Checked); }
};

// The user can tick a row only when it is both user-checkable and enabled; a greyed row fails the
// second test.
bool Checkable(QTreeWidgetItem *item)
{
    return (item->flags() & Qt::ItemIsUserCheckable) && (item->flags() & Qt::ItemIsEnabled);
}

}  // namespace

// QtTest runs each private slot as a test, and each _data slot supplies the rows for the slot
// named without the suffix.
class tst_CCompareDlg : public QObject
{
    Q_OBJECT
private slots:
    void beforeAnyComparison();
    void driveComparisonLeavesTheListAlone();
    void checkRulesFollowTheMarks();
    void filterHidesRows();
    void downloadSelectedReadsEachRowBack();
    void downloadSelectedRefused_data();
    void downloadSelectedRefused();
    void cancelledReadKeepsTheComparison();
    void fileComparisonAndTakeValues();
    void unreadableFile();
    void saveDifferences();
    void readNeedsThePort();

private:
    // One temporary folder for the whole run, and the files written there are removed with it.
    // missing.txt and the no/such/folder path are never created, so opening or writing them fails.
    QTemporaryDir m_dir;
};

// Until a comparison exists, the list is empty and the count blank. Only the three buttons that
// start a comparison are enabled, not the four that act on one.
void tst_CCompareDlg::beforeAnyComparison()
{
    Rig rig;
    CCompareDlg &d = *rig.dlg;
    QCOMPARE(d.windowTitle(), QStringLiteral("Compare"));
    QVERIFY(d.isSizeGripEnabled());
    QCOMPARE(d.m_listDiff->topLevelItemCount(), 0);
    QCOMPARE(d.m_staticCount->text(), QString());
    for (QPushButton *b : {d.m_btnDownload, d.m_btnTake, d.m_btnSave, d.m_btnCheckAll})
        QVERIFY2(!b->isEnabled(), qPrintable(b->text()));
    for (QPushButton *b : {d.m_btnDrive, d.m_btnFile, d.m_btnDefaults})
        QVERIFY(b->isEnabled());
}

// Changes three drive values, reads the drive and checks that only the comparison changes. The
// list's values, the view, the engine's read-all and bulk flags and the set count stay as they
// were, and no message box appears.
void tst_CCompareDlg::driveComparisonLeavesTheListAlone()
{
    Rig rig;
    CDefinitionTables &defs = *rig.bench.defs;
    rig.SetDrive(2, 250);     // ★ row, two decimals
    rig.SetDrive(4, 45);      // ● row
    rig.SetDrive(3, -70001);  // 32-bit
    // The list values that must survive the read unchanged.
    const Values before{{1, 1200}, {2, 300}, {3, -70000}, {4, 44}, {6, 66}, {7, 77}};
    rig.ReadDrive();

    QCOMPARE(rig.driver.Pending(), 0);
    QCOMPARE(rig.driver.m_nUnexpected, 0);
    // Rows appear in row order. Row 2 has two decimals, so 300 shows as 3.00 and 250 as 2.50; row
    // 3 changed only in its low word (-70000 to -70001) and is still found.
    QCOMPARE(rig.Listed(), (QStringList{"P0.02", "P0.03", "P0.05"}));
    QCOMPARE(rig.Listed(CCompareDlg::COL_LIST), (QStringList{"3.00", "-70000", "44"}));
    QCOMPARE(rig.Listed(CCompareDlg::COL_OTHER), (QStringList{"2.50", "-70001", "45"}));
    QCOMPARE(rig.Listed(CCompareDlg::COL_MARK), (QStringList{QString::fromUtf8("★"), QString::fromUtf8("○"),
                                                               QString::fromUtf8("●")}));
    QCOMPARE(rig.dlg->m_listDiff->headerItem()->text(CCompareDlg::COL_OTHER), QStringLiteral("Drive value"));
    // Six counts the parameter rows compared; the group title in row 5 is not one.
    QCOMPARE(rig.dlg->m_staticCount->text(), QStringLiteral("3 of 6 differ"));
    QVERIFY(rig.dlg->m_staticSource->text().startsWith(QStringLiteral("List values compared with the drive (servo ID 1)")));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(defs.m_ParamValue[it.key()], it.value());
    QVERIFY(rig.bench.view.m_Refreshes.isEmpty());
    QCOMPARE(rig.bench.engine->m_bReadAll, 0);
    QCOMPARE(rig.bench.engine->m_bBulkBusy, 0);
    QCOMPARE(defs.m_nParamSetCount, 1);
    QVERIFY(rig.boxes.m_Shown.isEmpty());
}

// Rows 1, 2, 4 and 6 are made to differ. Row 2 carries "★" and row 4 "●" (per the bench's series),
// and row 4's item has no check state and no usable check box, only a tooltip.
void tst_CCompareDlg::checkRulesFollowTheMarks()
{
    Rig rig;
    for (int r : {1, 2, 4, 6})
        rig.SetDrive(r, 5);
    rig.ReadDrive();
    QTreeWidgetItem *plain = rig.Item(1), *noRun = rig.Item(2), *never = rig.Item(4);
    QVERIFY(plain && noRun && never);
    QVERIFY(Checkable(plain));
    QVERIFY(Checkable(noRun));
    QVERIFY(!Checkable(never));
    QVERIFY(!never->data(CCompareDlg::COL_CODE, Qt::CheckStateRole).isValid());
    QCOMPARE(never->toolTip(CCompareDlg::COL_CODE), QStringLiteral("This parameter is never changed."));

    // Check all ticks only the checkable rows, so row 4 is left out and Download becomes enabled.
    rig.dlg->OnCheckAll(true);
    QCOMPARE(rig.dlg->CheckedRows(), (QVector<int>{1, 2, 6}));
    QVERIFY(rig.dlg->m_btnDownload->isEnabled());

    // The drive starts: the "★" row is greyed and loses its check; it comes back when the
    // drive stops, unchecked.
    rig.bench.engine->m_bServoRunning = 1;
    // The dialog notices the running flag only while events are processed, so QTRY_VERIFY spins
    // the event loop until the row is greyed or its timeout passes.
    QTRY_VERIFY(!Checkable(noRun));
    QCOMPARE(noRun->checkState(CCompareDlg::COL_CODE), Qt::Unchecked);
    QCOMPARE(rig.dlg->CheckedRows(), (QVector<int>{1, 6}));
    QCOMPARE(noRun->toolTip(CCompareDlg::COL_CODE),
             QStringLiteral("This parameter can be changed only while the drive is stopped."));
    rig.bench.engine->m_bServoRunning = 0;
    QTRY_VERIFY(Checkable(noRun));
    // The row's check is not restored when it becomes checkable again.
    QCOMPARE(noRun->checkState(CCompareDlg::COL_CODE), Qt::Unchecked);

    // Against the defaults the rows that differ can be downloaded too, by the same rules;
    // a new comparison starts with nothing checked.
    rig.dlg->m_btnDefaults->click();
    QVERIFY(rig.dlg->m_listDiff->topLevelItemCount() > 0);
    QVERIFY(rig.dlg->CheckedRows().isEmpty());
    QVERIFY(!rig.dlg->m_btnDownload->isEnabled());
    int checkable = 0;
    for (int i = 0; i < rig.dlg->m_listDiff->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = rig.dlg->m_listDiff->topLevelItem(i);
        const int row = item->data(CCompareDlg::COL_CODE, Qt::UserRole).toInt();
        // In a defaults comparison, each listed row is checkable exactly when its attribute is not
        // the never-change mark.
        QCOMPARE(Checkable(item), rig.bench.defs->m_ParamText[row][PT_ATTR] != MarkNever());
        checkable += Checkable(item);
    }
    // Guards against the loop passing with no checkable row at all.
    QVERIFY(checkable > 0);
    rig.dlg->OnCheckAll(true);
    QVERIFY(rig.dlg->m_btnDownload->isEnabled());
}

// Rows 1, 6 and 7 differ. "decel" matches only P1.01, since the filter ignores case and looks at
// codes and names (see tst_CParamCompare::filter).
void tst_CCompareDlg::filterHidesRows()
{
    Rig rig;
    for (int r : {1, 6, 7})
        rig.SetDrive(r, 5);
    rig.ReadDrive();
    QTest::keyClicks(rig.dlg->m_editFilter, QStringLiteral("decel"));
    QCOMPARE(rig.Listed(), QStringList{"P1.01"});
    // The total still counts all three differences; the number shown is added in brackets.
    QCOMPARE(rig.dlg->m_staticCount->text(), QStringLiteral("3 of 6 differ (1 shown)"));
    // Check all acts on the rows shown only.
    rig.dlg->OnCheckAll(true);
    QCOMPARE(rig.dlg->CheckedRows(), QVector<int>{7});
    // Clearing the filter brings the hidden rows back without a new comparison.
    rig.dlg->m_editFilter->clear();
    QCOMPARE(rig.Listed(), (QStringList{"P0.01", "P1.00", "P1.01"}));
    QCOMPARE(rig.dlg->m_staticCount->text(), QStringLiteral("3 of 6 differ"));
}

// Five rows differ, but only 1, 3, 6 and 7 are checked. The fake drive refuses writes to row 6's
// register and answers writes to row 7's without storing them, so one download yields verified,
// refused, wrong-on-read-back and unchecked rows together.
void tst_CCompareDlg::downloadSelectedReadsEachRowBack()
{
    Rig rig;
    CDefinitionTables &defs = *rig.bench.defs;
    CFakeServo &servo = rig.bench.servo;
    defs.m_ParamText[1][PT_ATTR] = TextNull();  // no mark: a full download passes it over
    for (int r : {1, 3, 6, 7})
        rig.SetDrive(r, 5);
    rig.SetDrive(2, 5);
    servo.m_RefuseWrites.insert(defs.m_ParamAddr[6]);
    servo.m_IgnoreWrites.insert(defs.m_ParamAddr[7]);
    rig.ReadDrive();
    QCOMPARE(rig.Listed(), (QStringList{"P0.01", "P0.02", "P0.03", "P1.00", "P1.01"}));
    for (int r : {1, 3, 6, 7})
        rig.Check(r);

    // Skips the frames already written by the read when the frames are sorted out below.
    const int framesBefore = int(rig.bench.link.m_Written.size());
    // The reply to the confirmation box asked before downloading.
    rig.boxes.Answer(IDYES);
    int progressMax = -1;
    // Two modal windows open in turn, the download progress and then the read-back; the progress
    // maximum is the number of checked rows, 4.
    rig.driver.Expect<CSelectedDownloadDlg>([&](CSelectedDownloadDlg *d) {
        progressMax = d->Progress()->maximum();
        RunBatchTicks(rig.bench, d);
    });
    rig.driver.Expect<CReadBackDlg>([&](CReadBackDlg *d) { RunBatchTicks(rig.bench, d); });
    rig.dlg->m_btnDownload->click();
    QCOMPARE(rig.driver.Pending(), 0);
    QCOMPARE(rig.driver.m_nUnexpected, 0);
    QCOMPARE(progressMax, 4);
    QCOMPARE(rig.boxes.Texts(), QStringList{"Write the list values of the 4 parameters checked to the drive?"});
    QCOMPARE(rig.boxes.m_Shown[0].caption, QStringLiteral("Download Selected"));

    // Only the checked rows were written, and only those the drive took were read back.
    QStringList writes, reads;
    // Each frame is read as Modbus: byte 1 is the function code, and bytes 2 and 3 are the
    // register address, high byte first. Row 7's address 0x0101 becomes "101". A read-holding
    // frame counts as a read-back and any other as a write.
    for (int i = framesBefore; i < rig.bench.link.m_Written.size(); ++i) {
        const QByteArray f = rig.bench.link.m_Written[i];
        const QString addr = QString::number(quint8(f[2]) * 256 + quint8(f[3]), 16);
        (quint8(f[1]) == FN_READ_HOLDING ? reads : writes) << addr;
    }
    // Sorted as text, so "3" comes after "101".
    writes.sort();
    reads.sort();
    QCOMPARE(writes, (QStringList{"1", "100", "101", "3"}));
    // Row 6's refused write is not read back; row 7's ignored write is, because the drive answered
    // it.
    QCOMPARE(reads, (QStringList{"1", "101", "3"}));
    QCOMPARE(servo.m_Regs.value(0x0001), quint16(1200));
    // Both words of the 32-bit row were written, and recombining them gives back -70000.
    QCOMPARE(qint32(servo.m_Regs.value(0x0003) | servo.m_Regs.value(0x0004) << 16), -70000);

    // Results for the five listed rows in order; row 2 was not checked and has none.
    QCOMPARE(rig.Listed(CCompareDlg::COL_RESULT),
             (QStringList{"verified", "", "verified", "the drive refused the write", "the drive holds 0.5"}));
    // Green marks a verified row, red a failed one.
    QCOMPARE(rig.Item(1)->foreground(CCompareDlg::COL_RESULT).color(), QColor(0, 128, 0));
    QCOMPARE(rig.Item(6)->foreground(CCompareDlg::COL_RESULT).color(), QColor(200, 0, 0));
    // The drive column takes the read-back values. Rows 1 and 3 now show the list's 1200 and
    // -70000, and row 7 shows the 5 it still holds as 0.5. Row 6 was not read back and keeps its
    // earlier 0.5, and row 2 keeps its 0.05.
    QCOMPARE(rig.Listed(CCompareDlg::COL_OTHER), (QStringList{"1200", "0.05", "-70000", "0.5", "0.5"}));
    // Failed rows stay checked for another try.
    QCOMPARE(rig.dlg->CheckedRows(), (QVector<int>{6, 7}));
    QCOMPARE(rig.dlg->m_staticSummary->text(), QStringLiteral("4 parameters downloaded: 2 verified, 2 failed."));
    // Rows 1 and 3 stay listed but no longer differ, so the count drops from 5 to 3.
    QCOMPARE(rig.dlg->m_staticCount->text(), QStringLiteral("3 of 6 differ"));
    QCOMPARE(rig.bench.engine->m_bBulkBusy, 0);
    // A download leaves the list's values alone, also for the refused row.
    QCOMPARE(defs.m_ParamValue[6], 66);
}

// Each case breaks one condition of Download Selected after a successful read; the checked row is
// row 2, the "★" row.
void tst_CCompareDlg::downloadSelectedRefused_data()
{
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("sets");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("port closed since the read") << false << false << 1 << "Please open port and connect the servo!";
    QTest::newRow("drive started, ★ row checked") << true << true << 1 << "Please stop the servo!";
    QTest::newRow("no parameter set in the list") << true << false << 0 << "Please load file or read all parameter!";
}

// The read needs the open port, so the port, running flag and set count change only between the
// read and the click. The refusal must come before any frame is written or the engine's download
// flag is set.
void tst_CCompareDlg::downloadSelectedRefused()
{
    QFETCH(bool, portOpen);
    QFETCH(bool, running);
    QFETCH(int, sets);
    QFETCH(QString, refusal);
    Rig rig;
    rig.SetDrive(2, 5);
    rig.ReadDrive();
    rig.Check(2);
    rig.bench.engine->m_bPortOpen = portOpen;
    rig.bench.engine->m_bServoRunning = running;
    rig.bench.defs->m_nParamSetCount = sets;
    const int frames = int(rig.bench.link.m_Written.size());
    rig.dlg->m_btnDownload->click();
    QCOMPARE(rig.boxes.Texts(), QStringList{refusal});
    QCOMPARE(rig.boxes.m_Shown[0].caption, QStringLiteral("Error"));
    QCOMPARE(rig.boxes.m_Shown[0].icon, int(MB_ICONERROR));
    QCOMPARE(rig.driver.m_nUnexpected, 0);
    QCOMPARE(rig.bench.engine->m_bDownloadAll, 0);
    QCOMPARE(int(rig.bench.link.m_Written.size()), frames);
}

// A finished read lists P1.00. A second read, made after row 7 is changed, is stopped after three
// bench ticks. The earlier comparison stays on screen, so P1.01 does not appear, and the engine is
// left with an empty queue and no view refresh.
void tst_CCompareDlg::cancelledReadKeepsTheComparison()
{
    Rig rig;
    rig.SetDrive(6, 5);
    rig.ReadDrive();
    QCOMPARE(rig.Listed(), QStringList{"P1.00"});
    rig.SetDrive(7, 5);
    rig.driver.Expect<CCompareReadDlg>([&](CCompareReadDlg *d) {
        for (int i = 0; i < 3; ++i)
            rig.bench.Tick();
        d->Ctl<QPushButton>(IDOK)->click();  // labelled Cancel
    });
    rig.dlg->m_btnDrive->click();
    QCOMPARE(rig.driver.m_nUnexpected, 0);
    QCOMPARE(rig.Listed(), QStringList{"P1.00"});
    QCOMPARE(rig.dlg->m_staticSummary->text(),
             QStringLiteral("Reading the drive was stopped; the comparison is as it was."));
    QCOMPARE(rig.bench.engine->m_bReadAll, 0);
    QVERIFY(rig.bench.engine->IsQueueEmpty());
    QVERIFY(rig.bench.view.m_Refreshes.isEmpty());
}

// The file comparison needs no open port. The list is changed at rows 2 and 7, written to a file
// with CParamFile and then put back, so the file differs from the list in those two rows. The set
// count is cleared so the test can see Take set it.
void tst_CCompareDlg::fileComparisonAndTakeValues()
{
    Rig rig(false);
    CDefinitionTables &defs = *rig.bench.defs;
    // The file holds the list's set with two values changed.
    defs.m_ParamValue[2] = 65486;  // -0.50
    defs.m_ParamValue[7] = 12;
    const QString path = m_dir.filePath(QStringLiteral("set.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(CParamFile::Write(defs));
    }
    defs.m_ParamValue[2] = 300;
    defs.m_ParamValue[7] = 77;
    defs.m_nParamSetCount = 0;
    FileDialogScript files;
    files.m_Paths << path;
    rig.dlg->m_btnFile->click();
    QCOMPARE(files.m_Requests.size(), 1);
    // The filter text handed to the file dialog.
    QCOMPARE(files.m_Requests[0].strFilter, QStringLiteral("txt file(*.txt)"));
    QCOMPARE(rig.Listed(), (QStringList{"P0.02", "P1.01"}));
    // Row 2's 65486 is -50, shown with two decimals, and row 7's 12 is shown with one decimal as
    // 1.2.
    QCOMPARE(rig.Listed(CCompareDlg::COL_OTHER), (QStringList{"-0.50", "1.2"}));
    QCOMPARE(rig.dlg->m_listDiff->headerItem()->text(CCompareDlg::COL_OTHER), QStringLiteral("File value"));
    QCOMPARE(rig.dlg->m_staticCount->text(), QStringLiteral("2 of 6 differ"));
    QVERIFY(!rig.dlg->m_btnDownload->isEnabled());

    // NO leaves the list; YES takes the file's values.
    rig.boxes.Answer(IDNO);
    // A NO answer leaves the list unchanged; the same question is asked again for the YES click.
    rig.dlg->m_btnTake->click();
    QCOMPARE(defs.m_ParamValue[7], 77);
    rig.boxes.Answer(IDYES);
    rig.dlg->m_btnTake->click();
    QCOMPARE(rig.boxes.Texts(), (QStringList{"Put the file's values of the 2 parameters that differ into the list?",
                                             "Put the file's values of the 2 parameters that differ into the list?"}));
    // Taking copies the file's raw values into the list, marks one set as loaded and asks the view
    // for one refresh.
    QCOMPARE(defs.m_ParamValue[2], 65486);
    QCOMPARE(defs.m_ParamValue[7], 12);
    QCOMPARE(defs.m_nParamSetCount, 1);
    QCOMPARE(rig.bench.view.m_Refreshes, (QList<QPair<int, int>>{{0, 0}}));
    // After taking, no row differs, so nothing is listed and Take is disabled.
    QCOMPARE(rig.Listed(), QStringList());
    QCOMPARE(rig.dlg->m_staticCount->text(), QStringLiteral("0 of 6 differ"));
    QCOMPARE(rig.dlg->m_staticSummary->text(),
             QStringLiteral("The list took the values of 2 parameters from the file set.txt; S saves them."));
    QVERIFY(!rig.dlg->m_btnTake->isEnabled());
}

// Starts from a defaults comparison, then tries a file without a header and a path that does not
// exist. Each attempt shows the invalid-file error, and the defaults comparison and its rows stay
// as they were.
void tst_CCompareDlg::unreadableFile()
{
    Rig rig;
    rig.dlg->m_btnDefaults->click();
    const int listed = rig.dlg->m_listDiff->topLevelItemCount();
    const QString path = m_dir.filePath(QStringLiteral("junk.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("no header here\r\n");
    }
    FileDialogScript files;
    files.m_Paths << path << m_dir.filePath(QStringLiteral("missing.txt"));
    rig.dlg->m_btnFile->click();
    rig.dlg->m_btnFile->click();
    QCOMPARE(rig.boxes.Texts(), QStringList(2, CParamFile::TextInvalidFile()));
    QCOMPARE(rig.boxes.m_Shown[0].caption, QStringLiteral("Error"));
    QCOMPARE(rig.dlg->Comparison().Source(), CMP_DEFAULTS);
    QCOMPARE(rig.dlg->m_listDiff->topLevelItemCount(), listed);
}

// Against all-zero defaults, all six rows differ. The first Save asks once for a save path with a
// proposed name, writes the file and shows no box; the second gets a path in a folder that does
// not exist and reports it.
void tst_CCompareDlg::saveDifferences()
{
    Rig rig;
    rig.dlg->m_btnDefaults->click();  // the bench's defaults are all 0
    QVERIFY(rig.dlg->m_btnSave->isEnabled());
    const QString path = m_dir.filePath(QStringLiteral("diff.txt"));
    FileDialogScript files;
    files.m_Paths << path << m_dir.filePath(QStringLiteral("no/such/folder/diff.txt"));
    rig.dlg->m_btnSave->click();
    QCOMPARE(files.m_Requests.size(), 1);
    QVERIFY(files.m_Requests[0].bSave);
    QVERIFY(files.m_Requests[0].strProposedName.startsWith(QStringLiteral("KL850_Differences_")));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The first three bytes are the UTF-8 byte order mark, and lines end with CRLF.
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"));
    QVERIFY(lines.contains(QStringLiteral("Code\tName\tList value\tDefault value\tUnit")));
    // Row 1 has no unit, so the line ends with an empty column after the last tab.
    QVERIFY(lines.contains(QStringLiteral("P0.01\tSpeed limit\t1200\t0\t")));
    QVERIFY(lines.contains(QStringLiteral("Result\t6 of 6 differ")));
    QVERIFY(rig.boxes.m_Shown.isEmpty());

    rig.dlg->m_btnSave->click();
    QCOMPARE(rig.boxes.Texts().size(), 1);
    QVERIFY2(rig.boxes.Texts()[0].startsWith(QStringLiteral("The file \"")), qPrintable(rig.boxes.Texts()[0]));
    QVERIFY(rig.boxes.Texts()[0].endsWith(QStringLiteral("\" could not be written.")));
}

// With the port closed, the Drive button warns, starts no read and leaves the dialog with no
// comparison.
void tst_CCompareDlg::readNeedsThePort()
{
    Rig rig(false);
    rig.dlg->m_btnDrive->click();
    QCOMPARE(rig.boxes.Texts(), QStringList{"Please open port and connect the servo!"});
    QCOMPARE(rig.boxes.m_Shown[0].caption, QStringLiteral("Warning"));
    QCOMPARE(rig.bench.engine->m_bReadAll, 0);
    QCOMPARE(rig.dlg->Comparison().Source(), CMP_NONE);
}

QTEST_MAIN(tst_CCompareDlg)
#include "tst_CCompareDlg.moc"
