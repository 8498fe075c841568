/*
 * Tests CTransferActions, the commands that save and load a parameter file, download the whole set
 * to the drive and read every parameter from it, each on a CTransferBench with a simulated servo
 * and link. FileDialogScript answers file dialogs from queued paths and records each request;
 * MessageRecorder records message boxes; CModalDriver runs a scripted lambda inside each modal
 * dialog in the order Expect was called, counting any it did not expect. A download goes through a
 * confirmation, then a progress dialog while the engine writes the writable rows, then a read-back
 * dialog whose verdict is the one box shown. m_nParamSetCount counts sets taken in by reading or
 * loading; saving and downloading each refuse to start at zero.
 */
#include "TransferFixture.h"
#include "core/base/ResourceIds.h"
#include "gui/transfer/CDownloadParameter.h"
#include "gui/transfer/CDownloadSelect.h"
#include "FileDialogScript.h"
#include "core/params/CParamFile.h"
#include "gui/transfer/CReadBackDlg.h"
#include "gui/transfer/CTransferActions.h"
#include "gui/transfer/CUpateParameterDlg.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Writes the bytes, failing the test if the file cannot be opened or takes fewer bytes.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Sets rows from 0 in order; rows past the list keep their values.
void SetValues(CDefinitionTables &d, std::initializer_list<int> values)
{
    int r = 0;
    for (int v : values)
        d.m_ParamValue[r++] = v;
}

using Refreshes = QList<QPair<int, int>>;

// The verdict after a download whose five written rows all read back as sent.
const QString DONE_FIVE = QStringLiteral("Download done: all 5 parameters written hold the values sent.");

}  // namespace

class tst_CTransferActions : public QObject
{
    Q_OBJECT
private slots:
    void saveNeedsParameterSet();
    void saveThenLoadRoundTrip();
    void saveFailureLeavesNoFile();
    void loadRefused_data();
    void loadRefused();
    void loadOffersDownload_data();
    void loadOffersDownload();
    void downloadPreconditions_data();
    void downloadPreconditions();
    void downloadWritesWritableRows();
    void downloadConfirmationByEnter_data();
    void downloadConfirmationByEnter();
    void downloadCancelled();
    void downloadReadBackNamesTheRowsThatFailed();
    void readAllPortClosed();
    void readAll();
    void readAllCancelled();

private:
    // One folder for the whole test object; each test uses its own file name in it.
    QTemporaryDir m_dir;
};

void tst_CTransferActions::saveNeedsParameterSet()
{
    MessageRecorder boxes;
    FileDialogScript files;
    CTransferBench bench;
    const QString path = m_dir.filePath("nothing.txt");
    // A path is queued, yet the warning must come before any file dialog is asked for.
    files.m_Paths << path;

    CTransferActions(*bench.defs, *bench.engine, nullptr).OnSaveFile();

    QCOMPARE(boxes.m_Shown.size(), 1);
    QCOMPARE(boxes.m_Shown[0].text, QString("Please read the all parameter!"));
    QCOMPARE(boxes.m_Shown[0].caption, QString("Warning"));
    QCOMPARE(boxes.m_Shown[0].icon, int(MB_ICONWARNING));
    QVERIFY(files.m_Requests.isEmpty());
    QVERIFY(!QFile::exists(path));
}

