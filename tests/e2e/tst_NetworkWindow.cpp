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
#include "core/series/CDefinitionTables.h"
#include "core/series/CValueFormat.h"
#include "gui/mainwnd/CQuorvantDlg.h"
#include "gui/startup/CTestCtlInit.h"
#include "gui/transfer/CParameterModifyDlg.h"
#include "gui/transfer/CUpateParameterDlg.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {
constexpr int WAIT_MS = 15000;
}

class tst_NetworkWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void editOneOnEachPeer_data();
    void editOneOnEachPeer();
    void readAllOverModbusTcp();
    void droppedConnectionAndOpenAgain();
    void cleanup();

private:
    CQuorvantDlg &Wnd() { return *m_pWnd; }
    QPushButton *Button(int id) { return m_pWnd->Ctl<QPushButton>(id); }
    void UsePort(const QString &address, const QString &settings);
    void OpenPort();
    void ClosePort();
    QStringList TakeBoxes();

    QTemporaryDir m_Dir;
    ServoSimProcess m_TcpSim, m_PtySim, m_RfcSim;
    Ser2netProcess m_Raw, m_Rfc;
    PymodbusProcess m_Py;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<CQuorvantDlg> m_pWnd;
    std::unique_ptr<MessageRecorder> m_pBoxes;
};

void tst_NetworkWindow::initTestCase()
{
    const QString error = MakeProgramFolder(m_Dir);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_pBoxes = std::make_unique<MessageRecorder>();
    QVERIFY2(m_TcpSim.Start(m_Dir.path(), 2, {"--listen", "0", "--protocol", "modbus-tcp"}), qPrintable(m_TcpSim.Error()));
    if (Ser2netProcess::Available()) {
        QVERIFY2(m_PtySim.Start(m_Dir.path(), 3), qPrintable(m_PtySim.Error()));
        QVERIFY2(m_Raw.Start(m_PtySim.PtyPath(), false), qPrintable(m_Raw.Error()));
        QVERIFY2(m_RfcSim.Start(m_Dir.path(), 4, {"--baud", "19200", "--line-timing"}), qPrintable(m_RfcSim.Error()));
        QVERIFY2(m_Rfc.Start(m_RfcSim.PtyPath(), true), qPrintable(m_Rfc.Error()));
    }
    if (PymodbusProcess::Available())
        QVERIFY2(m_Py.Start(), qPrintable(m_Py.Error()));
    QCOMPARE(CComPortMap(m_Dir.path()).SetNetworkPort(1, m_TcpSim.Address()), QString());

    m_pDefs = std::make_unique<CDefinitionTables>();
    m_pDefs->m_strTitle = QStringLiteral("Velquist");
    int ticks = 0;
    qint64 ms = 0;
    {
        CTestCtlInit init(*m_pDefs, m_Dir.path());
        RunStartUp(init, {}, &ticks, &ms);
    }
    QCOMPARE(m_pDefs->m_bLoaded, 1);
    m_pWnd = std::make_unique<CQuorvantDlg>(*m_pDefs, m_Dir.path());
    QVERIFY(m_pWnd->IsInitialised());
    m_pWnd->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWnd.get()));
    QCOMPARE(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is close!"));
    // P1 Gain and Filter on show, as for an edit.
    QTreeWidget *tree = Wnd().m_treeGroup;
    QTreeWidgetItem *group = tree->topLevelItem(0)->child(1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(group).center());
}

void tst_NetworkWindow::cleanup()
{
    // A failed step leaves the port closed for the next.
    if (m_pWnd && Wnd().Engine().m_bPortWanted)
        QTest::mouseClick(Button(IDC_BTN_OPENPORT), Qt::LeftButton);
    m_pBoxes->Clear();
}

