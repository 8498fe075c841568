/*
 * Starts and stops the tests' network peers. FreePort picks a port, and each Start launches its
 * child on it, then polls the kernel's socket tables through WaitListening until the port is in
 * LISTEN state. Stop and the destructors end the child through EndProcess. BlackholeListener
 * builds, from raw sockets, a listener whose backlog is full.
 */
#include "NetPeers.h"
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QString PYTHON = QStringLiteral("/usr/bin/python3");  // Debian's, which has pymodbus
const QString SER2NET = QStringLiteral("/usr/sbin/ser2net");

// Closes the child's input, asks it to terminate, and kills it if it has not finished within 3
// seconds; a process that is not running is left alone.
void EndProcess(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.closeWriteChannel();
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}
}  // namespace

int NetPeers::FreePort()
{
    // Port 0 lets the kernel choose the port; the server is released on return, and 0 means listen
    // failed.
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}

bool NetPeers::WaitListening(int port, int timeoutMs)
{
    // Read from the kernel's table rather than by connecting: a probing connection would
    // make a device server open its device.
    const QByteArray local = QStringLiteral(":%1 ").arg(port, 4, 16, QLatin1Char('0')).toUpper().toLatin1();
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Both the IPv4 and the IPv6 tables are read; a table that cannot be opened is skipped.
        for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
            QFile f(QString::fromLatin1(table));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            // The port is matched as four upper-case hex digits between ':' and a space, e.g. 5020
            // is ":139C "; the space appended to column 1 keeps a shorter port from matching the
            // tail of a longer one.
            for (const QByteArray &line : f.readAll().split('\n')) {
                const QList<QByteArray> cols = line.simplified().split(' ');
                // sl local_address rem_address st ...; state 0A is LISTEN.
                if (cols.size() > 3 && (cols[1] + ' ').endsWith(local) && cols[3] == "0A")
                    return true;
            }
        }
        // Polls every 20 ms until the deadline.
        QThread::msleep(20);
    }
    return false;
}

bool Ser2netProcess::Available()
{
    return QFileInfo(SER2NET).isExecutable();
}

bool Ser2netProcess::Start(const QString &device, bool rfc2217, const QString &deviceSettings)
{
    // Stopping first means a second Start replaces the running ser2net.
    Stop();
    m_bRfc2217 = rfc2217;
    m_nPort = NetPeers::FreePort();
    const QStringList yaml{
        QStringLiteral("connection: &port"),
        QStringLiteral("  accepter: %1tcp,127.0.0.1,%2").arg(rfc2217 ? "telnet(rfc2217)," : "").arg(m_nPort),
        QStringLiteral("  connector: serialdev,%1,%2,local").arg(device, deviceSettings),
    };
    QStringList args{QStringLiteral("-n"), QStringLiteral("-u")};
    // Each configuration line is passed as its own -Y argument.
    for (const QString &line : yaml)
        args << QStringLiteral("-Y") << line;
    m_Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // ser2net's standard output is discarded; its errors reach the test's standard error.
    m_Process.setStandardOutputFile(QProcess::nullDevice());
    m_Process.start(SER2NET, args);
    if (!m_Process.waitForStarted(5000)) {
        m_strError = QStringLiteral("ser2net did not start: %1").arg(m_Process.errorString());
        return false;
    }
    // A ser2net that started but does not listen is stopped before returning false.
    if (!NetPeers::WaitListening(m_nPort)) {
        m_strError = QStringLiteral("ser2net does not listen on %1").arg(m_nPort);
        Stop();
        return false;
    }
    return true;
}

void Ser2netProcess::Stop()
{
    EndProcess(m_Process);
}

bool PymodbusProcess::Available()
{
    QProcess p;
    p.start(PYTHON, {QStringLiteral("-c"), QStringLiteral("import pymodbus.server")});
    // Passes only when the import exits normally with code 0 within 20 seconds.
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool PymodbusProcess::Start()
{
    Stop();
    m_nPort = NetPeers::FreePort();
    m_Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_Process.start(PYTHON, {QStringLiteral(VQ_TEST_DATA_DIR "/pymodbus_server.py"), QString::number(m_nPort)});
    const QDeadlineTimer deadline(20000);
    // Waits up to 20 seconds for the script's first line, stopping early if the process ends.
    while (!m_Process.canReadLine() && !deadline.hasExpired() && m_Process.state() != QProcess::NotRunning)
        m_Process.waitForReadyRead(100);
    if (!m_Process.canReadLine() || !NetPeers::WaitListening(m_nPort)) {
        m_strError = QStringLiteral("the pymodbus server did not start");
        Stop();
        return false;
    }
    // The announcement line is consumed so it does not stay in the buffer.
    m_Process.readLine();
    return true;
}

void PymodbusProcess::Stop()
{
    EndProcess(m_Process);
}

BlackholeListener::BlackholeListener()
{
    m_nFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Binding to port 0 takes a free port, and backlog 0 keeps the queue as short as the kernel
    // allows; on any failure m_nPort stays 0, which IsValid reports.
    if (m_nFd < 0 || ::bind(m_nFd, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(m_nFd, 0) != 0)
        return;
    ::getsockname(m_nFd, reinterpret_cast<sockaddr *>(&a), &len);
    // Connections nobody accepts fill the queue; the kernel then drops further SYNs.
    for (int &fd : m_Fillers) {
        // Non-blocking, so each connect returns at once instead of waiting for the handshake.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr *>(&a), len);
    }
    // Gives the kernel time to complete the fillers' handshakes, so the queue is full before a
    // test connects.
    QThread::msleep(50);
    m_nPort = ntohs(a.sin_port);
}

BlackholeListener::~BlackholeListener()
{
    // Only descriptors that were created are closed.
    for (int fd : m_Fillers)
        if (fd >= 0)
            ::close(fd);
    if (m_nFd >= 0)
        ::close(m_nFd);
}
