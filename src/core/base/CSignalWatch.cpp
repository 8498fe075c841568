/*
 * On POSIX systems, routes SIGTERM, SIGINT and SIGHUP through a socket pair. The handler writes
 * the signal's number as one byte, and a notifier on the other end emits it as Signalled in the
 * event loop. The descriptors and the replaced handlers are file-level globals, so only the watch
 * that finds the pair closed sets them up. Its destructor puts the old handlers back and closes
 * both ends. Without POSIX signals the watch does nothing.
 */
#include "core/base/CSignalWatch.h"
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int WATCHED[] = {SIGTERM, SIGINT, SIGHUP};
int g_nSignalFd[2] = {-1, -1};  // [0] written by the handler, [1] read by the notifier
struct sigaction g_Previous[sizeof WATCHED / sizeof WATCHED[0]];

void OnSignal(int signalNumber)
{
    // errno is saved and put back so the interrupted code never sees a change made by the write.
    const int saved = errno;
    const unsigned char c = static_cast<unsigned char>(signalNumber);
    // Nothing to do when the socket is full: a signal of each kind is waiting anyway.
    [[maybe_unused]] const ssize_t n = ::write(g_nSignalFd[0], &c, 1);
    errno = saved;
}

}  // namespace

CSignalWatch::CSignalWatch(QObject *parent) : QObject(parent)
{
    // A second watch finds the pair already open and stays idle, with a null notifier.
    if (g_nSignalFd[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_nSignalFd) != 0)
        return;
    for (int fd : g_nSignalFd) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    m_pNotifier = new QSocketNotifier(g_nSignalFd[1], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CSignalWatch::OnReadable);
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by a signal start again rather than fail with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < sizeof WATCHED / sizeof WATCHED[0]; ++i)
        ::sigaction(WATCHED[i], &sa, &g_Previous[i]);
}

CSignalWatch::~CSignalWatch()
{
    if (!m_pNotifier)
        return;
    for (size_t i = 0; i < sizeof WATCHED / sizeof WATCHED[0]; ++i)
        ::sigaction(WATCHED[i], &g_Previous[i], nullptr);
    delete m_pNotifier;
    m_pNotifier = nullptr;
    for (int &fd : g_nSignalFd) {
        ::close(fd);
        fd = -1;
    }
}

void CSignalWatch::OnReadable()
{
    unsigned char c = 0;
    // Drains every queued byte. The non-blocking read fails once the pair is empty, which ends the
    // loop.
    while (::read(g_nSignalFd[1], &c, 1) == 1)
        emit Signalled(int(c));
}

#else

CSignalWatch::CSignalWatch(QObject *parent) : QObject(parent) {}
CSignalWatch::~CSignalWatch() = default;
void CSignalWatch::OnReadable() {}

#endif
