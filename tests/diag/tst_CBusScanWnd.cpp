// The bus scan of the main window against a simulated drive set to ID 7 at 19200,E that
// keeps the pace of a real line (it hears nothing at another baud rate, nor at odd
// parity): the scan finds exactly that drive and what it reports, "Use" makes it the main
// window's and says so, and the next Open port talks to it. Cancel stops the scan before
// its next request. With the port open, B offers to close it. The choices come back at
// the next scan. A pseudo-terminal carries the odd flag of the parity but not whether
// parity is on, so the scans here try even and odd parity, which the drive tells apart.
#include "DiagTestSupport.h"
#include "E2eSupport.h"
#include "MessageRecorder.h"
#include "ServoSimProcess.h"
#include "core/line/CCommEngine.h"
#include "core/series/CConfigFile.h"
#include "core/series/CProgramFolders.h"
#include "gui/diag/CBusScanWnd.h"
#include "gui/diag/CDiagActions.h"
#include "core/record/CFrameMeaning.h"
#include "gui/diag/CTrafficModel.h"
#include "gui/diag/CTrafficWnd.h"
#include "gui/look/CVqSettings.h"
#include "gui/mainwnd/CQuorvantDlg.h"
#include "core/line/CComPortMap.h"
#include "core/base/ResourceIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

constexpr int COM = 14;
constexpr int WAIT_MS = 20000;

// The scan's choices: IDs first..last, the baud rates and parities given, all others off.
void Choose(CBusScanWnd *dlg, int first, int last, const QList<int> &bauds, const QString &parities, int timeoutMs)
{
    dlg->FirstId()->setValue(first);
    dlg->LastId()->setValue(last);
    for (int baud : CBusScanWnd::BAUDS)
        dlg->BaudBox(baud)->setChecked(bauds.contains(baud));
    for (char p : {'N', 'E', 'O'})
        dlg->ParityBox(p)->setChecked(parities.contains(QLatin1Char(p)));
    dlg->TimeoutMs()->setValue(timeoutMs);
}

}  // namespace

class tst_CBusScanWnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void anOpenPortIsOfferedToClose();
    void findsTheDriveAndUsesIt();
    void cancelStopsBeforeTheNextRequest();
    void choicesComeBackAtTheNextScan();
    void scansAGatewayByUnitAlone();

private:
    QTemporaryDir m_Dir;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<MessageRecorder> m_pBoxes;
    std::unique_ptr<CQuorvantDlg> m_pDlg;
    ServoSimProcess m_Sim;
};

void tst_CBusScanWnd::initTestCase()
{
    const QString made = MakeProgramFolder(m_Dir);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    m_pDefs = std::make_unique<CDefinitionTables>();
    const QString error = LoadDemoSeries(*m_pDefs, m_Dir.filePath(QStringLiteral("Init/Config.bin")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_pDefs->m_strTitle = QStringLiteral("Velquist");
    m_pDefs->m_nComPort = COM;
    m_pDefs->m_strCommSettings = QStringLiteral("115200,N,8,1");
    QVERIFY2(m_Sim.Start(m_Dir.path(), COM,
                         {QStringLiteral("--slave"), QStringLiteral("7"), QStringLiteral("--baud"), QStringLiteral("19200"),
                          QStringLiteral("--parity"), QStringLiteral("E"), QStringLiteral("--line-timing")}),
             qPrintable(m_Sim.Error()));
    m_pBoxes = std::make_unique<MessageRecorder>();
    m_pDlg = std::make_unique<CQuorvantDlg>(*m_pDefs, m_Dir.path());
    QVERIFY(m_pDlg->IsInitialised());
    m_pDlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pDlg.get()));
    // The monitor records the scan's traffic as well.
    m_pDlg->Ctl<QPushButton>(IDC_BTN_TRAFFIC)->click();
    QVERIFY(m_pDlg->Diag().TrafficWnd());
}

void tst_CBusScanWnd::cleanupTestCase()
{
    m_pDlg.reset();
    m_pBoxes.reset();
    m_Sim.Stop();
}

