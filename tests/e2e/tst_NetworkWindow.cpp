// The window on network ports, on Qt's offscreen platform, against peers no one here
// wrote the protocol side of: servo-sim's libmodbus Modbus TCP server, pymodbus's Modbus
// TCP server, and ser2net raw and with RFC 2217 in front of servo-sim's pseudo-terminal.
// COM1 of a fresh program folder is the network port (Init/SerialComm/COM1.net).
#include "E2eSupport.h"
#include "MessageRecorder.h"
#include "NetPeers.h"
#include "ServoSimProcess.h"
#include "core/base/ResourceIds.h"
#include "core/line/CComPortMap.h"
#include "core/line/CCommEngine.h"
#include "core/line/CTrafficLog.h"
#include "core/params/CParamCompare.h"
#include "core/record/CTrendFeed.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CValueFormat.h"
#include "gui/compare/CCompareDlg.h"
#include "gui/mainwnd/CQuorvantDlg.h"
#include "gui/transfer/CParameterModifyDlg.h"
#include "gui/transfer/CUpateParameterDlg.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {
// The limit for each QTRY wait here and for the edit's modal script. Both read-all scripts set a
// 60 s limit of their own.
constexpr int WAIT_MS = 15000;
}

// Qt Test runs these slots in the order declared, calling initTestCase first, cleanupTestCase last
// and cleanup after each function and each data row. All steps share one window, one program
// folder and the peers started in initTestCase, and each step points COM1 at its peer and opens
// the port itself.
class tst_NetworkWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void editOneOnEachPeer_data();
    void editOneOnEachPeer();
    void readAllOverModbusTcp();
    void readAllFastOnEachPeer_data();
    void readAllFastOnEachPeer();
    void downloadAndCompareFastOnEachPeer_data();
    void downloadAndCompareFastOnEachPeer();
    void readAllLosesTheConnection_data();
    void readAllLosesTheConnection();
    void droppedConnectionAndOpenAgain();
    void cleanup();

private:
    CQuorvantDlg &Wnd() { return *m_pWnd; }
    QPushButton *Button(int id) { return m_pWnd->Ctl<QPushButton>(id); }
    // Writes COM1's network address into the program folder and puts the line settings in force.
    // Callers use it while the port is closed and then call OpenPort.
    void UsePort(const QString &address, const QString &settings);
    // The one button both opens and closes the port, so this is called only while the port is
    // closed. It then waits up to WAIT_MS for the connected label.
    void OpenPort();
    void ClosePort();
    QStringList TakeBoxes();
    // Picks the peer of a data row; the simulated drive behind it, if any. False, and
    // the test skipped, when the peer is not installed.
    bool UsePeer(const QString &peer, ServoSimProcess **sim);
    // Reads the peer column of the current data row, so it is called only from a data-driven step.
    bool UseFetchedPeer(ServoSimProcess **sim);
    // Rows whose list value is not what the simulated drive holds.
    QStringList DifferFromDrive(ServoSimProcess &sim, const QList<int> &rows);

    QTemporaryDir m_Dir;
    // One simulated drive per transport. m_TcpSim serves Modbus TCP itself, m_PtySim stands behind
    // ser2net raw and m_RfcSim behind ser2net RFC 2217. The last two start only when ser2net is
    // available.
    ServoSimProcess m_TcpSim, m_PtySim, m_RfcSim;
    Ser2netProcess m_Raw, m_Rfc;
    PymodbusProcess m_Py;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    // Built over *m_pDefs. m_pDefs is declared before it and so outlives it, and cleanupTestCase
    // resets the window first in any case.
    std::unique_ptr<CQuorvantDlg> m_pWnd;
    std::unique_ptr<MessageRecorder> m_pBoxes;
};