void tst_CTransferActions::saveThenLoadRoundTrip()
{
    MessageRecorder boxes;
    FileDialogScript files;
    CTransferBench bench;
    CDefinitionTables &d = *bench.defs;
    // Negative values and values at the edges of their widths must come back unchanged.
    SetValues(d, {0, 3000, -50, -99999, 65535, 0, 12, 34});
    d.m_nParamSetCount = 1;
    const QString path = m_dir.filePath("roundtrip.txt");
    WriteFile(path, QByteArray(5000, 'x'));  // an older, longer file is replaced whole
    // Queued twice: once for the save, once for the load.
    files.m_Paths << path << path;

    CTransferActions actions(d, *bench.engine, nullptr);
    actions.OnSaveFile();

    QCOMPARE(files.m_Requests.size(), 1);
    const VqFileRequest save = files.m_Requests[0];
    QVERIFY(save.bSave);
    QCOMPARE(save.strTitle, QString("KL850_Parameter"));
    QVERIFY2(QRegularExpression("^KL850_Parameter_\\d{8}\\.txt$").match(save.strProposedName).hasMatch(),
             qPrintable(save.strProposedName));
    QCOMPARE(save.strFilter, QString("txt file(*.txt)"));
    QCOMPARE(save.strDefaultSuffix, QString("txt"));

    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    saved.close();
    QVERIFY(bytes.startsWith("#" + d.m_strSeriesCaption.toLocal8Bit() + ".\r\n"));
    // Each row line is 35 bytes, P, three 10-wide fields joined by two colons, then \r\n, for all
    // eight rows; an exact size also shows that the 5000 bytes of the old file left nothing
    // behind.
    QCOMPARE(bytes.size(), d.m_strSeriesCaption.toLocal8Bit().size() + 3 + 72 + 28 + 8 * 35);
    // Row 3's -99999 is written as 4294867297, its unsigned 32-bit form, 4294967296 - 99999; the
    // middle field matches the row's register address, 3.
    QVERIFY(bytes.contains("P         3:         3:4294867297\r\n"));
    // Row 7 sits at register 0x0101, written as 257.
    QVERIFY(bytes.endsWith("P         7:       257:        34\r\n"));
    // Saving does not count as a new set.
    QCOMPARE(d.m_nParamSetCount, 1);

    // Load into a cleared table: with the port closed no download is offered.
    SetValues(d, {9, 9, 9, 9, 9, 9, 9, 9});
    actions.OnLoadFile();
    QCOMPARE(files.m_Requests.size(), 2);
    QVERIFY(!files.m_Requests[1].bSave);
    QCOMPARE(files.m_Requests[1].strFilter, QString("txt file(*.txt)"));
    const int expected[] = {0, 3000, -50, -99999, 65535, 0, 12, 34};
    for (int r = 0; r < 8; ++r)
        QCOMPARE(d.m_ParamValue[r], expected[r]);
    // Loading counts one more set, 1 to 2.
    QCOMPARE(d.m_nParamSetCount, 2);
    QCOMPARE(bench.view.m_Refreshes, (Refreshes{{0, 0}}));
    QVERIFY(boxes.m_Shown.isEmpty());
}

void tst_CTransferActions::saveFailureLeavesNoFile()
{
    MessageRecorder boxes;
    FileDialogScript files;
    CTransferBench bench;
    bench.defs->m_nParamSetCount = 1;
    // The folder does not exist, so the write fails.
    const QString path = m_dir.filePath("missing-folder/params.txt");
    files.m_Paths << path;

    CTransferActions(*bench.defs, *bench.engine, nullptr).OnSaveFile();

    QCOMPARE(boxes.m_Shown.size(), 1);
    QCOMPARE(boxes.m_Shown[0].caption, QString("Error"));
    QCOMPARE(boxes.m_Shown[0].icon, int(MB_ICONERROR));
    QVERIFY(boxes.m_Shown[0].text.contains("could not be written"));
    QVERIFY(boxes.m_Shown[0].text.contains("params.txt"));
    // A failed save leaves no partial file behind.
    QVERIFY(!QFile::exists(path));
}