void tst_CBusScanWnd::anOpenPortIsOfferedToClose()
{
    m_pDlg->m_btnOpenPort->click();
    QVERIFY(m_pDlg->Engine().m_bPortWanted);
    const QString question = QStringLiteral("COM%1 is open. The bus scan needs the port for itself.\r\nClose the port and scan?").arg(COM);
    {
        // No: the port stays open and no scan begins.
        CModalScript script;
        m_pBoxes->Answer(IDNO);
        m_pDlg->Ctl<QPushButton>(IDC_BTN_SCAN)->click();
        QCOMPARE(m_pBoxes->Texts(), QStringList{question});
        QCOMPARE(m_pBoxes->m_Shown[0].caption, QStringLiteral("Bus scan"));
        QCOMPARE(m_pBoxes->m_Shown[0].buttons, int(MB_YESNO));
        QCOMPARE(script.m_Seen, QStringList());
        QVERIFY(m_pDlg->Engine().m_bPortWanted);
    }
    m_pBoxes->Clear();
    {
        // Yes: the port closes as Open port closes it, then the scan opens.
        CModalScript script;
        bool closedMeanwhile = false;
        script.Expect<CBusScanWnd>([&](CBusScanWnd *dlg) {
            closedMeanwhile = !m_pDlg->Engine().m_bPortWanted;
            dlg->reject();
        });
        m_pBoxes->Answer(IDYES);
        m_pDlg->Ctl<QPushButton>(IDC_BTN_SCAN)->click();
        QCOMPARE(m_pBoxes->Texts(), QStringList{question});
        QCOMPARE(script.m_Seen, QStringList{QStringLiteral("CBusScanWnd")});
        QVERIFY(closedMeanwhile);
        QCOMPARE(m_pDlg->CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM%1 port is close!").arg(COM));
        QCOMPARE(m_pDlg->CtlText(IDC_BTN_OPENPORT), QStringLiteral("Open port"));
    }
    m_pBoxes->Clear();
}

void tst_CBusScanWnd::findsTheDriveAndUsesIt()
{
    CTrafficLog &log = m_pDlg->TrafficLog();
    const quint64 firstSeq = log.NextSeq();
    CModalScript script(WAIT_MS);
    script.Expect<CBusScanWnd>([&](CBusScanWnd *dlg) {
        const auto close = qScopeGuard([dlg] { dlg->reject(); });
        QVERIFY(dlg->isModal());
        QCOMPARE(dlg->PortChoice()->currentText(), QStringLiteral("COM%1").arg(COM));
        Choose(dlg, 5, 8, {9600, 19200}, QStringLiteral("EO"), 40);
        QCOMPARE(dlg->StatusLabel()->text(), QStringLiteral("16 requests: 4 line settings, 4 IDs each; at most about 2 s."));
        QVERIFY(!dlg->UseButton()->isEnabled());
        dlg->StartButton()->click();
        QVERIFY(dlg->IsScanning());
        QCOMPARE(dlg->StartButton()->text(), QStringLiteral("Cancel"));
        QVERIFY(!dlg->FirstId()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->IsScanning(), WAIT_MS);
        QCOMPARE(dlg->StatusLabel()->text(), QStringLiteral("Done: 1 drive found."));
        QCOMPARE(dlg->Progress()->value(), 16);
        QCOMPARE(dlg->Progress()->maximum(), 16);
        QTreeWidget *found = dlg->FoundList();
        QCOMPARE(found->topLevelItemCount(), 1);
        const QTreeWidgetItem *item = found->topLevelItem(0);
        // What it reports: the run state and alarm the series names.
        QCOMPARE((QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}),
                 (QStringList{QStringLiteral("COM%1").arg(COM), QStringLiteral("19200,E,8,1"), QStringLiteral("7"),
                              QStringLiteral("run state stop, no alarm")}));
        QVERIFY(dlg->UseButton()->isEnabled());
        dlg->UseButton()->click();
        QVERIFY(!dlg->isVisible());
    });
    m_pDlg->Ctl<QPushButton>(IDC_BTN_SCAN)->click();
    QCOMPARE(script.m_Seen, QStringList{QStringLiteral("CBusScanWnd")});
    QCOMPARE(script.m_Unexpected, QStringList());
    QCOMPARE(script.Pending(), 0);
    // Use says what it set.
    QCOMPARE(m_pBoxes->Texts(), QStringList{QStringLiteral("COM%1 at 19200,E,8,1 is now the port of Config (saved in "
                                                           "Init/Config.bin), and servo ID 7 the drive the commands go "
                                                           "to.\r\nOpen port talks to it.").arg(COM)});
    QCOMPARE(m_pBoxes->m_Shown[0].icon, int(MB_ICONINFORMATION));
    m_pBoxes->Clear();

    // Taken as Config and ID take their values: in force, saved, shown.
    QCOMPARE(m_pDefs->m_nComPort, COM);
    QCOMPARE(m_pDefs->m_strCommSettings, QStringLiteral("19200,E,8,1"));
    CConfigFile saved;
    QVERIFY(saved.Read(CProgramFolders::ConfigPathIn(m_Dir.path())));
    QCOMPARE(saved.SettingsText(), QStringLiteral("19200,E,8,1"));
    QCOMPARE(saved.nPort, COM);
    QCOMPARE(m_pDlg->Engine().m_nServoId, 7);
    QCOMPARE(m_pDlg->CtlText(IDC_STATIC_TARGET), QStringLiteral("The servo of device ID \"7\" will respond to these commands."));
    QVERIFY2(m_pDlg->CtlText(IDC_STATIC_PORTINFO).endsWith(QStringLiteral("COM%1 19200,E,8,1").arg(COM)),
             qPrintable(m_pDlg->CtlText(IDC_STATIC_PORTINFO)));

    // The scan went through the monitor's tap: every setting opened, ID 7 answered its
    // probe and then told its run state and alarm; the IDs where no drive is were silent,
    // which the monitor counts apart from time-outs.
    quint64 next = 0;
    const QVector<TRAFFIC_FRAME> frames = log.Since(firstSeq, &next);
    QStringList opened, replies;
    int sent = 0, silences = 0, timeouts = 0;
    for (const TRAFFIC_FRAME &f : frames) {
        if (f.byKind == TK_OPENED)
            opened << QString::fromLatin1(f.bytes);
        sent += f.byKind == TK_SENT;
        silences += f.byVerdict == TV_SILENCE;
        timeouts += f.byVerdict == TV_TIMEOUT;
        if (f.byVerdict == TV_REPLY)
            replies << m_pDlg->Diag().TrafficWnd()->Meaning().Meaning(f);
    }
    QCOMPARE(opened, (QStringList{"9600,E,8,1", "9600,O,8,1", "19200,E,8,1", "19200,O,8,1"}));
    QCOMPARE(sent, 18);
    QCOMPARE(replies, (QStringList{"ID 7: P0.00 Control mode = 5", "ID 7: Run state = 0 (stop)", "ID 7: Alarm code = 0 (none)"}));
    QCOMPARE(silences, 15);
    QCOMPARE(timeouts, 0);
    CTrafficWnd *monitor = m_pDlg->Diag().TrafficWnd();
    monitor->Refresh();
    QVERIFY(monitor->CounterLabel(CTrafficWnd::CNT_SILENCES)->text().toInt() >= 15);
    QCOMPARE(monitor->CounterLabel(CTrafficWnd::CNT_TIMEOUTS)->text(), QStringLiteral("0"));

    // The next Open port talks to the drive found.
    m_pDlg->m_btnOpenPort->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_pDlg->CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM%1 port is connected!").arg(COM),
                              WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(m_pDlg->CtlText(IDC_MON_VOLTAGE) != QLatin1String("0.0V"), WAIT_MS);
    m_pDlg->m_btnOpenPort->click();
    QCOMPARE(m_pBoxes->Texts(), QStringList());
}