void tst_NetworkWindow::initTestCase()
{
    const QString error = MakeProgramFolder(m_Dir);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_pBoxes = std::make_unique<MessageRecorder>();
    // servo-sim's own Modbus TCP server. Its address is read back later through Address() and is
    // not fixed here.
    QVERIFY2(m_TcpSim.Start(m_Dir.path(), 2, {"--listen", "0", "--protocol", "modbus-tcp"}), qPrintable(m_TcpSim.Error()));
    // Each ser2net bridge needs a pseudo-terminal drive of its own. Without ser2net none of the
    // three starts, and UsePeer later skips the raw and RFC 2217 rows.
    if (Ser2netProcess::Available()) {
        QVERIFY2(m_PtySim.Start(m_Dir.path(), 3), qPrintable(m_PtySim.Error()));
        QVERIFY2(m_Raw.Start(m_PtySim.PtyPath(), false), qPrintable(m_Raw.Error()));
        // The drive behind the RFC 2217 server runs at 19200 with line timing. UsePeer therefore
        // sends 19200 settings for that row.
        QVERIFY2(m_RfcSim.Start(m_Dir.path(), 4, {"--baud", "19200", "--line-timing"}), qPrintable(m_RfcSim.Error()));
        QVERIFY2(m_Rfc.Start(m_RfcSim.PtyPath(), true), qPrintable(m_Rfc.Error()));
    }
    // pymodbus starts only if installed. Otherwise its data rows are skipped.
    if (PymodbusProcess::Available())
        QVERIFY2(m_Py.Start(), qPrintable(m_Py.Error()));
    // COM1 becomes the network port before the window is built, pointing at servo-sim's Modbus TCP
    // server. An empty string from SetNetworkPort means it took the address.
    QCOMPARE(CComPortMap(m_Dir.path()).SetNetworkPort(1, m_TcpSim.Address()), QString());

    m_pDefs = LoadSeries(m_Dir.path());
    QCOMPARE(m_pDefs->m_bLoaded, 1);
    m_pWnd = std::make_unique<CQuorvantDlg>(*m_pDefs, m_Dir.path());
    QVERIFY(m_pWnd->IsInitialised());
    m_pWnd->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWnd.get()));
    // The window starts with the port closed, and every step opens it itself.
    QCOMPARE(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is close!"));
    // P1 Gain and Filter on show, as for an edit.
    QTreeWidget *tree = Wnd().m_treeGroup;
    // child(1) of the first top-level item is the group the list then shows. editOneOnEachPeer's
    // row arithmetic with m_Group[1].nFirst depends on this click.
    QTreeWidgetItem *group = tree->topLevelItem(0)->child(1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(group).center());
}

void tst_NetworkWindow::cleanup()
{
    // A failed step leaves the port closed for the next.
    if (m_pWnd && Wnd().Engine().m_bPortWanted)
        QTest::mouseClick(Button(IDC_BTN_OPENPORT), Qt::LeftButton);
    // Drops boxes a failed step left behind, so the next step's TakeBoxes sees only its own.
    m_pBoxes->Clear();
}

void tst_NetworkWindow::cleanupTestCase()
{
    // The window goes while the message recorder still exists.
    m_pWnd.reset();
    m_pBoxes.reset();
}

// Returns the texts of the boxes shown since the last take and forgets them, so each check sees
// only the boxes of its own step.
QStringList tst_NetworkWindow::TakeBoxes()
{
    const QStringList texts = m_pBoxes->Texts();
    m_pBoxes->Clear();
    return texts;
}

void tst_NetworkWindow::UsePort(const QString &address, const QString &settings)
{
    QCOMPARE(CComPortMap(m_Dir.path()).SetNetworkPort(1, address), QString());
    m_pDefs->m_strCommSettings = settings;  // as Config leaves them in force
}