void tst_CTransferActions::loadRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");  // empty: refused without a message

    // A valid header for series code 9 plus one row line, the base every row below edits.
    const QByteArray good = CParamFile::BuildFileHeader(QString::fromUtf8("Servo Type\xEF\xBC\x9AKL850 Series Servo"), 9)
                                .toLocal8Bit()
                            + "P         1:         1:      2222\r\n";
    const QString invalid = "The file is invaild! Please select the corrent file.";
    // Only a lowercase .txt ending is taken; other names are refused with no box.
    QTest::newRow("capital TXT") << "upper.TXT" << good << QString();
    QTest::newRow("no extension") << "plain" << good << QString();
    QTest::newRow("other extension after .txt") << "param.txt.bak" << good << QString();
    QTest::newRow("file missing") << "" << QByteArray() << invalid;
    // Padded to 31745 bytes, one past the largest size accepted.
    QTest::newRow("one byte too long") << "long.txt" << good + QByteArray(31745 - good.size(), ' ') << invalid;
    // Too long gives the box even with .TXT, which alone is refused silently, so the size check is
    // not skipped for a wrong ending.
    QTest::newRow("too long and capital TXT") << "long.TXT" << good + QByteArray(31745 - good.size(), ' ')
                                              << invalid;
    // Cuts everything before the line starting #This, leaving too short a header.
    QTest::newRow("two header lines") << "short.txt" << good.mid(good.indexOf("#This")) << invalid;
    // Only the series code differs, 9 against 3, and a mismatch gets its own message.
    QTest::newRow("another series") << "other.txt" << QByteArray(good).replace("code: 9", "code: 3")
                                    << QString("The file does not match the current servo series");
    // A file is taken whole or not at all, and the box names its first wrong line.
    QTest::newRow("one row of eight") << "part.txt" << good
                                      << invalid + "\nLine 5: the file ends without row 0 and 6 more rows.";
    QByteArray whole = good.left(good.indexOf("P "));
    for (int r = 0; r < 8; ++r)
        whole += "P" + QByteArray::number(r).rightJustified(10) + ":         0:" + QByteArray::number(r).rightJustified(10)
                 + "\r\n";
    QTest::newRow("letters in a value") << "letters.txt" << QByteArray(whole).replace(":         6\r\n", ":       6ab\r\n")
                                        << invalid + "\nLine 10: the value \"       6ab\" is not a number.";
    QTest::newRow("a row twice") << "twice.txt" << QByteArray(whole).replace("P         7:", "P         2:")
                                 << invalid + "\nLine 11: row 2 (P0.02) is given twice, first on line 6.";
}

void tst_CTransferActions::loadRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    MessageRecorder boxes;
    FileDialogScript files;
    CTransferBench bench;
    bench.OpenPort();
    // Every row holds 5, so any change a refused load made would show.
    SetValues(*bench.defs, {5, 5, 5, 5, 5, 5, 5, 5});
    const QString path = m_dir.filePath(name.isEmpty() ? QString("does-not-exist.txt") : name);
    // An empty name leaves the file missing.
    if (!name.isEmpty())
        WriteFile(path, bytes);
    files.m_Paths << path;

    CModalDriver driver;
    CTransferActions(*bench.defs, *bench.engine, nullptr).OnLoadFile();

    QCOMPARE(driver.m_nUnexpected, 0);
    if (message.isEmpty()) {
        QVERIFY(boxes.m_Shown.isEmpty());
    } else {
        QCOMPARE(boxes.m_Shown.size(), 1);
        QCOMPARE(boxes.m_Shown[0].text, message);
        QCOMPARE(boxes.m_Shown[0].caption, QString("Error"));
        QCOMPARE(boxes.m_Shown[0].icon, int(MB_ICONERROR));
    }
    // A refused load changes no value, counts no set and redraws nothing.
    for (int r = 0; r < 8; ++r)
        QCOMPARE(bench.defs->m_ParamValue[r], 5);
    QCOMPARE(bench.defs->m_nParamSetCount, 0);
    QVERIFY(bench.view.m_Refreshes.isEmpty());
}

void tst_CTransferActions::loadOffersDownload_data()
{
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("yes");
    QTest::newRow("port open, stopped, YES") << true << false << true << true;
    QTest::newRow("port open, stopped, NO") << true << false << true << false;
    QTest::newRow("port open, running") << true << true << false << false;
    // Download is offered only with the port open and the drive stopped.
    QTest::newRow("port closed") << false << false << false << false;
}

