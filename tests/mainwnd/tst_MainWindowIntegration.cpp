// The main window with its own serial port against the simulated drive over a real
// pseudo-terminal: the window's 20 ms timer runs for real, so waits use QTRY_* with
// generous limits.
#include "MessageRecorder.h"
#include "ServoSimProcess.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CLoadSequence.h"
#include "core/series/CMonitor.h"
#include "gui/mainwnd/CQuorvantDlg.h"
#include "core/line/CCommEngine.h"
#include "core/base/ResourceIds.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {
// The same port number goes to the definition tables and to the simulator, so the window opens the
// simulator's terminal; it also appears in the expected status texts.
constexpr int COM = 9;
// Upper bound of each QTRY_* wait; a passing check returns as soon as its condition holds.
constexpr int WAIT_MS = 10000;
}

class tst_MainWindowIntegration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void runsStopsAndShowsAlarms();

private:
    QTemporaryDir m_Dir;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    ServoSimProcess m_Sim;
};

// Loads the workbook copy once and starts the simulator; the test slot then shares m_pDefs and
// m_Sim.
void tst_MainWindowIntegration::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    QVERIFY(QDir(m_Dir.path()).mkpath(QStringLiteral("Inverter")));
    // The demo series of the build tree, served by the simulator as well.
    const QString workbook = m_Dir.filePath(QStringLiteral("Inverter/KL850.dat"));
    QVERIFY(QFile::copy(qEnvironmentVariable("VQ_PROGRAM_DIR") + QStringLiteral("/Inverter/KL850.dat"), workbook));

    m_pDefs = std::make_unique<CDefinitionTables>();
    // Alive over the load, the recorder collects message boxes in m_Shown; the load must produce
    // none.
    MessageRecorder boxes;
    CLoadSequence load(*m_pDefs);
    QVERIFY(load.BeginLoad(workbook, m_Dir.filePath(QStringLiteral("Init/Config.bin"))));
    CLoadSequence::StepResult r = CLoadSequence::LOAD_RUNNING;
    // Step advances the load piece by piece; the 1000-step bound turns a load stuck in
    // LOAD_RUNNING into a failed comparison instead of a hang.
    for (int i = 0; i < 1000 && r == CLoadSequence::LOAD_RUNNING; ++i)
        r = load.Step();
    QCOMPARE(r, CLoadSequence::LOAD_DONE);
    QVERIFY(boxes.m_Shown.isEmpty());
    m_pDefs->m_strTitle = QStringLiteral("Velquist");
    m_pDefs->m_nComPort = COM;
    m_pDefs->m_strCommSettings = QStringLiteral("115200,N,8,1");
    m_pDefs->m_nExcFrameLen = 8;

    // On failure, QVERIFY2 reports the simulator's own error text.
    QVERIFY2(m_Sim.Start(m_Dir.path(), COM), qPrintable(m_Sim.Error()));
}

void tst_MainWindowIntegration::cleanupTestCase()
{
    // Stops the simulator process started in initTestCase.
    m_Sim.Stop();
}