void tst_NetworkWindow::OpenPort()
{
    QTest::mouseClick(Button(IDC_BTN_OPENPORT), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is connected!"), WAIT_MS);
}

void tst_NetworkWindow::ClosePort()
{
    // m_bPortWanted tells whether the button now closes the port. Clicking it with the port
    // already closed would open it.
    if (Wnd().Engine().m_bPortWanted)
        QTest::mouseClick(Button(IDC_BTN_OPENPORT), Qt::LeftButton);
    // Closing is checked at once, with no wait.
    QCOMPARE(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is close!"));
}

// Maps a row's peer name to an address and line settings. Every name but sim and pymodbus is taken
// as a ser2net one: rfc2217 picks the RFC 2217 server and any other name the raw one. pymodbus
// leaves *sim null, since its registers cannot be set or read from here, so callers check sim
// before DriveValue or SetDriveValue.
bool tst_NetworkWindow::UsePeer(const QString &peer, ServoSimProcess **sim)
{
    *sim = nullptr;
    if (peer == QLatin1String("sim")) {
        UsePort(m_TcpSim.Address(), QStringLiteral("115200,N,8,1"));
        *sim = &m_TcpSim;
    } else if (peer == QLatin1String("pymodbus")) {
        if (!PymodbusProcess::Available())
            return false;
        UsePort(m_Py.Address(), QStringLiteral("115200,N,8,1"));
    } else {
        if (!Ser2netProcess::Available())
            return false;
        const bool rfc = peer == QLatin1String("rfc2217");
        // The RFC 2217 drive runs at 19200: Config's settings reach it through the server.
        UsePort(rfc ? m_Rfc.Address() : m_Raw.Address(), rfc ? QStringLiteral("19200,N,8,1") : QStringLiteral("115200,N,8,1"));
        *sim = rfc ? &m_RfcSim : &m_PtySim;
    }
    return true;
}

bool tst_NetworkWindow::UseFetchedPeer(ServoSimProcess **sim)
{
    QFETCH(QString, peer);
    if (UsePeer(peer, sim))
        return true;
    // qSkip marks the row skipped but does not leave the caller. The false return is what makes
    // the step return at once.
    QTest::qSkip(qPrintable(QStringLiteral("%1 is not installed (./vq installs it)").arg(peer)), __FILE__, __LINE__);
    return false;
}

QStringList tst_NetworkWindow::DifferFromDrive(ServoSimProcess &sim, const QList<int> &rows)
{
    const CDefinitionTables &d = *m_pDefs;
    QStringList wrong;
    for (int r : rows) {
        qint64 drive = 0;
        // A row counts as different when the drive cannot be read, or when SameValue, given the
        // drive's value cut to 32 bits, finds it unlike the list's.
        if (!DriveValue(sim, d, r, &drive) || !CParamCompare::SameValue(d, r, qint32(drive), d.m_ParamValue[r]))
            wrong << d.m_ParamText[r][PT_CODE];
    }
    return wrong;
}

// One row per peer. readAllFastOnEachPeer reuses these rows.
void tst_NetworkWindow::editOneOnEachPeer_data()
{
    QTest::addColumn<QString>("peer");
    QTest::newRow("servo-sim Modbus TCP") << "sim";
    QTest::newRow("pymodbus Modbus TCP") << "pymodbus";
    QTest::newRow("ser2net raw") << "raw";
    QTest::newRow("ser2net RFC 2217") << "rfc2217";
}

void tst_NetworkWindow::editOneOnEachPeer()
{
    ServoSimProcess *sim = nullptr;
    if (!UseFetchedPeer(&sim))
        return;
    OpenPort();
    CDefinitionTables &d = *m_pDefs;
    const int row = RowOfCode(d, QStringLiteral("P1.10"));
    QTreeWidget *list = Wnd().m_listParam;
    // The list holds only group 1's rows, so the item's index is the row less the group's first
    // row.
    QTreeWidgetItem *item = list->topLevelItem(row - d.m_Group[1].nFirst);
    QFETCH(QString, peer);
    const QString typed = peer == QLatin1String("raw") ? QStringLiteral("11.1") : QStringLiteral("22.2");
    CModalScript script(WAIT_MS);
    script.Expect<CParameterModifyDlg>([&](CParameterModifyDlg *dlg) {
        auto *edit = dlg->Ctl<QLineEdit>(IDC_MOD_VALUE);
        // The value read afresh from the drive before the user types.
        QTRY_VERIFY_WITH_TIMEOUT(!edit->text().isEmpty(), WAIT_MS);
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::mouseClick(dlg->Ctl<QPushButton>(IDOK), Qt::LeftButton);
    });
    // Scrolled into view first so that the rectangle is a real position. The single click selects
    // the row and the double click opens the edit dialog the script answers.
    list->scrollToItem(item);
    const QPoint over = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, over);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, over);
    QCOMPARE(script.m_Unexpected, QStringList());
    QCOMPARE(script.Pending(), 0);
    // The register holds the typed value times ten: 22.2 gives 222 and 11.1 gives 111. qRound
    // keeps 22.2 * 10 from landing one below through the double's rounding.
    const qint64 wanted = qRound(typed.toDouble() * 10);
    // Only a peer with a simulated drive behind it can be asked for the register. For pymodbus,
    // the list value checked below is the proof.
    if (sim)
        QTRY_COMPARE_WITH_TIMEOUT(sim->Command(QStringLiteral("get %1").arg(d.m_ParamAddr[row])).toLongLong(), wanted, WAIT_MS);
    // The monitor's polls come back over the port.
    const int polls = Wnd().Engine().m_nTickCount;
    // More than 30 ticks after the edit show that the monitor runs again over the same port.
    QTRY_VERIFY_WITH_TIMEOUT(Wnd().Engine().m_nTickCount > polls + 30, WAIT_MS);
    QCOMPARE(d.m_ParamValue[row], qint32(wanted));
    const QStringList boxes = TakeBoxes();
    // Any box fails the step, and the texts are joined into its message.
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(" | ")));
    ClosePort();
}