void tst_CBusScanWnd::cancelStopsBeforeTheNextRequest()
{
    CTrafficLog &log = m_pDlg->TrafficLog();
    quint64 atCancel = 0;
    CModalScript script(WAIT_MS);
    script.Expect<CBusScanWnd>([&](CBusScanWnd *dlg) {
        const auto close = qScopeGuard([dlg] { dlg->reject(); });
        Choose(dlg, 1, 247, {9600, 19200, 38400}, QStringLiteral("NEO"), 100);
        dlg->StartButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dlg->Progress()->value() >= 3, WAIT_MS);
        atCancel = log.NextSeq();
        dlg->StartButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->IsScanning(), WAIT_MS);
        QVERIFY2(dlg->StatusLabel()->text().startsWith(QLatin1String("Cancelled after ")), qPrintable(dlg->StatusLabel()->text()));
        QVERIFY(dlg->Progress()->value() < dlg->Progress()->maximum());
        QCOMPARE(dlg->StartButton()->text(), QStringLiteral("Start scan"));
        // Started again and closed while it runs: the window waits for the scan to let go.
        dlg->StartButton()->click();
        QVERIFY(dlg->IsScanning());
        dlg->CloseButton()->click();
    });
    m_pDlg->Ctl<QPushButton>(IDC_BTN_SCAN)->click();
    QCOMPARE(script.m_Seen, QStringList{QStringLiteral("CBusScanWnd")});
    QCOMPARE(script.m_Unexpected, QStringList());
    // At most the request already on the line when Cancel came.
    quint64 next = 0;
    int sentAfter = 0;
    bool reopened = false;
    for (const TRAFFIC_FRAME &f : log.Since(atCancel, &next)) {
        reopened = reopened || f.byKind == TK_OPENED;
        if (!reopened)
            sentAfter += f.byKind == TK_SENT;
    }
    QVERIFY2(sentAfter <= 1, qPrintable(QString::number(sentAfter)));
    QVERIFY(reopened);
    // The ID found before stays.
    QCOMPARE(m_pDlg->Engine().m_nServoId, 7);
    QCOMPARE(m_pBoxes->Texts(), QStringList());
}

