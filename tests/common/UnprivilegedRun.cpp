#include "UnprivilegedRun.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <unistd.h>
#endif

namespace {
const char *const CHILD_MARK = "VQ_UNPRIVILEGED_CHILD";
constexpr int NOBODY = 65534;
constexpr int CANNOT_DROP = 77;

// The sanitizers' suppression files sit in the checkout, which the child may not enter
// (a clone in root's home): each one named in the sanitizer options is copied beside the
// child's executable and the option pointed at the copy. False when a copy fails.
bool HandOverSuppressions(QProcessEnvironment &env, const QString &dir)
{
    static const QRegularExpression suppressions(QStringLiteral("(^|:)suppressions=([^:]+)"));
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const QString var = QString::fromLatin1(name);
        QString options = env.value(var);
        const QRegularExpressionMatch m = suppressions.match(options);
        if (!m.hasMatch())
            continue;
        const QString copy = dir + u'/' + var.toLower() + QStringLiteral(".supp");
        if (!QFile::copy(m.captured(2), copy)
            || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther))
            return false;
        options.replace(m.capturedStart(2), m.capturedLength(2), copy);
        env.insert(var, options);
    }
    return true;
}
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
    if (!HandOverSuppressions(env, copyDir.path())) {
        *output = QStringLiteral("could not copy the sanitizers' suppression files to /tmp");
        return 1;
    }
    child.setProcessEnvironment(env);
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
