/*
 * Finds out why a serial device could not be opened and turns the finding into advice for the
 * user. On Unix, Diagnose checks in order: that the device exists, that the user may read and
 * write it, whether a live process holds it (first through lock files in the LockDirs, then by
 * scanning the open files under /proc), and finally a quick non-blocking open that shows whether
 * the device calls itself busy. The /proc helpers in the anonymous namespace supply process names,
 * liveness and open files. AdviceText turns the resulting PortOpenProblem into lines joined by
 * CRLF. On other systems, only Qt's permission error is read, and it is taken to mean busy.
 */
#include "core/line/CPortAccess.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Line separator for every advice message built below.
const QString CRLF = QStringLiteral("\r\n");

#ifdef Q_OS_UNIX
// The programs that take serial adapters for themselves, as /proc/<pid>/comm names them.
const char *const GRABBERS[] = {"ModemManager", "brltty"};

// The name comes from /proc/<pid>/comm with the trailing newline trimmed. It is empty when the
// process is gone or its entry cannot be read.
QString ProcessName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

bool ProcessAlive(qint64 pid)
{
    // Signal 0 only tests that the process exists. EPERM means it exists but belongs to another
    // user, so it still counts as alive. Ids of 0 or below are refused, so an unreadable lock
    // never names a live owner.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QList<qint64> ProcessIds()
{
    QList<qint64> out;
    // Every numeric directory under /proc is a process. Entries such as "self" fail toLongLong and
    // are skipped.
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (ok)
            out.append(pid);
    }
    return out;
}

// A lock file names its owner by process id: as text ("      1234 minicom anna" from
// minicom and lockdev, "1234\nname\nhost" from Qt's QLockFile) or, from old UUCP
// programs, as a 4-byte binary number. Returns the live owner's id (0 for none) and its
// name in *name.
qint64 HolderFromLockFile(const QString &path, QString *name)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // simplified() folds newlines and runs of spaces, so both text forms put the id first and a
    // name second: "1234\nname\nhost" gives the words "1234", "name" and "host".
    const QByteArray bytes = f.read(256);
    qint64 pid = 0;
    QString given;
    const QList<QByteArray> words = bytes.simplified().split(' ');
    bool ok = false;
    if (!words.isEmpty())
        pid = words.first().toLongLong(&ok);
    if (ok) {
        if (words.size() > 1)
            given = QString::fromLocal8Bit(words.at(1));
    } else if (bytes.size() == 4) {
        // The binary form is tried only when the first word is not a number and the file is
        // exactly 4 bytes long. It is read in native byte order.
        qint32 binary = 0;
        memcpy(&binary, bytes.constData(), 4);
        pid = binary;
    }
    // This also covers a pid of 0 from a file that could be read neither way.
    if (!ProcessAlive(pid))
        return 0;  // a stale lock: its owner is gone
    *name = ProcessName(pid);
    // The live process's own name wins; the name written in the lock is the fallback.
    if (name->isEmpty())
        *name = given;
    return pid;
}

// Whether the process has the file at path (canonical) open; false where its open files
// may not be seen (another user's process, for anyone but root).
bool HasOpen(qint64 pid, const QByteArray &path)
{
    // Each entry under fd is a symlink to a file the process has open. readlink gives no
    // terminating NUL, so the match compares the length first and then the bytes. The path must
    // already be canonical to compare equal.
    const QByteArray dirPath = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR *dir = ::opendir(dirPath.constData());
    if (!dir)
        return false;
    bool found = false;
    char target[4096];
    while (const struct dirent *entry = ::readdir(dir)) {
        // Skips the "." and ".." entries.
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray link = dirPath + '/' + entry->d_name;
        const ssize_t n = ::readlink(link.constData(), target, sizeof target);
        if (n == path.size() && memcmp(target, path.constData(), size_t(n)) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

void FillGroupFacts(const struct stat &st, PortOpenProblem *p)
{
    // The user is the effective one, with the USER variable as fallback when the passwd lookup
    // fails.
    const struct passwd *pw = ::getpwuid(::geteuid());
    p->strUser = pw ? QString::fromLocal8Bit(pw->pw_name) : qEnvironmentVariable("USER");
    const struct group *gr = ::getgrgid(st.st_gid);
    p->strGroup = gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(st.st_gid);
    // The group may use the device only if it has both the read and the write bits.
    p->bGroupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // "Listed" follows the account data, either as the primary group or in the group's member
    // list. That data may have changed since this session began.
    p->bListedInGroup = pw && pw->pw_gid == st.st_gid;
    if (gr && pw) {
        for (char **member = gr->gr_mem; member && *member; ++member)
            if (qstrcmp(*member, pw->pw_name) == 0)
                p->bListedInGroup = true;
    }
    // "In the session" follows the groups this process actually runs with: the effective gid and
    // the supplementary groups. If getgroups fails, for example because there are more than 256
    // groups, it returns -1 and the loop adds nothing.
    p->bSessionInGroup = ::getegid() == st.st_gid;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] == st.st_gid)
            p->bSessionInGroup = true;
}
#endif

}  // namespace