// Paced R over servo-sim's Modbus TCP server. After the progress dialog is accepted, every
// register row of the list equals the drive.
void tst_NetworkWindow::readAllOverModbusTcp()
{
    UsePort(m_TcpSim.Address(), QStringLiteral("115200,N,8,1"));
    OpenPort();
    CDefinitionTables &d = *m_pDefs;
    // Set on the drive behind the tool's back, so the check at the end proves the read brought it
    // in.
    QVERIFY(SetDriveValue(m_TcpSim, d, RowOfCode(d, QStringLiteral("P1.11")), 345));
    CModalScript script(60000);
    int result = -1;
    script.Expect<CUpateParameterDlg>([&](CUpateParameterDlg *dlg) {
        // The result is taken from finished, since the dialog runs modally inside the click below.
        connect(dlg, &QDialog::finished, dlg, [&result](int r) { result = r; });
    });
    QTest::mouseClick(Button(IDC_BTN_READALL), Qt::LeftButton);
    QCOMPARE(script.m_Unexpected, QStringList());
    QCOMPARE(result, int(QDialog::Accepted));
    for (int r : Rows(d, HasRegister)) {
        qint64 drive = 0;
        QVERIFY(DriveValue(m_TcpSim, d, r, &drive));
        // The list's 32-bit value, widened, is compared with the drive's 64-bit one.
        QCOMPARE(qint64(d.m_ParamValue[r]), drive);
    }
    QCOMPARE(d.m_ParamValue[RowOfCode(d, QStringLiteral("P1.11"))], 345);
    const QStringList boxes = TakeBoxes();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(" | ")));
    ClosePort();
}

void tst_NetworkWindow::readAllFastOnEachPeer_data()
{
    // The same four peers as the edit, in the same order.
    editOneOnEachPeer_data();
}

// R as fast as the line allows: the network link goes to the transfer's thread and back,
// the reads go in runs of registers, and the monitor and the Trend go on afterwards.
void tst_NetworkWindow::readAllFastOnEachPeer()
{
    ServoSimProcess *sim = nullptr;
    if (!UseFetchedPeer(&sim))
        return;
    CDefinitionTables &d = *m_pDefs;
    // Fast transfers for this step alone. The guard sets them back to paced even when a failed
    // check returns early.
    d.m_bFastTransfers = 1;
    const auto paced = qScopeGuard([&d] { d.m_bFastTransfers = 0; });
    OpenPort();
    const QList<int> rows = Rows(d, HasRegister);
    const int row = RowOfCode(d, QStringLiteral("P1.11"));
    if (sim)
        QVERIFY(SetDriveValue(*sim, d, row, 432));
    Wnd().TrafficLog().SetRecording(true);
    // The request counter is read before and after R. The difference is the number of requests the
    // read sent.
    const int sent = int(Wnd().TrafficLog().Counters().nRequests);
    CModalScript script(60000);
    int result = -1;
    script.Expect<CUpateParameterDlg>([&](CUpateParameterDlg *dlg) {
        connect(dlg, &QDialog::finished, dlg, [&result](int r) { result = r; });
    });
    QTest::mouseClick(Button(IDC_BTN_READALL), Qt::LeftButton);
    QCOMPARE(script.m_Unexpected, QStringList());
    QCOMPARE(result, int(QDialog::Accepted));
    const int requests = int(Wnd().TrafficLog().Counters().nRequests) - sent;
    // Fewer requests than a quarter of the rows means the reads went in runs of registers. With
    // 400 rows, fewer than 100 requests must pass.
    QVERIFY2(requests < rows.size() / 4, qPrintable(QStringLiteral("%1 requests for %2 rows").arg(requests).arg(rows.size())));
    if (sim) {
        QCOMPARE(DifferFromDrive(*sim, rows), QStringList());
        QCOMPARE(d.m_ParamValue[row], 432);
    } else {
        // pymodbus holds its address's low byte times 3 in every register, but for
        // P1.10, which the edit above wrote.
        for (int r : rows) {
            // Only one-register rows are checked, by their low 16 bits. A row at address 0x1A3
            // must hold 0xA3 * 3 = 489.
            if (d.RegisterCount(r) == 1 && d.m_ParamText[r][PT_CODE] != QLatin1String("P1.10"))
                QCOMPARE(d.m_ParamValue[r] & 0xFFFF, (d.m_ParamAddr[r] & 0xFF) * 3);
        }
    }
    // The monitor polls again, and the Trend's history takes whole samples.
    const CTrendHistory &history = Wnd().TrendFeed().History();
    const int samples = history.Size();
    QTRY_VERIFY_WITH_TIMEOUT(history.Size() > samples + 2, WAIT_MS);
    // Every channel must be present, so no sample came through with one left out.
    for (int c = 0; c < TREND_CHANNELS; ++c)
        QVERIFY(history.Newest().Has(c));
    // The port is still connected after the link came back from the transfer's thread.
    QCOMPARE(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is connected!"));
    const QStringList boxes = TakeBoxes();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(" | ")));
    ClosePort();
}