void tst_CBusScanWnd::choicesComeBackAtTheNextScan()
{
    QTemporaryDir settings;
    QVERIFY(settings.isValid());
    CVqSettings::UseFile(settings.filePath(QStringLiteral("velquist.ini")));
    const auto off = qScopeGuard([] { CVqSettings::UseFile(QString()); });
    const QRect place(50, 40, 640, 520);
    CModalScript script(WAIT_MS);
    script.Expect<CBusScanWnd>([&](CBusScanWnd *dlg) {
        const auto close = qScopeGuard([dlg] { dlg->reject(); });
        // Nothing remembered yet: the defaults.
        QCOMPARE(dlg->LastId()->value(), 247);
        QVERIFY(dlg->BaudBox(9600)->isChecked() && !dlg->BaudBox(4800)->isChecked());
        Choose(dlg, 3, 12, {4800, 57600}, QStringLiteral("O"), 120);
        dlg->setGeometry(place);
    });
    script.Expect<CBusScanWnd>([&](CBusScanWnd *dlg) {
        const auto close = qScopeGuard([dlg] { dlg->reject(); });
        QCOMPARE(dlg->PortChoice()->currentText(), QStringLiteral("COM%1").arg(COM));
        QCOMPARE(dlg->FirstId()->value(), 3);
        QCOMPARE(dlg->LastId()->value(), 12);
        QCOMPARE(dlg->TimeoutMs()->value(), 120);
        for (int baud : CBusScanWnd::BAUDS)
            QCOMPARE(dlg->BaudBox(baud)->isChecked(), baud == 4800 || baud == 57600);
        QVERIFY(!dlg->ParityBox('N')->isChecked() && !dlg->ParityBox('E')->isChecked() && dlg->ParityBox('O')->isChecked());
        QCOMPARE(dlg->StatusLabel()->text(), QStringLiteral("20 requests: 2 line settings, 10 IDs each; at most about 5 s."));
        QCOMPARE(dlg->geometry(), place);
    });
    m_pDlg->Ctl<QPushButton>(IDC_BTN_SCAN)->click();
    m_pDlg->Ctl<QPushButton>(IDC_BTN_SCAN)->click();
    QCOMPARE(script.m_Seen, (QStringList{QStringLiteral("CBusScanWnd"), QStringLiteral("CBusScanWnd")}));
    QCOMPARE(script.m_Unexpected, QStringList());
    QCOMPARE(script.Pending(), 0);
    QCOMPARE(m_pBoxes->Texts(), QStringList());
}

