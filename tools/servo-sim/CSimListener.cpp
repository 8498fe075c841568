/*
 * Parses the --listen text into an IPv4 or IPv6 socket address, opens a non-blocking listening TCP
 * socket there and records the port actually bound, then accepts connections for the caller.
 * Listen must succeed before Where or Accept mean anything. Accepted descriptors belong to the
 * caller; the destructor closes only the listening one.
 */
#include "CSimListener.h"
#include <QHostAddress>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

CSimListener::~CSimListener()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
}

QString CSimListener::Listen(const QString &where)
{
    QString host = QStringLiteral("127.0.0.1");
    QString port = where.trimmed();
    // "[::1]:5020" gives host "::1" and port "5020"; a bracket without "]:" is refused.
    if (port.startsWith(u'[')) {
        const int close = port.indexOf(QLatin1String("]:"));
        if (close < 0)
            return QStringLiteral("--listen takes [ADDR:]PORT, an IPv6 address as [ADDR]:PORT");
        host = port.mid(1, close - 1);
        port = port.mid(close + 2);
    } else if (port.contains(u':')) {
        host = port.section(u':', 0, -2);
        port = port.section(u':', -1);
    }
    bool ok = false;
    const int n = port.toInt(&ok);
    const QHostAddress address(host);
    // QHostAddress takes only numeric addresses, so a host name is refused; port 0 passes and lets
    // the kernel choose.
    if (!ok || n < 0 || n > 65535 || address.isNull())
        return QStringLiteral("--listen takes [ADDR:]PORT with a numeric address, not \"%1\"").arg(where);

    sockaddr_storage ss {};
    socklen_t len = 0;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *a6 = reinterpret_cast<sockaddr_in6 *>(&ss);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(quint16(n));
        const Q_IPV6ADDR raw = address.toIPv6Address();
        std::memcpy(&a6->sin6_addr, &raw, sizeof raw);
        len = sizeof *a6;
    } else {
        auto *a4 = reinterpret_cast<sockaddr_in *>(&ss);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(quint16(n));
        a4->sin_addr.s_addr = htonl(address.toIPv4Address());
        len = sizeof *a4;
    }
    m_nFd = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_nFd < 0)
        return QStringLiteral("cannot make a socket: %1").arg(strerror(errno));
    // SO_REUSEADDR lets a restarted simulator bind a port still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(m_nFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_nFd, reinterpret_cast<sockaddr *>(&ss), len) != 0 || ::listen(m_nFd, 8) != 0)
        return QStringLiteral("cannot listen on %1 port %2: %3").arg(host).arg(n).arg(strerror(errno));
    ::getsockname(m_nFd, reinterpret_cast<sockaddr *>(&ss), &len);
    // getsockname reports the bound port, which differs from n only when n was 0.
    m_nPort = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port
                                             : reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
    m_strHost = host;
    return QString();
}

QString CSimListener::Where() const
{
    // IPv6 hosts get brackets so that the port stays separable, as in "[::1]:5020".
    const QString host = m_strHost.contains(u':') ? u'[' + m_strHost + u']' : m_strHost;
    return QStringLiteral("%1:%2").arg(host).arg(m_nPort);
}

int CSimListener::Accept()
{
    // Also -1 when no connection is pending, since the listening socket does not block.
    const int fd = ::accept4(m_nFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}
