#pragma once
#include <QString>
#include <memory>

class QLockFile;

// One running copy of the tool at a time: a lock file named after the instance name in
// the temporary folder. The lock is held until this object goes, at the latest when the
// process ends; a lock left by a process that died is taken over.
class CInstanceLock
{
public:
    explicit CInstanceLock(const QString &name);
    ~CInstanceLock();

    // True when this process now holds the lock; false when another copy runs.
    bool TryLock();
    bool IsLocked() const;

    static QString LockPath(const QString &name);  // <temp>/<name>.lock

private:
    QString m_strPath;
    std::unique_ptr<QLockFile> m_pLock;
};