void tst_CTransferActions::loadOffersDownload()
{
    QFETCH(bool, portOpen);
    QFETCH(bool, running);
    QFETCH(bool, offered);
    QFETCH(bool, yes);

    MessageRecorder boxes;
    FileDialogScript files;
    CTransferBench bench;
    if (portOpen)
        bench.OpenPort();
    bench.engine->m_bServoRunning = running;
    const QString path = m_dir.filePath("offer.txt");
    // The file holds 1500 in row 1; the table is then cleared so the load's effect shows.
    SetValues(*bench.defs, {0, 1500, 0, 0, 0, 0, 0, 0});
    WriteFile(path, CParamFile::Write(*bench.defs));
    SetValues(*bench.defs, {0, 0, 0, 0, 0, 0, 0, 0});
    files.m_Paths << path;

    CModalDriver driver;
    bool progressShown = false;
    if (offered) {
        // The confirmation comes first, answered YES or NO.
        driver.Expect<CDownloadSelect>([&](CDownloadSelect *dlg) {
            QCOMPARE(dlg->windowTitle(), QString("DownLoad Select"));
            dlg->Ctl<QPushButton>(yes ? IDOK : IDCANCEL)->click();
        });
        if (yes) {
            driver.Expect<CDownloadParameter>([&](CDownloadParameter *dlg) {
                progressShown = true;
                // RunBatchTicks runs the write batch while the progress dialog is open.
                RunBatchTicks(bench, dlg);
            });
            // The written rows are read back in their own dialog.
            driver.Expect<CReadBackDlg>([&](CReadBackDlg *dlg) { RunBatchTicks(bench, dlg); });
        }
    }
    CTransferActions(*bench.defs, *bench.engine, nullptr).OnLoadFile();

    QCOMPARE(driver.Pending(), 0);
    QCOMPARE(driver.m_nUnexpected, 0);
    // The file is loaded whatever the answer; only YES writes it to the drive.
    QCOMPARE(bench.defs->m_ParamValue[1], 1500);
    QCOMPARE(bench.defs->m_nParamSetCount, 1);
    QCOMPARE(progressShown, yes);
    QCOMPARE(bench.servo.m_Regs.value(0x0001), quint16(yes ? 1500 : 0));
    QCOMPARE(bench.servo.m_nWrites > 0, yes);
    // The download flag ends cleared in every case.
    QCOMPARE(bench.engine->m_bDownloadAll, 0);
    QCOMPARE(boxes.Texts(), yes ? QStringList{DONE_FIVE} : QStringList());
}

void tst_CTransferActions::downloadPreconditions_data()
{
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("sets");
    QTest::addColumn<QString>("message");
    // Port and run state both fail here, yet only the port message appears.
    QTest::newRow("port closed comes first") << false << true << 0 << "Please open port and connect the servo!";
    QTest::newRow("running") << true << true << 0 << "Please stop the servo!";
    QTest::newRow("no parameter set") << true << false << 0 << "Please load file or read all parameter!";
}

void tst_CTransferActions::downloadPreconditions()
{
    QFETCH(bool, portOpen);
    QFETCH(bool, running);
    QFETCH(int, sets);
    QFETCH(QString, message);

    MessageRecorder boxes;
    CTransferBench bench;
    if (portOpen)
        bench.OpenPort();
    bench.engine->m_bServoRunning = running;
    bench.defs->m_nParamSetCount = sets;

    CModalDriver driver;
    CTransferActions(*bench.defs, *bench.engine, nullptr).OnDownload();

    QCOMPARE(driver.m_nUnexpected, 0);
    QCOMPARE(boxes.m_Shown.size(), 1);
    QCOMPARE(boxes.m_Shown[0].text, message);
    QCOMPARE(boxes.m_Shown[0].caption, QString("Error"));
    QCOMPARE(boxes.m_Shown[0].icon, int(MB_ICONERROR));
    // A refused download sets neither flag.
    QCOMPARE(bench.engine->m_bDownloadAll, 0);
    QCOMPARE(bench.engine->m_bBulkBusy, 0);
}

void tst_CTransferActions::downloadConfirmationByEnter_data()
{
    QTest::addColumn<int>("focus");  // the button with the focus when Enter is pressed
    QTest::addColumn<bool>("downloads");
    QTest::newRow("Enter on NO writes nothing") << int(IDCANCEL) << false;
    QTest::newRow("Enter on YES downloads") << int(IDOK) << true;
}

