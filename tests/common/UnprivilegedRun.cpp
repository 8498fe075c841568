#include "UnprivilegedRun.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <unistd.h>
#endif

namespace {
const char *const CHILD_MARK = "VQ_UNPRIVILEGED_CHILD";
constexpr int NOBODY = 65534;
constexpr int CANNOT_DROP = 77;
}

bool UnprivilegedRun::NeedsChild()
{
#ifdef Q_OS_UNIX
    return ::geteuid() == 0 && !qEnvironmentVariableIsSet(CHILD_MARK);
#else
    return false;
#endif
}

int UnprivilegedRun::Run(const QString &testFunction, QString *output)
{
#ifdef Q_OS_UNIX
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CHILD_MARK), QStringLiteral("1"));
    // The parent's own folders are root's: the child makes its own under /tmp.
    env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    env.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(QStringLiteral("/"));
    child.setChildProcessModifier([] {
        // Between fork and exec: only async-signal-safe calls.
        if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0
            || ::setuid(0) == 0)
            ::_exit(CANNOT_DROP);
    });
    // A copy in a folder of its own that every user may enter: the build folder need not
    // be open to other users (a clone under /root is not).
    QTemporaryDir copyDir(QStringLiteral("/tmp/vq-unprivileged-XXXXXX"));
    const QString copy = copyDir.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (!copyDir.isValid() || !QFile::copy(QCoreApplication::applicationFilePath(), copy)
        || !QFile::setPermissions(copyDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadOther | QFile::ExeOther)
        || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther)) {
        *output = QStringLiteral("could not copy the test executable to /tmp");
        return 1;
    }
    child.start(copy, {testFunction});
    if (!child.waitForStarted()) {
        *output = QStringLiteral("the unprivileged run did not start: ") + child.errorString();
        return 1;
    }
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        *output = QStringLiteral("the unprivileged run did not finish");
        return 1;
    }
    *output = QString::fromLocal8Bit(child.readAll());
    if (child.exitStatus() != QProcess::NormalExit)
        return 1;
    return child.exitCode();
#else
    Q_UNUSED(testFunction);
    *output = QStringLiteral("no unprivileged run on this system");
    return CANNOT_DROP;
#endif
}