// The order matters: HolderProcess tries the folders in this order and stops at the first live
// lock. Qt's temporary folder is added only when it is not already listed.
QStringList CPortAccess::LockDirs()
{
    // The folders Qt, lockdev and the UUCP-era programs use, first the standard one.
    QStringList dirs = {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"),
                        QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"),
                        QStringLiteral("/etc/locks"), QStringLiteral("/var/lock/lockdev"),
                        QStringLiteral("/tmp"), QStringLiteral("/var/tmp")};
    if (!dirs.contains(QDir::tempPath()))
        dirs.append(QDir::tempPath());
    return dirs;
}

QStringList CPortAccess::LockFileNames(const QString &device)
{
    // A lock file is named after the device without its /dev/, slashes turned into
    // underscores: LCK..ttyUSB0, LCK..serial_by-id_usb-..., LCK..pts_3.
    QStringList out;
    // Both the path as given and its canonical target are used, so a link under /dev/serial gives
    // names for itself and for the real device. A missing device has an empty canonical path and
    // is skipped. For "/dev/ttyUSB0" both paths give "LCK..ttyUSB0", which is kept once.
    for (const QString &path : {device, QFileInfo(device).canonicalFilePath()}) {
        if (path.isEmpty())
            continue;
        QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
        name.replace(u'/', u'_');
        name.prepend(QStringLiteral("LCK.."));
        if (!out.contains(name))
            out.append(name);
    }
    return out;
}

QString CPortAccess::HolderOf(const QString &device, const QStringList &lockDirs)
{
    QString name;
    const qint64 pid = HolderProcess(device, &name, lockDirs);
    if (pid <= 0)
        return QString();
    // Gives "name (process N)", or "process N" when no name is known; the text is empty when
    // nobody holds the device.
    return name.isEmpty() ? QStringLiteral("process %1").arg(pid) : QStringLiteral("%1 (process %2)").arg(name).arg(pid);
}

qint64 CPortAccess::HolderProcess(const QString &device, QString *name, const QStringList &lockDirs)
{
    // Cleared first, so the caller sees an empty name whenever 0 comes back.
    name->clear();
#ifdef Q_OS_UNIX
    for (const QString &dir : lockDirs) {
        for (const QString &file : LockFileNames(device)) {
            const qint64 pid = HolderFromLockFile(QDir(dir).filePath(file), name);
            if (pid > 0)
                return pid;
        }
    }
    // No lock: a program that has the device open. Only this user's processes (and all,
    // for root) let their open files be seen.
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return 0;
    // Skips this program, so that its own open of the device does not name itself.
    const qint64 self = QCoreApplication::applicationPid();
    const QByteArray wanted = QFile::encodeName(target);
    // The first process found with the device open wins.
    for (qint64 pid : ProcessIds()) {
        if (pid != self && HasOpen(pid, wanted)) {
            *name = ProcessName(pid);
            return pid;
        }
    }
#else
    Q_UNUSED(device);
    Q_UNUSED(lockDirs);
#endif
    return 0;
}

QString CPortAccess::RunningGrabber()
{
#ifdef Q_OS_UNIX
    // Any running grabber counts, whatever device it has open; the first one found by name is
    // returned.
    for (qint64 pid : ProcessIds()) {
        const QString name = ProcessName(pid);
        for (const char *grabber : GRABBERS)
            if (name == QLatin1String(grabber))
                return name;
    }
#endif
    return QString();
}