// Enter presses the button with the focus: only a user who aimed at YES writes the set.
void tst_CTransferActions::downloadConfirmationByEnter()
{
    QFETCH(int, focus);
    QFETCH(bool, downloads);
    MessageRecorder boxes;
    CTransferBench bench;
    bench.OpenPort();
    bench.defs->m_nParamSetCount = 1;
    // Eight rows, five of them writable.
    SetValues(*bench.defs, {11, 1200, -50, -70000, 44, 55, 66, 77});

    CModalDriver driver;
    bool progressShown = false;
    driver.Expect<CDownloadSelect>([&](CDownloadSelect *dlg) {
        auto *button = dlg->Ctl<QPushButton>(focus);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        // Enter closes the confirmation whichever button has the focus.
        QVERIFY(!dlg->isVisible());
    });
    if (downloads) {
        driver.Expect<CDownloadParameter>([&](CDownloadParameter *dlg) {
            progressShown = true;
            RunBatchTicks(bench, dlg);
        });
        driver.Expect<CReadBackDlg>([&](CReadBackDlg *dlg) { RunBatchTicks(bench, dlg); });
    }
    CTransferActions(*bench.defs, *bench.engine, nullptr).OnDownload();
    // Extra ticks show that NO starts nothing late.
    for (int i = 0; i < 10; ++i)
        bench.Tick();

    QCOMPARE(driver.Pending(), 0);
    QCOMPARE(driver.m_nUnexpected, 0);
    QCOMPARE(progressShown, downloads);
    // Five writable rows make five writes; NO makes none.
    QCOMPARE(bench.servo.m_nWrites, downloads ? 5 : 0);
    QCOMPARE(bench.engine->m_bDownloadAll, 0);
    // Only the read-back's verdict is shown, and only after a download.
    QCOMPARE(boxes.Texts(), downloads ? QStringList{DONE_FIVE} : QStringList());
}

void tst_CTransferActions::downloadWritesWritableRows()
{
    MessageRecorder boxes;
    CTransferBench bench;
    bench.OpenPort();
    // ID 3, so every frame sent can be checked for it.
    bench.engine->m_nServoId = 3;
    bench.defs->m_nParamSetCount = 1;
    SetValues(*bench.defs, {11, 1200, -50, -70000, 44, 55, 66, 77});

    CModalDriver driver;
    int progress = -1;
    bool busyWhileOpen = false;
    driver.Expect<CDownloadSelect>([](CDownloadSelect *dlg) { dlg->Ctl<QPushButton>(IDOK)->click(); });
    driver.Expect<CDownloadParameter>([&](CDownloadParameter *dlg) {
        // The progress range covers all eight rows, though only five are written.
        QCOMPARE(dlg->Progress()->maximum(), 8);
        // m_Enabled.value defaults to true here, so only an explicit disable of the open-port
        // button counts as busy.
        busyWhileOpen = bench.engine->m_bBulkBusy && !bench.view.m_Enabled.value(IDC_BTN_OPENPORT, true);
        RunBatchTicks(bench, dlg);
        progress = dlg->Progress()->value();
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
    });
    // The rows written are read back, into the shadow table.
    int readBackMax = -1;
    driver.Expect<CReadBackDlg>([&](CReadBackDlg *dlg) {
        QCOMPARE(dlg->windowTitle(), QString("Check Download"));
        readBackMax = dlg->Progress()->maximum();
        RunBatchTicks(bench, dlg);
    });
    CTransferActions(*bench.defs, *bench.engine, nullptr).OnDownload();

    QCOMPARE(driver.Pending(), 0);
    QCOMPARE(driver.m_nUnexpected, 0);
    QVERIFY(busyWhileOpen);
    // The read-back covers just the five rows written, one read each.
    QCOMPARE(readBackMax, 5);
    QCOMPARE(bench.servo.m_nReads, 5);
    // Rows 1, 2, 3, 6, 7: not the title row, the "●" row or the group title.
    QCOMPARE(bench.servo.m_nWrites, 5);
    QCOMPARE(progress, 5);
    // A 16-bit row fills one register, -50 as its 16-bit pattern; row 3's -70000 spans 0x0003 and
    // 0x0004, low word first.
    QCOMPARE(bench.servo.m_Regs.value(0x0001), quint16(1200));
    QCOMPARE(qint16(bench.servo.m_Regs.value(0x0002)), qint16(-50));
    QCOMPARE(qint32(bench.servo.m_Regs.value(0x0003) | (bench.servo.m_Regs.value(0x0004) << 16)), -70000);
    // Row 4's register, 0x0005, gets no write.
    QVERIFY(!bench.servo.m_Regs.contains(0x0005));
    QCOMPARE(bench.servo.m_Regs.value(0x0100), quint16(66));
    QCOMPARE(bench.servo.m_Regs.value(0x0101), quint16(77));
    for (const QByteArray &frame : bench.link.m_Written)
        QCOMPARE(quint8(frame.at(0)), quint8(3));
    QCOMPARE(bench.engine->m_bDownloadAll, 0);
    QCOMPARE(bench.engine->m_bBulkBusy, 0);
    // Both buttons are enabled again after the batch.
    QCOMPARE(bench.view.m_Enabled.value(IDC_BTN_OPENPORT), true);
    QCOMPARE(bench.view.m_Enabled.value(IDC_BTN_CONFIG), true);
    QCOMPARE(bench.defs->m_nParamSetCount, 1);
    QCOMPARE(boxes.Texts(), QStringList{DONE_FIVE});
    QCOMPARE(boxes.m_Shown[0].caption, QString("Download Parameter"));
    QCOMPARE(boxes.m_Shown[0].icon, int(MB_ICONINFORMATION));
    // No list redraw after a full download.
    QVERIFY(bench.view.m_Refreshes.isEmpty());
}

