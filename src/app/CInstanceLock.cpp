#include "app/CInstanceLock.h"
#include <QDir>
#include <QLockFile>

CInstanceLock::CInstanceLock(const QString &name)
    : m_strPath(LockPath(name))
{
}

CInstanceLock::~CInstanceLock() = default;

QString CInstanceLock::LockPath(const QString &name)
{
    return QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock"));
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
        return false;
    m_pLock = std::move(lock);
    return true;
}

bool CInstanceLock::IsLocked() const
{
    return m_pLock && m_pLock->isLocked();
}