void tst_MainWindowIntegration::runsStopsAndShowsAlarms()
{
    MessageRecorder boxes;
    CQuorvantDlg dlg(*m_pDefs, m_Dir.path());
    QVERIFY(dlg.IsInitialised());
    // The tree's first top-level item holds one child per group of the loaded series.
    QCOMPARE(dlg.m_treeGroup->topLevelItem(0)->childCount(), m_pDefs->m_nGroupCount);
    QVERIFY(m_pDefs->m_nGroupCount > 0);

    dlg.m_btnOpenPort->click();
    QTRY_COMPARE_WITH_TIMEOUT(dlg.CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM%1 port is connected!").arg(COM), WAIT_MS);
    // A voltage other than 0.0V shows the monitor has actually polled the drive, not merely that
    // the port opened.
    QTRY_COMPARE_WITH_TIMEOUT(dlg.CtlText(IDC_MON_VOLTAGE).endsWith(u'V') && dlg.CtlText(IDC_MON_VOLTAGE) != QStringLiteral("0.0V"),
                              true, WAIT_MS);

    dlg.Ctl<QLineEdit>(IDC_EDIT_SPEED)->setText(QStringLiteral("-600"));
    dlg.Ctl<QPushButton>(IDC_BTN_SET)->click();
    dlg.Ctl<QPushButton>(IDC_BTN_FORWARD)->click();
    QTRY_COMPARE_WITH_TIMEOUT(dlg.CtlText(IDC_RUN_STATE), QStringLiteral("RUN"), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(dlg.CtlText(IDC_RUN_INFO),
                              QStringLiteral("the servo is forward run.the speed of setting is -600."), WAIT_MS);
    // Forward runs at the set-point's magnitude.
    QTRY_COMPARE_WITH_TIMEOUT(dlg.CtlText(IDC_MON_SPEED), QStringLiteral("600"), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(dlg.CtlText(IDC_MON_CURRENT), QStringLiteral("2.00A"), WAIT_MS);
    QCOMPARE(dlg.Engine().m_bServoRunning, 1);

    dlg.Ctl<QPushButton>(IDC_BTN_REVERSE)->click();
    QTRY_COMPARE_WITH_TIMEOUT(dlg.CtlText(IDC_MON_SPEED), QStringLiteral("-600"), WAIT_MS);

    // The simulator takes text commands and answers "ok"; alarm 5 makes the drive report alarm
    // code 5.
    QCOMPARE(m_Sim.Command(QStringLiteral("alarm 5")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(dlg.CtlText(IDC_RUN_INFO), QStringLiteral("Er.05. Alarm code is 5."), WAIT_MS);
    QVERIFY(dlg.Monitor().m_strStateWord.startsWith(QStringLiteral("Drive overheat")));
    // The alarm clears the engine's running flag.
    QCOMPARE(dlg.Engine().m_bServoRunning, 0);
    // The alarm word blinks: blanked, then shown again.
    QTRY_COMPARE_WITH_TIMEOUT(dlg.CtlText(IDC_RUN_STATE), QString(), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(dlg.CtlText(IDC_RUN_STATE).startsWith(QStringLiteral("Drive overheat")), WAIT_MS);

    // Alarm 0 clears the alarm, and the run info goes back to the stopped text.
    QCOMPARE(m_Sim.Command(QStringLiteral("alarm 0")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(dlg.CtlText(IDC_RUN_INFO), QStringLiteral("The servo is stop."), WAIT_MS);
    QVERIFY(boxes.m_Shown.isEmpty());

    // "All Servo": the set-point goes out as a broadcast and the drive applies it.
    const int setPoint = m_pDefs->m_OperationValue[OP_SPEED_SET_A];
    dlg.Ctl<QRadioButton>(IDC_RADIO_ALL)->click();
    QCOMPARE(dlg.CtlText(IDC_STATIC_TARGET), QStringLiteral("All servos will respond to these commands."));
    dlg.Ctl<QLineEdit>(IDC_EDIT_SPEED)->setText(QStringLiteral("321"));
    dlg.Ctl<QPushButton>(IDC_BTN_SET)->click();
    // The request at the ring's input index after the click must carry slave address 0, the
    // broadcast, and the set-point register.
    const COMM_REQUEST &sent = dlg.Engine().m_CmdRing[dlg.Engine().m_nCmdRingIn];
    QCOMPARE(int(sent.bySlave), 0);
    QCOMPARE(sent.nAddr, setPoint);
    // The simulator's get reads that register back, retried until 321 has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(m_Sim.Command(QStringLiteral("get %1").arg(setPoint)), QStringLiteral("321"), WAIT_MS);
    QVERIFY(boxes.m_Shown.isEmpty());

    // The same button closes the port again.
    dlg.m_btnOpenPort->click();
    QCOMPARE(dlg.CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM%1 port is close!").arg(COM));
}

QTEST_MAIN(tst_MainWindowIntegration)
#include "tst_MainWindowIntegration.moc"