// A write the drive refuses, and one it answers but does not keep: the box names both,
// and the refused row is not read back.
void tst_CTransferActions::downloadReadBackNamesTheRowsThatFailed()
{
    MessageRecorder boxes;
    CTransferBench bench;
    bench.OpenPort();
    bench.defs->m_nParamSetCount = 1;
    SetValues(*bench.defs, {11, 1200, -50, -70000, 44, 55, 66, 77});
    // Writes to 0x0100, row 6, are refused; writes to 0x0101, row 7, are answered but not kept, so
    // the register stays 75.
    bench.servo.m_RefuseWrites.insert(0x0100);
    bench.servo.m_IgnoreWrites.insert(0x0101);
    bench.servo.m_Regs[0x0101] = 75;

    CModalDriver driver;
    driver.Expect<CDownloadSelect>([](CDownloadSelect *dlg) { dlg->Ctl<QPushButton>(IDOK)->click(); });
    driver.Expect<CDownloadParameter>([&](CDownloadParameter *dlg) { RunBatchTicks(bench, dlg); });
    driver.Expect<CReadBackDlg>([&](CReadBackDlg *dlg) {
        // Four reads: the refused row is left out.
        QCOMPARE(dlg->Progress()->maximum(), 4);
        RunBatchTicks(bench, dlg);
    });
    CTransferActions(*bench.defs, *bench.engine, nullptr).OnDownload();

    QCOMPARE(driver.Pending(), 0);
    QCOMPARE(driver.m_nUnexpected, 0);
    QCOMPARE(bench.servo.m_nReads, 4);
    // Values are named with the rows' one decimal: 66 as 6.6, 77 as 7.7, the kept 75 as 7.5.
    QCOMPARE(boxes.Texts(), QStringList{"Download not done: 3 of 5 parameters hold the values sent. Not confirmed:\n"
                                        "P1.00 Accel: sent 6.6, the drive refused the write\n"
                                        "P1.01 Decel: sent 7.7, the drive holds 7.5"});
    QCOMPARE(boxes.m_Shown[0].caption, QString("Error"));
    QCOMPARE(boxes.m_Shown[0].icon, int(MB_ICONERROR));
    // The list keeps the values sent.
    QCOMPARE(bench.defs->m_ParamValue[7], 77);
    // Both flags are cleared after a failed verdict too.
    QCOMPARE(bench.engine->m_bReadAll, 0);
    QCOMPARE(bench.engine->m_bBulkBusy, 0);
}

