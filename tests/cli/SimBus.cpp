/*
 * Puts several simulated drives on one serial line. Start runs one servo-sim per slave id, opens
 * each one's pseudo-terminal in raw mode, and creates a bus pseudo-terminal whose slave end is
 * linked as Init/SerialComm/COM<com> in the program folder. A relay thread copies the master's
 * bytes to every drive and each drive's bytes back to the master, so whatever opens the link sees
 * one line. Stop wakes the thread through a pipe, joins it and releases everything. Start calls
 * Stop first, and so does the destructor.
 */
#include "SimBus.h"
#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Raw mode turns off echo, line editing and byte translation so that bytes pass unchanged. If the
// attributes cannot be read, the terminal is left as it is.
void MakeRaw(int fd)
{
    termios tio {};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
}

// Keeps writing until all n bytes are out. On EINTR or EAGAIN it waits up to 10 ms for room and
// tries again; any other error or a zero write gives up the rest.
void WriteAll(int fd, const char *data, ssize_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, size_t(n));
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
            continue;
        }
        if (w <= 0)
            return;
        data += w;
        n -= w;
    }
}

}  // namespace

SimBus::~SimBus()
{
    Stop();
}

// Finds the drive by the id's position in the list given to Start; the id must be one of them.
ServoSimProcess &SimBus::Drive(int id)
{
    return *m_Sims[size_t(m_Ids.indexOf(id))];
}

bool SimBus::Start(const QString &programDir, int com, const QList<int> &ids, const QStringList &extraArgs)
{
    Stop();
    m_Ids = ids;
    m_pSimDir = std::make_unique<QTemporaryDir>();
    const QString workbook = QDir(programDir).filePath(QStringLiteral("Inverter/KL850.dat"));
    for (int i = 0; i < ids.size(); ++i) {
        m_Sims.push_back(std::make_unique<ServoSimProcess>());
        if (!m_Sims.back()->Start(m_pSimDir->path(), i + 1,
                                  QStringList{QStringLiteral("--slave"), QString::number(ids[i]),
                                              QStringLiteral("--workbook"), workbook}
                                      + extraArgs)) {
            m_strError = m_Sims.back()->Error();
            return false;
        }
        // Opened non-blocking so that the relay's reads and writes never stall the thread.
        const int fd = ::open(QFile::encodeName(m_Sims.back()->PtyPath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            m_strError = QStringLiteral("cannot open %1").arg(m_Sims.back()->PtyPath());
            return false;
        }
        MakeRaw(fd);
        m_DriveFds.push_back(fd);
    }
    m_nMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_nMaster < 0 || ::grantpt(m_nMaster) != 0 || ::unlockpt(m_nMaster) != 0) {
        m_strError = QStringLiteral("no pseudo-terminal for the bus");
        return false;
    }
    ::fcntl(m_nMaster, F_SETFL, ::fcntl(m_nMaster, F_GETFL) | O_NONBLOCK);
    m_strPty = QString::fromLocal8Bit(::ptsname(m_nMaster));
    // Holds the slave end open, so the master stays usable while nothing else has the link open.
    m_nKeep = ::open(::ptsname(m_nMaster), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_nKeep < 0) {
        m_strError = QStringLiteral("cannot open %1").arg(m_strPty);
        return false;
    }
    MakeRaw(m_nKeep);
    const QString linkDir = QDir(programDir).filePath(QStringLiteral("Init/SerialComm"));
    QDir().mkpath(linkDir);
    m_strLink = QDir(linkDir).filePath(QStringLiteral("COM%1").arg(com));
    // An old link is removed first, because QFile::link does not replace an existing file.
    QFile::remove(m_strLink);
    if (!QFile::link(m_strPty, m_strLink)) {
        m_strError = QStringLiteral("cannot link %1").arg(m_strLink);
        return false;
    }
    if (::pipe2(m_Wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_strError = QStringLiteral("no pipe");
        return false;
    }
    // The thread starts only after every descriptor it polls exists.
    m_thread = std::thread([this] { Relay(); });
    return true;
}

void SimBus::Relay()
{
    std::vector<pollfd> fds;
    fds.push_back({m_Wake[0], POLLIN, 0});
    fds.push_back({m_nMaster, POLLIN, 0});
    for (int fd : m_DriveFds)
        fds.push_back({fd, POLLIN, 0});
    char buf[4096];
    for (;;) {
        if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0 && errno != EINTR)
            return;
        // Any event on the wake pipe ends the relay.
        if (fds[0].revents)
            return;
        // The master's bytes go to every drive; a drive's bytes to the master.
        if (fds[1].revents & POLLIN) {
            // One read of up to 4096 bytes goes whole to every drive, so each drive sees every
            // request.
            const ssize_t n = ::read(m_nMaster, buf, sizeof buf);
            for (size_t i = 0; n > 0 && i < m_DriveFds.size(); ++i)
                WriteAll(m_DriveFds[i], buf, n);
        }
        // fds[i] is drive i-2. Its bytes go to the master unchanged and are not merged with the
        // other drives' bytes.
        for (size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents & POLLIN) {
                const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (n > 0)
                    WriteAll(m_nMaster, buf, n);
            }
        }
    }
}

void SimBus::Stop()
{
    if (m_thread.joinable()) {
        const char c = 0;
        // Wakes the relay's poll; the join must come before closing the descriptors it polls.
        [[maybe_unused]] const ssize_t n = ::write(m_Wake[1], &c, 1);
        m_thread.join();
    }
    // Set to -1 so that a second Stop, such as the destructor's after an explicit one, closes
    // nothing twice.
    for (int *fd : {&m_Wake[0], &m_Wake[1], &m_nMaster, &m_nKeep}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    for (int fd : m_DriveFds)
        ::close(fd);
    m_DriveFds.clear();
    if (!m_strLink.isEmpty())
        QFile::remove(m_strLink);
    m_strLink.clear();
    m_Sims.clear();
    m_pSimDir.reset();
}
