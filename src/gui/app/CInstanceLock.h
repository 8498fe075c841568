#pragma once
#include <QString>
#include <memory>

class QLockFile;

// One running copy of the tool at a time for each user, as a session-wide mutex gives on
// the desktop: a lock file named after the instance name and the user in the temporary
// folder. The lock is held until this object goes, at the latest when the process ends;
// a lock left by a process that died is taken over.
class CInstanceLock
{
public:
    explicit CInstanceLock(const QString &name);
    ~CInstanceLock();

    // False only when another copy holds the lock. A lock that cannot be taken for any
    // other reason (the temporary folder not writable) does not keep the tool from
    // starting.
    bool TryLock();
    bool IsLocked() const;

    static QString LockPath(const QString &name);  // <temp>/<name>-<user id>.lock

private:
    QString m_strPath;
    std::unique_ptr<QLockFile> m_pLock;
};