void tst_NetworkWindow::downloadAndCompareFastOnEachPeer_data()
{
    // The peers with a simulated drive behind them, whose registers can be looked at.
    QTest::addColumn<QString>("peer");
    QTest::newRow("servo-sim Modbus TCP") << "sim";
    QTest::newRow("ser2net raw") << "raw";
    QTest::newRow("ser2net RFC 2217") << "rfc2217";
}

// D with its read-back and Compare's read and download, fast.
void tst_NetworkWindow::downloadAndCompareFastOnEachPeer()
{
    ServoSimProcess *sim = nullptr;
    if (!UseFetchedPeer(&sim))
        return;
    CDefinitionTables &d = *m_pDefs;
    d.m_bFastTransfers = 1;
    const auto paced = qScopeGuard([&d] { d.m_bFastTransfers = 0; });
    OpenPort();
    {
        // R first, so the list holds the drive's values and only what changes afterwards differs.
        DialogWatch dialogs;
        QTest::mouseClick(Button(IDC_BTN_READALL), Qt::LeftButton);
        QCOMPARE(dialogs.m_Shown, QStringList{"CUpateParameterDlg"});
    }
    const QList<int> downloaded = Rows(d, IsDownloaded);
    const int a = RowOfCode(d, QStringLiteral("P0.02")), b = RowOfCode(d, QStringLiteral("P1.05"));
    // P0.02 is changed on the drive so that D has something to write back.
    QVERIFY(SetDriveValue(*sim, d, a, 1700));
    {
        DialogWatch dialogs;
        QTest::mouseClick(Button(IDC_BTN_DOWNLOAD), Qt::LeftButton);
        QCOMPARE(dialogs.m_Shown, (QStringList{"CDownloadSelect", "CDownloadParameter", "CReadBackDlg"}));
    }
    // The verdict counts every downloaded row, not just the changed one.
    QCOMPARE(TakeBoxes(), QStringList{QStringLiteral("Download done: all %1 parameters written hold the values sent.")
                                          .arg(downloaded.size())});
    QCOMPARE(DifferFromDrive(*sim, downloaded), QStringList());

    // Two new changes behind the tool's back, and Compare must list exactly these two rows.
    QVERIFY(SetDriveValue(*sim, d, a, 1701));
    QVERIFY(SetDriveValue(*sim, d, b, 777));
    QTest::mouseClick(Button(IDC_BTN_COMPARE), Qt::LeftButton);
    CCompareDlg *dlg = Wnd().CompareWindow();
    QVERIFY(dlg);
    // The guard closes Compare even when a failed check returns early.
    const auto close = qScopeGuard([dlg] { dlg->m_btnClose->click(); });
    DialogWatch dialogs;
    dlg->m_btnDrive->click();
    QStringList listed;
    for (const COMPARE_ROW &r : dlg->Comparison().Rows())
        listed << d.m_ParamText[r.nRow][PT_CODE];
    QCOMPARE(listed.join(u','), QStringLiteral("P0.02,P1.05"));
    // Back to the list's values, the two rows checked.
    dlg->OnCheckAll(true);
    // YES to the question the download asks. The last check reads its text.
    m_pBoxes->Answer(IDYES);
    dlg->m_btnDownload->click();
    // Compare's drive read, the download of the checked rows and its read-back run in that order,
    // each with its progress dialog.
    QCOMPARE(dialogs.m_Shown, (QStringList{"CCompareReadDlg", "CSelectedDownloadDlg", "CReadBackDlg"}));
    QCOMPARE(dlg->m_staticSummary->text(), QStringLiteral("2 parameters downloaded and verified."));
    QCOMPARE(DifferFromDrive(*sim, {a, b}), QStringList());
    QCOMPARE(TakeBoxes(), QStringList{"Write the list values of the 2 parameters checked to the drive?"});
    ClosePort();
}

