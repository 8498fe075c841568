#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the simulated drive (servo-sim) for a test and talks to its control channel.
//
//   ServoSimProcess sim;
//   QVERIFY2(sim.Start(programDir), qPrintable(sim.Error()));   // COM1 of programDir
//   QCOMPARE(sim.Command("get 256"), QString("100"));
//   sim.Command("alarm 5");                                     // answers "ok"
//
// Start links the drive as <programDir>/Init/SerialComm/COM<com> and serves the workbook
// <programDir>/Inverter/KL850.dat unless extra arguments say otherwise (for example
// {"--workbook", path} or {"--silent"}); servo-sim --help lists them all, and the control
// commands are listed in tools/servo-sim/CSimControl.h. The binary is found as
// $VQ_PROGRAM_DIR/servo-sim. The simulator is stopped by Stop or by the destructor, which
// removes the link again. Its diagnostics go to the test's standard error. Started with
// {"--listen", "0", ...} it serves a free TCP port of 127.0.0.1 instead (Address).
class ServoSimProcess
{
public:
    ServoSimProcess() = default;
    ~ServoSimProcess();
    ServoSimProcess(const ServoSimProcess &) = delete;
    ServoSimProcess &operator=(const ServoSimProcess &) = delete;

    // Starts the simulator and waits for its "ready" line. False (see Error) when the
    // binary is missing, the simulator refuses to start, or it is not ready in time.
    bool Start(const QString &programDir, int com = 1, const QStringList &extraArgs = {},
               int timeoutMs = 10000);
    // Sends one control command and returns its answer line ("ok", a number,
    // "error ..."); an empty text when the simulator does not answer in time.
    QString Command(const QString &command, int timeoutMs = 5000);
    // Ends the simulator (quit, then terminate, then kill) and waits for it.
    void Stop();

    bool IsRunning() const { return m_Process.state() != QProcess::NotRunning; }
    QString PtyPath() const { return m_strPty; }    // e.g. /dev/pts/4
    // With --listen: the address it serves, "modbus-tcp://127.0.0.1:40123".
    QString Address() const { return m_strAddress; }
    QString LinkPath() const { return m_strLink; }  // <programDir>/Init/SerialComm/COM<n>
    QString Error() const { return m_strError; }

    static QString Binary();  // $VQ_PROGRAM_DIR/servo-sim, else beside the test's folder

private:
    QString ReadLine(int timeoutMs);

    QProcess m_Process;
    QString m_strPty;
    QString m_strLink;
    QString m_strAddress;
    QString m_strError;
};
