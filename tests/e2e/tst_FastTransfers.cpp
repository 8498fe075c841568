// Transfers as fast as the line allows, as a user gets them: chosen in Communication, then
// R, D, L with YES, Compare's drive read and download, each with its progress dialog and
// the read-back, against the simulated drive over a pseudo-terminal. The verdicts are the
// paced transfers' own; the steps build on each other in the order below.
#include "E2eSupport.h"
#include "MessageRecorder.h"
#include "ServoSimProcess.h"
#include "core/line/CCommEngine.h"
#include "core/line/CFastBatchRunner.h"
#include "core/line/CTrafficLog.h"
#include "core/params/CParamCompare.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CTransferMode.h"
#include "core/base/ResourceIds.h"
#include "gui/compare/CCompareDlg.h"
#include "gui/mainwnd/CQuorvantDlg.h"
#include "gui/settings/CSerialPortSet.h"
#include "gui/settings/CTransferChoice.h"
#include "gui/transfer/CBatchProgressDlg.h"
#include "gui/transfer/CDownloadSelect.h"
#include "gui/transfer/CFileDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {
constexpr int WAIT_MS = 10000;
}  // namespace

class tst_FastTransfers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void chosenInCommunication();
    void readAllInBlocks();
    void downloadGivesThePacedVerdict();
    void loadThenYes();
    void compareReadsAndDownloadsFast();
    void silentDriveGivesThePacedBox();
    void cancelStopsBeforeTheNextRequest();

private:
    CQuorvantDlg &Wnd() { return *m_pWnd; }
    CDefinitionTables &Defs() { return *m_pDefs; }
    int Row(const char *code) { return RowOfCode(Defs(), QString::fromLatin1(code)); }
    QStringList TakeBoxes();
    void Click(int id) { QTest::mouseClick(Wnd().Ctl<QPushButton>(id), Qt::LeftButton); }
    // Rows whose list value is not what the drive holds.
    QStringList DifferFromDrive(const QList<int> &rows);
    int SentFrames() const;

    QTemporaryDir m_Dir;
    ServoSimProcess m_Sim;
    std::unique_ptr<MessageRecorder> m_pBoxes;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<CQuorvantDlg> m_pWnd;
    VqFileDialogHandler m_PreviousFileHandler;
    QString m_strFile;
};

void tst_FastTransfers::initTestCase()
{
    const QString error = MakeProgramFolder(m_Dir);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_pBoxes = std::make_unique<MessageRecorder>();
    m_strFile = m_Dir.filePath(QStringLiteral("fast.txt"));
    m_PreviousFileHandler = VqSetFileDialogHandler([this](const VqFileRequest &) { return m_strFile; });
    QVERIFY2(m_Sim.Start(m_Dir.path(), 1), qPrintable(m_Sim.Error()));
    m_pDefs = LoadSeries(m_Dir.path());
    QCOMPARE(m_pDefs->m_bLoaded, 1);
    m_pWnd = std::make_unique<CQuorvantDlg>(*m_pDefs, m_Dir.path());
    m_pWnd->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWnd.get()));
    Wnd().TrafficLog().SetRecording(true);
}

void tst_FastTransfers::cleanupTestCase()
{
    m_pWnd.reset();
    VqSetFileDialogHandler(m_PreviousFileHandler);
    m_pBoxes.reset();
    m_Sim.Stop();
}

QStringList tst_FastTransfers::TakeBoxes()
{
    const QStringList texts = m_pBoxes->Texts();
    m_pBoxes->Clear();
    return texts;
}

QStringList tst_FastTransfers::DifferFromDrive(const QList<int> &rows)
{
    QStringList wrong;
    for (int r : rows) {
        qint64 drive = 0;
        if (!DriveValue(m_Sim, Defs(), r, &drive)
            || !CParamCompare::SameValue(Defs(), r, qint32(drive), Defs().m_ParamValue[r]))
            wrong << Defs().m_ParamText[r][PT_CODE];
    }
    return wrong;
}

int tst_FastTransfers::SentFrames() const
{
    return int(m_pWnd->TrafficLog().Counters().nRequests);
}

// The choice in Communication, saved beside Config.bin and in force at once.
void tst_FastTransfers::chosenInCommunication()
{
    QVERIFY(!Defs().m_bFastTransfers);
    CModalScript script;
    script.Expect<CSerialPortSet>([](CSerialPortSet *dlg) {
        QVERIFY(dlg->TransferChoice().PacedButton()->isChecked());
        dlg->TransferChoice().FastButton()->click();
        dlg->Ctl<QPushButton>(IDOK)->click();
    });
    Click(IDC_BTN_CONFIG);
    QCOMPARE(script.m_Unexpected, QStringList());
    QVERIFY(Defs().m_bFastTransfers);
    QVERIFY(CTransferMode::ReadFast(m_Dir.path()));
    Click(IDC_BTN_OPENPORT);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is connected!"), WAIT_MS);
    QCOMPARE(TakeBoxes(), QStringList());
}