// A Modbus TCP gateway kept as a network port: no line settings to try, the unit
// identifiers alone; the monitor shows the frames as they went over the socket.
void tst_CBusScanWnd::scansAGatewayByUnitAlone()
{
    constexpr int NET_COM = 15;
    ServoSimProcess gateway;
    QVERIFY2(gateway.Start(m_Dir.path(), 1, {"--slave", "9", "--listen", "0", "--protocol", "modbus-tcp"}),
             qPrintable(gateway.Error()));
    QCOMPARE(CComPortMap(m_Dir.path()).SetNetworkPort(NET_COM, gateway.Address()), QString());
    const auto forget = qScopeGuard([this] { CComPortMap(m_Dir.path()).RemoveNetworkPort(NET_COM); });
    CTrafficLog &log = m_pDlg->TrafficLog();
    const quint64 firstSeq = log.NextSeq();
    CModalScript script(WAIT_MS);
    script.Expect<CBusScanWnd>([&](CBusScanWnd *dlg) {
        const auto close = qScopeGuard([dlg] { dlg->reject(); });
        const int at = dlg->PortChoice()->findText(QStringLiteral("COM%1").arg(NET_COM));
        QVERIFY(at >= 0);
        QCOMPARE(dlg->PortChoice()->itemData(at, Qt::ToolTipRole).toString(), gateway.Address());
        dlg->PortChoice()->setCurrentIndex(at);
        QVERIFY(!dlg->BaudBox(9600)->isEnabled());
        QVERIFY(!dlg->ParityBox('E')->isEnabled());
        dlg->FirstId()->setValue(7);
        dlg->LastId()->setValue(10);
        dlg->TimeoutMs()->setValue(40);
        QVERIFY2(dlg->StatusLabel()->text().startsWith(QStringLiteral("4 requests: 1 line settings, 4 IDs each")),
                 qPrintable(dlg->StatusLabel()->text()));
        dlg->StartButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->IsScanning(), WAIT_MS);
        QCOMPARE(dlg->StatusLabel()->text(), QStringLiteral("Done: 1 drive found."));
        QCOMPARE(dlg->FoundList()->topLevelItemCount(), 1);
        QCOMPARE(dlg->FoundList()->topLevelItem(0)->text(2), QStringLiteral("9"));
        // The other port brings the line settings back.
        dlg->PortChoice()->setCurrentIndex(dlg->PortChoice()->findText(QStringLiteral("COM%1").arg(COM)));
        QVERIFY(dlg->BaudBox(9600)->isEnabled());
    });
    m_pDlg->Ctl<QPushButton>(IDC_BTN_SCAN)->click();
    QCOMPARE(script.m_Unexpected, QStringList());
    QCOMPARE(script.Pending(), 0);
    quint64 next = 0;
    int opened = 0, withHeader = 0;
    for (const TRAFFIC_FRAME &f : log.Since(firstSeq, &next)) {
        opened += f.byKind == TK_OPENED;
        // Each request as it went over the socket: transaction, protocol 0, length 6, unit.
        if (f.byKind == TK_SENT && f.wire.size() == 12 && f.wire.mid(2, 4) == QByteArray::fromHex("00000006")
            && quint8(f.wire.at(6)) == quint8(f.bytes.at(0)))
            ++withHeader;
    }
    QCOMPARE(opened, 1);
    QVERIFY2(withHeader >= 4, qPrintable(QString::number(withHeader)));
    m_pBoxes->Clear();
}

QTEST_MAIN(tst_CBusScanWnd)
#include "tst_CBusScanWnd.moc"
