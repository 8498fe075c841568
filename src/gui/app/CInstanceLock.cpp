#include "gui/app/CInstanceLock.h"
#include <QDir>
#include <QLockFile>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

CInstanceLock::CInstanceLock(const QString &name)
    : m_strPath(LockPath(name))
{
}

CInstanceLock::~CInstanceLock() = default;

QString CInstanceLock::LockPath(const QString &name)
{
#ifdef Q_OS_UNIX
    const QString user = QString::number(::getuid());
#else
    const QString user = qEnvironmentVariable("USERNAME");
#endif
    return QDir(QDir::tempPath()).filePath(name + u'-' + user + QStringLiteral(".lock"));
}

bool CInstanceLock::TryLock()
{
    if (IsLocked())
        return true;
    auto lock = std::make_unique<QLockFile>(m_strPath);
    // No age limit: a running copy keeps its lock however long it runs; only the lock of
    // a process that no longer exists counts as stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return lock->error() != QLockFile::LockFailedError;
    m_pLock = std::move(lock);
    return true;
}

bool CInstanceLock::IsLocked() const
{
    return m_pLock && m_pLock->isLocked();
}