// R reads every parameter in runs of registers, with its progress dialog; the window's
// tick goes on meanwhile, and the list holds what the drive holds.
void tst_FastTransfers::readAllInBlocks()
{
    CDefinitionTables &d = Defs();
    const QList<int> rows = Rows(d, HasRegister);
    QVERIFY(SetDriveValue(m_Sim, d, Row("P1.10"), 321));
    QVERIFY(SetDriveValue(m_Sim, d, Row("P2.20"), -98765));
    // Answers a little late, so the tick is seen going on.
    QCOMPARE(m_Sim.Command(QStringLiteral("late 10")), QStringLiteral("ok"));
    const auto onTime = qScopeGuard([this] { m_Sim.Command(QStringLiteral("late 0")); });
    DialogWatch dialogs;
    int ticksLent = 0;
    QTimer look;
    int lastTick = Wnd().Engine().m_nTickCount;
    connect(&look, &QTimer::timeout, this, [&] {
        if (Wnd().Engine().m_bLineLent)
            ticksLent += Wnd().Engine().m_nTickCount - lastTick;
        lastTick = Wnd().Engine().m_nTickCount;
    });
    look.start(5);
    const int framesBefore = SentFrames();
    Click(IDC_BTN_READALL);
    look.stop();
    QCOMPARE(dialogs.m_Shown, QStringList{QStringLiteral("CUpateParameterDlg")});
    QCOMPARE(d.m_nParamSetCount, 1);
    QCOMPARE(DifferFromDrive(rows), QStringList());
    // A request for each run of registers, not one for each of the rows.
    const int frames = SentFrames() - framesBefore;
    QVERIFY2(frames < rows.size() / 4, qPrintable(QStringLiteral("%1 requests for %2 rows").arg(frames).arg(rows.size())));
    QVERIFY2(ticksLent > 0, "the window's tick stood still");
    QCOMPARE(TakeBoxes(), QStringList());
}

// D, and its read-back, as fast: the drive refuses one row, and the one box says so
// word for word as after a paced download.
void tst_FastTransfers::downloadGivesThePacedVerdict()
{
    CDefinitionTables &d = Defs();
    const int refused = Row("P1.10");
    QCOMPARE(m_Sim.Command(QStringLiteral("refuse-write %1").arg(d.m_ParamAddr[refused])), QStringLiteral("ok"));
    const auto allow = qScopeGuard([this] { m_Sim.Command(QStringLiteral("refuse-write off")); });
    d.m_ParamValue[refused] = 55;
    QStringList verdict[2];
    for (int fast = 0; fast < 2; ++fast) {
        d.m_bFastTransfers = fast;
        DialogWatch dialogs;
        Click(IDC_BTN_DOWNLOAD);
        QCOMPARE(dialogs.m_Shown, (QStringList{"CDownloadSelect", "CDownloadParameter", "CReadBackDlg"}));
        verdict[fast] = TakeBoxes();
    }
    QCOMPARE(verdict[1].size(), 1);
    QVERIFY2(verdict[1][0].startsWith(QStringLiteral("Download not done: ")), qPrintable(verdict[1][0]));
    QVERIFY(verdict[1][0].contains(QStringLiteral("P1.10 Gain switching delay")));
    QCOMPARE(verdict[1], verdict[0]);
    QVERIFY(d.m_bFastTransfers);
}

// S, the drive changed behind the tool's back, L and YES: the file's values go to the
// drive and are read back.
void tst_FastTransfers::loadThenYes()
{
    CDefinitionTables &d = Defs();
    Click(IDC_BTN_SAVE);
    QVERIFY(QFile::exists(m_strFile));
    const QList<int> rows = Rows(d, IsDownloaded);
    for (const char *code : {"P0.02", "P3.05"})
        QVERIFY(SetDriveValue(m_Sim, d, Row(code), 1700));
    // And P1.10, which the drive refused in the download before.
    QCOMPARE(DifferFromDrive(rows), (QStringList{"P0.02", "P1.10", "P3.05"}));
    DialogWatch dialogs;
    Click(IDC_BTN_LOAD);
    QCOMPARE(dialogs.m_Shown, (QStringList{"CDownloadSelect", "CDownloadParameter", "CReadBackDlg"}));
    QCOMPARE(TakeBoxes(), QStringList{QStringLiteral("Download done: all %1 parameters written hold the values sent.")
                                          .arg(rows.size())});
    QCOMPARE(DifferFromDrive(rows), QStringList());
}