void tst_CTransferActions::downloadCancelled()
{
    MessageRecorder boxes;
    CTransferBench bench;
    bench.OpenPort();
    bench.defs->m_nParamSetCount = 1;

    CModalDriver driver;
    driver.Expect<CDownloadSelect>([](CDownloadSelect *dlg) { dlg->Ctl<QPushButton>(IDOK)->click(); });
    driver.Expect<CDownloadParameter>([&](CDownloadParameter *dlg) {
        bench.Tick();  // the first rows enter the queue
        dlg->OnTimerTick();
        // Cancel comes while rows are still queued.
        QVERIFY(!bench.engine->IsQueueEmpty());
        dlg->Ctl<QPushButton>(IDOK)->click();  // labelled Cancel
    });
    CTransferActions(*bench.defs, *bench.engine, nullptr).OnDownload();

    QCOMPARE(driver.Pending(), 0);
    QCOMPARE(driver.m_nUnexpected, 0);
    // Cancel empties the queue and clears every batch flag.
    QVERIFY(bench.engine->IsQueueEmpty());
    QCOMPARE(bench.engine->m_bDownloadAll, 0);
    QCOMPARE(bench.engine->m_bBatchEnd, 0);
    QCOMPARE(bench.engine->m_bBulkBusy, 0);
    QCOMPARE(bench.view.m_Enabled.value(IDC_BTN_OPENPORT), true);
    for (int i = 0; i < 10; ++i)
        bench.Tick();
    QVERIFY(bench.servo.m_nWrites <= 1);  // at most the request already on the line
    QVERIFY(boxes.m_Shown.isEmpty());

    // NO on the confirmation starts nothing.
    const int written = int(bench.link.m_Written.size());
    driver.Expect<CDownloadSelect>([](CDownloadSelect *dlg) { dlg->Ctl<QPushButton>(IDCANCEL)->click(); });
    CTransferActions(*bench.defs, *bench.engine, nullptr).OnDownload();
    for (int i = 0; i < 10; ++i)
        bench.Tick();
    QCOMPARE(driver.Pending(), 0);
    QCOMPARE(int(bench.link.m_Written.size()), written);
    QCOMPARE(bench.engine->m_bDownloadAll, 0);
}

void tst_CTransferActions::readAllPortClosed()
{
    MessageRecorder boxes;
    CTransferBench bench;
    CModalDriver driver;
    // With the port closed only a warning appears.
    CTransferActions(*bench.defs, *bench.engine, nullptr).OnReadAll();

    QCOMPARE(driver.m_nUnexpected, 0);
    QCOMPARE(boxes.m_Shown.size(), 1);
    QCOMPARE(boxes.m_Shown[0].text, QString("Please open port and connect the servo!"));
    QCOMPARE(boxes.m_Shown[0].caption, QString("Warning"));
    QCOMPARE(boxes.m_Shown[0].icon, int(MB_ICONWARNING));
    QCOMPARE(bench.engine->m_bReadAll, 0);
    // No button was touched: m_Enabled has no entry for the open-port button.
    QVERIFY(!bench.view.m_Enabled.contains(IDC_BTN_OPENPORT));
    QCOMPARE(bench.defs->m_nParamSetCount, 0);
}

