/*
 * Runs servo-sim as a child process. Start finds the program through Binary, launches it with the
 * program folder and COM number, and parses its first output line, "ready <link-or-address>
 * <pty>". Command writes one line to its input and reads one answer line through ReadLine. Stop
 * asks it to quit and escalates to terminate and kill.
 */
#include "ServoSimProcess.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

ServoSimProcess::~ServoSimProcess()
{
    Stop();
}

QString ServoSimProcess::Binary()
{
    // Without the variable (a test started by hand from build/tests) the build root is
    // the folder above the test.
    QString dir = qEnvironmentVariable("VQ_PROGRAM_DIR");
    // e.g. a test at build/tests/foo looks for build/servo-sim after cleanPath.
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    return QDir::cleanPath(dir + QStringLiteral("/servo-sim"));
}

bool ServoSimProcess::Start(const QString &programDir, int com, const QStringList &extraArgs,
                            int timeoutMs)
{
    Stop();
    m_strError.clear();
    m_strAddress.clear();
    const QString bin = Binary();
    if (!QFileInfo(bin).isExecutable()) {
        m_strError = QStringLiteral("no simulator at %1 (is VQ_PROGRAM_DIR set?)").arg(bin);
        return false;
    }
    m_Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_Process.start(bin, QStringList{QStringLiteral("--program-dir"), programDir,
                                     QStringLiteral("--com"), QString::number(com)}
                             + extraArgs);
    if (!m_Process.waitForStarted(timeoutMs)) {
        m_strError = QStringLiteral("servo-sim did not start: %1").arg(m_Process.errorString());
        return false;
    }
    const QString ready = ReadLine(timeoutMs);
    // "ready COM1 /dev/pts/4" gives LinkPath <programDir>/Init/SerialComm/COM1 and PtyPath
    // /dev/pts/4.
    const QStringList w = ready.split(u' ');
    // An empty line means ReadLine gave up because the process ended or the time ran out.
    if (w.size() != 3 || w[0] != QLatin1String("ready")) {
        m_strError = ready.isEmpty() ? QStringLiteral("servo-sim ended or was not ready in time")
                                     : QStringLiteral("servo-sim said: %1").arg(ready);
        Stop();
        return false;
    }
    // A second word containing "://" is a network address; the pty and link are then left as they
    // were.
    if (w[1].contains(QLatin1String("://"))) {
        m_strAddress = w[1];
        return true;
    }
    m_strPty = w[2];
    m_strLink = programDir + QStringLiteral("/Init/SerialComm/") + w[1];
    return true;
}

QString ServoSimProcess::ReadLine(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_Process.canReadLine()) {
        if (m_Process.state() == QProcess::NotRunning || deadline.hasExpired())
            return QString();
        // Waits for the remaining time, but at least 1 ms.
        m_Process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    // trimmed drops the newline and any surrounding spaces.
    return QString::fromLocal8Bit(m_Process.readLine()).trimmed();
}

QString ServoSimProcess::Command(const QString &command, int timeoutMs)
{
    // An empty answer when the simulator is not running, as when it times out.
    if (!IsRunning())
        return QString();
    m_Process.write(command.toLocal8Bit() + '\n');
    m_Process.waitForBytesWritten(timeoutMs);
    return ReadLine(timeoutMs);
}

void ServoSimProcess::Stop()
{
    if (!IsRunning())
        return;
    // The quit command goes first, and closing the input then lets the simulator see end of input.
    m_Process.write("quit\n");
    m_Process.closeWriteChannel();
    if (!m_Process.waitForFinished(3000)) {
        m_Process.terminate();
        if (!m_Process.waitForFinished(3000)) {
            m_Process.kill();
            m_Process.waitForFinished(3000);
        }
    }
}