// Compare's drive read and its download go fast too.
void tst_FastTransfers::compareReadsAndDownloadsFast()
{
    CDefinitionTables &d = Defs();
    const int a = Row("P1.05"), b = Row("P2.20");
    QVERIFY(SetDriveValue(m_Sim, d, a, 777));
    QVERIFY(SetDriveValue(m_Sim, d, b, 4242));
    Click(IDC_BTN_COMPARE);
    CCompareDlg *dlg = Wnd().CompareWindow();
    QVERIFY(dlg);
    const auto close = qScopeGuard([dlg] { dlg->m_btnClose->click(); });
    DialogWatch dialogs;
    const int framesBefore = SentFrames();
    dlg->m_btnDrive->click();
    QVERIFY(SentFrames() - framesBefore < int(Rows(d, HasRegister).size()) / 4);
    QStringList listed;
    for (const COMPARE_ROW &row : dlg->Comparison().Rows())
        listed << d.m_ParamText[row.nRow][PT_CODE];
    QCOMPARE(listed.join(u','), QStringLiteral("P1.05,P2.20"));
    QVERIFY(dlg->ItemOfRow(a) && dlg->ItemOfRow(b));
    dlg->OnCheckAll(true);
    m_pBoxes->Answer(IDYES);
    dlg->m_btnDownload->click();
    QCOMPARE(dialogs.m_Shown, (QStringList{"CCompareReadDlg", "CSelectedDownloadDlg", "CReadBackDlg"}));
    QCOMPARE(dlg->m_staticSummary->text(), QStringLiteral("2 parameters downloaded and verified."));
    QCOMPARE(DifferFromDrive({a, b}), QStringList());
    QCOMPARE(TakeBoxes(), QStringList{"Write the list values of the 2 parameters checked to the drive?"});
}

// A drive that falls silent during R: the paced batch's time-out box, which goes once
// the drive answers again; what was read before stays in the list.
void tst_FastTransfers::silentDriveGivesThePacedBox()
{
    CDefinitionTables &d = Defs();
    QCOMPARE(m_Sim.Command(QStringLiteral("silent on")), QStringLiteral("ok"));
    auto speak = qScopeGuard([this] { m_Sim.Command(QStringLiteral("silent off")); });
    DialogWatch dialogs;
    Click(IDC_BTN_READALL);
    QCOMPARE(dialogs.m_Shown, QStringList{QStringLiteral("CUpateParameterDlg")});
    QCOMPARE(TakeBoxes(), QStringList{QStringLiteral("Communication time out!")});
    QCOMPARE(d.m_nParamSetCount > 0, true);
    speak.dismiss();
    QCOMPARE(m_Sim.Command(QStringLiteral("silent off")), QStringLiteral("ok"));
    const int frames = SentFrames();
    QTRY_VERIFY_WITH_TIMEOUT(SentFrames() > frames + 3, WAIT_MS);  // the monitor polls again
    QCOMPARE(TakeBoxes(), QStringList());
}

// Cancel while R runs: the dialog stays until the transfer has stopped (one request at
// most), then the batch is over, nothing is counted, and the window goes on polling.
void tst_FastTransfers::cancelStopsBeforeTheNextRequest()
{
    CDefinitionTables &d = Defs();
    const int sets = d.m_nParamSetCount;
    QCOMPARE(m_Sim.Command(QStringLiteral("late 40")), QStringLiteral("ok"));
    const auto onTime = qScopeGuard([this] { m_Sim.Command(QStringLiteral("late 0")); });
    DialogWatch dialogs;
    bool stayed = false;
    dialogs.onShown = [&](QDialog *dlg) {
        auto *progress = qobject_cast<CBatchProgressDlg *>(dlg);
        if (!progress)
            return;
        QTimer::singleShot(150, progress, [&, progress] {
            progress->reject();
            stayed = progress->isVisible() && Wnd().Engine().m_bLineLent;
        });
    };
    QElapsedTimer t;
    t.start();
    Click(IDC_BTN_READALL);
    QVERIFY(stayed);
    QVERIFY2(t.elapsed() < 150 + 3 * CFastBatchRunner::TIMEOUT_MS, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(d.m_nParamSetCount, sets);
    QCOMPARE(Wnd().Engine().m_bBulkBusy, 0);
    QCOMPARE(Wnd().Engine().m_bReadAll, 0);
    QVERIFY(Wnd().m_btnOpenPort->isEnabled());
    const int frames = SentFrames();
    QTRY_VERIFY_WITH_TIMEOUT(SentFrames() > frames + 3, WAIT_MS);  // the monitor polls again
    QCOMPARE(TakeBoxes(), QStringList());
}

QTEST_MAIN(tst_FastTransfers)
#include "tst_FastTransfers.moc"