void tst_NetworkWindow::readAllLosesTheConnection_data()
{
    QTest::addColumn<bool>("fast");
    QTest::newRow("paced") << false;
    QTest::newRow("fast") << true;
}

// The gateway goes away in the middle of R: one box says so, paced or fast, and the port
// shows it.
void tst_NetworkWindow::readAllLosesTheConnection()
{
    // The same hang-up is run once paced and once fast, and both must give the same single box.
    QFETCH(bool, fast);
    CDefinitionTables &d = *m_pDefs;
    UsePort(m_TcpSim.Address(), QStringLiteral("115200,N,8,1"));
    d.m_bFastTransfers = fast;
    const auto paced = qScopeGuard([&d] { d.m_bFastTransfers = 0; });
    OpenPort();
    QTest::qWait(300);
    QCOMPARE(m_TcpSim.Command("hangup-after 3"), QStringLiteral("ok"));
    {
        DialogWatch dialogs;
        QTest::mouseClick(Button(IDC_BTN_READALL), Qt::LeftButton);
        QCOMPARE(dialogs.m_Shown, QStringList{"CUpateParameterDlg"});
    }
    // The label turns to disconnected by itself, with no click.
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is disconnected!"), WAIT_MS);
    const QStringList boxes = TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    // The text names host and port. The port number is not compared, since the server's port is
    // only known at run time.
    QVERIFY2(boxes[0].startsWith(QStringLiteral("COM1 lost the connection to 127.0.0.1 port ")), qPrintable(boxes[0]));
}

void tst_NetworkWindow::droppedConnectionAndOpenAgain()
{
    UsePort(m_TcpSim.Address(), QStringLiteral("115200,N,8,1"));
    const CTrendHistory &history = Wnd().TrendFeed().History();
    // Only samples added after this open count.
    const int before = history.Size();
    OpenPort();
    // The Trend's history fills from Open port with whole samples.
    QTRY_VERIFY_WITH_TIMEOUT(history.Size() > before + 2, WAIT_MS);
    for (int c = 0; c < TREND_CHANNELS; ++c)
        QVERIFY(history.Newest().Has(c));
    // The gateway goes away under the monitor's polls.
    QCOMPARE(m_TcpSim.Command("hangup-after 2"), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is disconnected!"), WAIT_MS);
    // Then no value passes for the drive's: a gap, not a flat line.
    const int atDrop = history.Size();
    // 1.2 s of polls after the drop, so that any samples the monitor adds in the meantime can be
    // looked at.
    QTest::qWait(1200);
    // No sample from the drop on carries channel 0.
    for (int i = atDrop; i < history.Size(); ++i)
        QVERIFY(!history.At(i).Has(0));
    const QStringList boxes = TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith(QStringLiteral("COM1 lost the connection to 127.0.0.1 port ")), qPrintable(boxes[0]));
    // The button reads Open port again, so the port counts as closed after the drop. OpenPort
    // below then opens it rather than closing it.
    QCOMPARE(Wnd().CtlText(IDC_BTN_OPENPORT), QStringLiteral("Open port"));
    // Half a second with no new box shows the loss is not reported again on the polls that follow.
    QTest::qWait(500);
    QCOMPARE(TakeBoxes(), QStringList());  // shown once
    // The same server answers again, so opening brings no box.
    OpenPort();
    QCOMPARE(TakeBoxes(), QStringList());
    ClosePort();
    // A refused connection: one box naming the host and the reason.
    const int refused = NetPeers::FreePort();
    UsePort(QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(refused), QStringLiteral("115200,N,8,1"));
    QTest::mouseClick(Button(IDC_BTN_OPENPORT), Qt::LeftButton);
    // A refused connect leaves the port invalid, not disconnected.
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is invaild!"), WAIT_MS);
    QCOMPARE(TakeBoxes(), QStringList{QStringLiteral("COM1 could not connect to 127.0.0.1 port %1: the connection was refused.")
                                          .arg(refused)});
}

QTEST_MAIN(tst_NetworkWindow)
#include "tst_NetworkWindow.moc"