void tst_CTransferActions::readAll()
{
    MessageRecorder boxes;
    CTransferBench bench;
    bench.OpenPort();
    QMap<int, quint16> &regs = bench.servo.m_Regs;
    regs[0x0001] = 2500;
    regs[0x0002] = 0xFFCE;  // -50 in a 16-bit register
    // -70000 split into its low word at 0x0003 and high word at 0x0004.
    regs[0x0003] = quint16(-70000 & 0xFFFF);
    regs[0x0004] = quint16((-70000 >> 16) & 0xFFFF);
    regs[0x0005] = 850;
    regs[0x0100] = 10;
    regs[0x0101] = 20;
    // -7 everywhere shows which rows the read left alone.
    SetValues(*bench.defs, {-7, -7, -7, -7, -7, -7, -7, -7});

    CModalDriver driver;
    int progress = -1;
    driver.Expect<CUpateParameterDlg>([&](CUpateParameterDlg *dlg) {
        QCOMPARE(dlg->windowTitle(), QString("Read Parameter"));
        QCOMPARE(dlg->Progress()->maximum(), 8);
        RunBatchTicks(bench, dlg);
        progress = dlg->Progress()->value();
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
    });
    CTransferActions(*bench.defs, *bench.engine, nullptr).OnReadAll();

    QCOMPARE(driver.Pending(), 0);
    QCOMPARE(driver.m_nUnexpected, 0);
    // Row 2 ends as 0xFFCE, the register's raw value, not -50; rows 0 and 5 keep -7; row 3 joins
    // its two registers into -70000.
    const int expected[] = {-7, 2500, 0xFFCE, -70000, 850, -7, 10, 20};
    for (int r = 0; r < 8; ++r)
        QCOMPARE(bench.defs->m_ParamValue[r], expected[r]);
    QCOMPARE(progress, 6);  // the title row and the group title send nothing
    // A completed read counts as one set.
    QCOMPARE(bench.defs->m_nParamSetCount, 1);
    QCOMPARE(bench.engine->m_bReadAll, 0);
    QCOMPARE(bench.engine->m_bBulkBusy, 0);
    // At the batch's end, and once more as a parameter set: then the list marks the values
    // a download would refuse.
    QCOMPARE(bench.view.m_Refreshes, (Refreshes{{0, 0}, {0, 0}}));
    QVERIFY(boxes.m_Shown.isEmpty());
}

void tst_CTransferActions::readAllCancelled()
{
    MessageRecorder boxes;
    CTransferBench bench;
    bench.OpenPort();
    // The rows that have a register.
    const int rows[] = {1, 2, 3, 6, 7};
    // 1000 plus the row number, so a value read can be matched to its row.
    for (int r : rows)
        bench.servo.m_Regs[bench.defs->m_ParamAddr[r]] = quint16(1000 + r);

    CModalDriver driver;
    driver.Expect<CUpateParameterDlg>([&](CUpateParameterDlg *dlg) {
        for (int i = 0; i < 3; ++i) {  // the first reply comes in
            bench.Tick();
            dlg->OnTimerTick();
        }
        QVERIFY(dlg->isVisible());
        // Escape cancels the read while replies are still due.
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    CTransferActions(*bench.defs, *bench.engine, nullptr).OnReadAll();

    QCOMPARE(driver.Pending(), 0);
    QCOMPARE(driver.m_nUnexpected, 0);
    QVERIFY(bench.engine->IsQueueEmpty());
    QCOMPARE(bench.engine->m_bReadAll, 0);
    QCOMPARE(bench.engine->m_bBulkBusy, 0);
    QCOMPARE(bench.view.m_Enabled.value(IDC_BTN_OPENPORT), true);
    // A cancelled read is not counted as a set.
    QCOMPARE(bench.defs->m_nParamSetCount, 0);
    // What was read so far stays and is shown; the rest was never asked for.
    int read = 0;
    for (int r : rows) {
        // Each row holds either 0, not asked or not yet answered, or its own drive value.
        QVERIFY(bench.defs->m_ParamValue[r] == 0 || bench.defs->m_ParamValue[r] == 1000 + r);
        read += bench.defs->m_ParamValue[r] != 0;
    }
    // At least one reply came in, but not all five.
    QVERIFY2(read >= 1 && read < 5, qPrintable(QString::number(read)));
    const int sent = int(bench.link.m_Written.size());
    for (int i = 0; i < 10; ++i)
        bench.Tick();
    // Nothing more is sent after the cancel.
    QCOMPARE(int(bench.link.m_Written.size()), sent);
    QCOMPARE(bench.view.m_Refreshes, (Refreshes{{0, 0}}));
    QVERIFY(boxes.m_Shown.isEmpty());
}

QTEST_MAIN(tst_CTransferActions)
#include "tst_CTransferActions.moc"
