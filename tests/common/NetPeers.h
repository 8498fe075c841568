#pragma once
#include <QProcess>
#include <QString>

// The network peers of the tests, each a child process on 127.0.0.1 that the test starts
// and that ends with it: ser2net in front of a pseudo-terminal (raw TCP and RFC 2217), and
// a Modbus TCP server from pymodbus (tests/data/pymodbus_server.py). Besides, a port where
// nothing listens and a listener that never answers a connect.
namespace NetPeers {

// A TCP port of 127.0.0.1 that nothing listens on just now.
int FreePort();
// True once something accepts connections on 127.0.0.1:port, within timeoutMs.
bool WaitListening(int port, int timeoutMs = 5000);

}  // namespace NetPeers

// ser2net serving one device (a servo-sim pty) on a free port: raw (socket://) or telnet
// with RFC 2217 (rfc2217://). The device is opened at deviceSettings ("115200n81") until a
// client sets others by RFC 2217. (One device per ser2net: two accepters on one device
// keep each other from opening it.)
class Ser2netProcess
{
public:
    ~Ser2netProcess() { Stop(); }
    bool Start(const QString &device, bool rfc2217, const QString &deviceSettings = QStringLiteral("115200n81"));
    void Stop();
    int Port() const { return m_nPort; }
    QString Address() const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(m_bRfc2217 ? "rfc2217" : "socket").arg(m_nPort);
    }
    QString Error() const { return m_strError; }
    static bool Available();

private:
    QProcess m_Process;
    int m_nPort = 0;
    bool m_bRfc2217 = false;
    QString m_strError;
};

// pymodbus's Modbus TCP server: unit 1, every holding register (its address's low byte
// times 3 until written).
class PymodbusProcess
{
public:
    ~PymodbusProcess() { Stop(); }
    bool Start();
    void Stop();
    int Port() const { return m_nPort; }
    QString Address() const { return QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(m_nPort); }
    QString Error() const { return m_strError; }
    // Debian's python3-pymodbus is there.
    static bool Available();

private:
    QProcess m_Process;
    int m_nPort = 0;
    QString m_strError;
};

// A listening socket whose queue of connections is full and never taken: a connect to
// it gets no answer, as from a host that is down behind a router.
class BlackholeListener
{
public:
    BlackholeListener();
    ~BlackholeListener();
    int Port() const { return m_nPort; }
    bool IsValid() const { return m_nPort > 0; }

private:
    int m_nFd = -1;
    int m_nPort = 0;
    int m_Fillers[4] = {-1, -1, -1, -1};
};