PortOpenProblem CPortAccess::Diagnose(const QString &device, int serialError, const QStringList &lockDirs)
{
    PortOpenProblem p;
    p.strDevice = device;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device);
    struct stat st;
    // A device that does not exist returns p with only the device set.
    if (::stat(path.constData(), &st) != 0)
        return p;  // missing: the plain message says it all
    // Only EACCES and EPERM count as permission problems. Any other failure of access falls
    // through to the holder checks.
    if (::access(path.constData(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
        p.nKind = PortOpenProblem::PROBLEM_PERMISSION;
        FillGroupFacts(st, &p);
        return p;
    }
    // A lock file or an open file found here is enough; the open probe below is skipped.
    p.nHolderPid = HolderProcess(device, &p.strHolderName, lockDirs);
    if (p.nHolderPid > 0) {
        p.strHolder = p.strHolderName.isEmpty() ? QStringLiteral("process %1").arg(p.nHolderPid)
                                                : QStringLiteral("%1 (process %2)").arg(p.strHolderName).arg(p.nHolderPid);
        p.nKind = PortOpenProblem::PROBLEM_BUSY;
        return p;
    }
    // Nobody this user can see holds it: the device itself may still say it is taken (an
    // exclusive open by another user's program, ModemManager for one). Opened without
    // waiting for carrier and closed at once.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // errno is saved at once, before close could change it.
    const int err = errno;
    if (fd >= 0)
        ::close(fd);
    // Busy applies when the device refuses with EBUSY (an exclusive open), or when Qt reported a
    // permission error even though access passed. No holder is known in that case, so a running
    // grabber is named as the suspect.
    if ((fd < 0 && err == EBUSY) || serialError == QSerialPort::PermissionError) {
        // Qt reports a lock it could not take as a permission error, too.
        p.nKind = PortOpenProblem::PROBLEM_BUSY;
        p.strSuspect = RunningGrabber();
    } else if (fd < 0 && (err == EACCES || err == EPERM)) {
        // This handles an open that is still refused for permission after access passed.
        p.nKind = PortOpenProblem::PROBLEM_PERMISSION;
        FillGroupFacts(st, &p);
    }
#else
    Q_UNUSED(lockDirs);
    // Windows refuses a port that another program has open with "access denied".
    if (serialError == QSerialPort::PermissionError)
        p.nKind = PortOpenProblem::PROBLEM_BUSY;
#endif
    // When no case applied, p keeps the kind it was created with.
    return p;
}

QString CPortAccess::AdviceText(int com, const PortOpenProblem &p)
{
    const QString device = QDir::toNativeSeparators(p.strDevice);
    // With com 3 the label reads "COM3 (/dev/ttyUSB0)"; without a COM number it is the device
    // alone.
    const QString port = com > 0 ? QStringLiteral("COM%1 (%2)").arg(com).arg(device) : device;
    // "$USER" stands in within the suggested command when the user name is unknown.
    const QString user = p.strUser.isEmpty() ? QStringLiteral("$USER") : p.strUser;
    switch (p.nKind) {
    case PortOpenProblem::PROBLEM_PERMISSION: {
        QString text = port + QStringLiteral(" cannot be opened: permission denied.") + CRLF + CRLF;
        // There are three permission cases. First, the group may use the device and the user is
        // listed in it, but not in this session: logging in again is enough. Second, the group may
        // use it but the user is not listed: the user must be added. Third, the group itself lacks
        // read and write access.
        if (p.bGroupMayUse && p.bListedInGroup && !p.bSessionInGroup) {
            text += QStringLiteral("Your user \"%1\" has been added to the group \"%2\" that may use this port, "
                                   "but this login started before that.")
                        .arg(user, p.strGroup)
                + CRLF + QStringLiteral("Log out and log in again (or restart the computer), then open the port again.");
        } else if (p.bGroupMayUse) {
            text += QStringLiteral("Serial ports belong to the group \"%1\", and your user \"%2\" is not in it. "
                                   "To fix this, run")
                        .arg(p.strGroup, user)
                + CRLF + CRLF + QStringLiteral("    sudo adduser %1 %2").arg(user, p.strGroup) + CRLF + CRLF
                + QStringLiteral("then log out and log in again: a new group counts from the next login on.");
        } else {
            text += QStringLiteral("The device does not let its group \"%1\" read and write it. Serial ports "
                                   "normally belong to the group \"dialout\", which may read and write them: ask "
                                   "the administrator to set that up (with a udev rule). Then add your user to "
                                   "\"dialout\" with")
                        .arg(p.strGroup)
                + CRLF + CRLF + QStringLiteral("    sudo adduser %1 dialout").arg(user) + CRLF + CRLF
                + QStringLiteral("and log out and log in again.");
        }
        return text;
    }
    case PortOpenProblem::PROBLEM_BUSY: {
        QString text;
        if (!p.strHolder.isEmpty())
            text = port + QStringLiteral(" is in use by another program: %1.").arg(p.strHolder) + CRLF + CRLF
                + QStringLiteral("Close that program or let it free the port, then open the port again.");
        else
            text = port + QStringLiteral(" is in use by another program.") + CRLF + CRLF
                + QStringLiteral("Close the program that holds it, then open the port again.");
        // The first word of "ModemManager (process 812)" is "ModemManager". For "process 812" it
        // is "process", which matches no grabber.
        const QString holderName = p.strHolder.section(u' ', 0, 0);
        // A suspect from the open probe takes precedence over the holder's name. The wording then
        // tells apart a grabber that holds the port from one that is only running.
        const QString grabber = p.strSuspect.isEmpty() ? holderName : p.strSuspect;
        if (grabber == QLatin1String("ModemManager") || grabber == QLatin1String("brltty"))
            text += CRLF + CRLF
                + (grabber == holderName ? QStringLiteral("%1 takes").arg(grabber)
                                         : QStringLiteral("%1 runs on this computer and takes").arg(grabber))
                + QStringLiteral(" USB serial adapters for itself; the README of Velquist (\"Serial ports on "
                                 "Linux\") says how to keep it off yours.");
        return text;
    }
    default:
        // Other kinds get no advice: the text is empty.
        return QString();
    }
}
