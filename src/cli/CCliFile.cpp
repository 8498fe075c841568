/*
 * Reads a named file or standard input into memory, up to a limit plus one byte. On Unix the
 * descriptor is opened without blocking and read in a poll loop that also watches the interrupt's
 * wake pipe, so a FIFO with no writer or a silent standard input gives way to SIGINT or SIGTERM.
 * Elsewhere QFile reads the whole amount in one call, with no interrupt check.
 */
#include "cli/CCliFile.h"
#include "cli/CCliInterrupt.h"
#include <QFile>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
QString SystemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Reads fd to its end or limit + 1 bytes. A pipe is waited on beside the interrupt's
// pipe, so a writer that never comes keeps nobody from Ctrl+C.
CCliFile::Result ReadFd(int fd, qint64 limit, QByteArray *bytes, QString *why)
{
    char buf[65536];
    for (;;) {
        if (CCliInterrupt::Raised())
            return CCliFile::READ_INTERRUPTED;
        pollfd fds[2] = {{fd, POLLIN, 0}, {CCliInterrupt::WakeFd(), POLLIN, 0}};
        // Without a wake pipe (WakeFd -1) only the file is polled; the time-out -1 waits without
        // end, so the pipe or data is what ends the wait.
        const int n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = SystemError(errno);
            return CCliFile::READ_FAILED;
        }
        // The wake pipe is looked at before the file, so a signal wins even when bytes are ready.
        if (fds[1].revents != 0)
            return CCliFile::READ_INTERRUPTED;
        // Each read asks for no more than reaches limit + 1: with limit 100 and 90 bytes held,
        // want is 11.
        const qint64 want = qMin<qint64>(sizeof buf, limit + 1 - bytes->size());
        const ssize_t got = ::read(fd, buf, size_t(want));
        // EAGAIN can come from the non-blocking descriptor; the loop then polls again.
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0) {
            *why = SystemError(errno);
            return CCliFile::READ_FAILED;
        }
        if (got == 0)
            return CCliFile::READ_OK;
        bytes->append(buf, int(got));
        // Stopping at limit + 1 lets the caller tell a file longer than limit from one exactly
        // limit long.
        if (bytes->size() > limit)
            return CCliFile::READ_OK;
    }
}
#endif

}  // namespace

CCliFile::Result CCliFile::Read(const QString &path, qint64 limit, QByteArray *bytes, QString *why)
{
    // bytes starts empty on every path, so ReadFd's size arithmetic counts from 0.
    bytes->clear();
#ifdef Q_OS_UNIX
    if (path == QLatin1String("-"))
        return ReadFd(STDIN_FILENO, limit, bytes, why);
    // Opened without waiting: a FIFO without a writer opens at once and is waited on
    // with poll, which a signal can end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = SystemError(errno);
        return READ_FAILED;
    }
    struct stat st;
    Result r = READ_FAILED;
    // A folder can be opened for reading on Unix, so fstat checks the kind before any read; the
    // descriptor is closed whatever the outcome.
    if (::fstat(fd, &st) != 0)
        *why = SystemError(errno);
    else if (S_ISDIR(st.st_mode))
        *why = QStringLiteral("it is a folder, not a file");
    else
        r = ReadFd(fd, limit, bytes, why);
    ::close(fd);
    return r;
#else
    QFile f;
    // The comma expression sets the file name before opening it.
    const bool open = path == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly) : (f.setFileName(path), f.open(QIODevice::ReadOnly));
    if (!open) {
        *why = f.errorString();
        return READ_FAILED;
    }
    *bytes = f.read(limit + 1);
    if (f.error() != QFileDevice::NoError) {
        *why = f.errorString();
        return READ_FAILED;
    }
    return READ_OK;
#endif
}