void tst_NetworkWindow::cleanupTestCase()
{
    m_pWnd.reset();
    m_pBoxes.reset();
}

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
    if (Wnd().Engine().m_bPortWanted)
        QTest::mouseClick(Button(IDC_BTN_OPENPORT), Qt::LeftButton);
    QCOMPARE(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is close!"));
}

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
    QFETCH(QString, peer);
    ServoSimProcess *sim = nullptr;
    if (peer == QLatin1String("sim")) {
        UsePort(m_TcpSim.Address(), QStringLiteral("115200,N,8,1"));
        sim = &m_TcpSim;
    } else if (peer == QLatin1String("pymodbus")) {
        if (!PymodbusProcess::Available())
            QSKIP("Debian's python3-pymodbus is not installed (./vq installs it)");
        UsePort(m_Py.Address(), QStringLiteral("115200,N,8,1"));
    } else {
        if (!Ser2netProcess::Available())
            QSKIP("ser2net is not installed (./vq installs it)");
        const bool rfc = peer == QLatin1String("rfc2217");
        // The RFC 2217 drive runs at 19200: Config's settings reach it through the server.
        UsePort(rfc ? m_Rfc.Address() : m_Raw.Address(), rfc ? QStringLiteral("19200,N,8,1") : QStringLiteral("115200,N,8,1"));
        sim = rfc ? &m_RfcSim : &m_PtySim;
    }
    OpenPort();
    CDefinitionTables &d = *m_pDefs;
    const int row = RowOfCode(d, QStringLiteral("P1.10"));
    QTreeWidget *list = Wnd().m_listParam;
    QTreeWidgetItem *item = list->topLevelItem(row - d.m_Group[1].nFirst);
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
    list->scrollToItem(item);
    const QPoint over = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, over);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, over);
    QCOMPARE(script.m_Unexpected, QStringList());
    QCOMPARE(script.Pending(), 0);
    const qint64 wanted = qRound(typed.toDouble() * 10);
    if (sim)
        QTRY_COMPARE_WITH_TIMEOUT(sim->Command(QStringLiteral("get %1").arg(d.m_ParamAddr[row])).toLongLong(), wanted, WAIT_MS);
    // The monitor's polls come back over the port.
    const int polls = Wnd().Engine().m_nTickCount;
    QTRY_VERIFY_WITH_TIMEOUT(Wnd().Engine().m_nTickCount > polls + 30, WAIT_MS);
    QCOMPARE(d.m_ParamValue[row], qint32(wanted));
    const QStringList boxes = TakeBoxes();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(" | ")));
    ClosePort();
}

void tst_NetworkWindow::readAllOverModbusTcp()
{
    UsePort(m_TcpSim.Address(), QStringLiteral("115200,N,8,1"));
    OpenPort();
    CDefinitionTables &d = *m_pDefs;
    QVERIFY(SetDriveValue(m_TcpSim, d, RowOfCode(d, QStringLiteral("P1.11")), 345));
    CModalScript script(60000);
    int result = -1;
    script.Expect<CUpateParameterDlg>([&](CUpateParameterDlg *dlg) {
        connect(dlg, &QDialog::finished, dlg, [&result](int r) { result = r; });
    });
    QTest::mouseClick(Button(IDC_BTN_READALL), Qt::LeftButton);
    QCOMPARE(script.m_Unexpected, QStringList());
    QCOMPARE(result, int(QDialog::Accepted));
    for (int r : Rows(d, HasRegister)) {
        qint64 drive = 0;
        QVERIFY(DriveValue(m_TcpSim, d, r, &drive));
        QCOMPARE(qint64(d.m_ParamValue[r]), drive);
    }
    QCOMPARE(d.m_ParamValue[RowOfCode(d, QStringLiteral("P1.11"))], 345);
    const QStringList boxes = TakeBoxes();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(" | ")));
    ClosePort();
}

void tst_NetworkWindow::droppedConnectionAndOpenAgain()
{
    UsePort(m_TcpSim.Address(), QStringLiteral("115200,N,8,1"));
    OpenPort();
    // The gateway goes away under the monitor's polls.
    QCOMPARE(m_TcpSim.Command("hangup-after 2"), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is disconnected!"), WAIT_MS);
    const QStringList boxes = TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith(QStringLiteral("COM1 lost the connection to 127.0.0.1 port ")), qPrintable(boxes[0]));
    QCOMPARE(Wnd().CtlText(IDC_BTN_OPENPORT), QStringLiteral("Open port"));
    QTest::qWait(500);
    QCOMPARE(TakeBoxes(), QStringList());  // shown once
    OpenPort();
    QCOMPARE(TakeBoxes(), QStringList());
    ClosePort();
    // A refused connection: one box naming the host and the reason.
    const int refused = NetPeers::FreePort();
    UsePort(QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(refused), QStringLiteral("115200,N,8,1"));
    QTest::mouseClick(Button(IDC_BTN_OPENPORT), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Wnd().CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is invaild!"), WAIT_MS);
    QCOMPARE(TakeBoxes(), QStringList{QStringLiteral("COM1 could not connect to 127.0.0.1 port %1: the connection was refused.")
                                          .arg(refused)});
}

QTEST_MAIN(tst_NetworkWindow)
#include "tst_NetworkWindow.moc"
