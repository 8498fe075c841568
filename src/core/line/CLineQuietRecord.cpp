#include "core/line/CLineQuietRecord.h"
#include "core/base/VqClock.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#ifdef Q_OS_UNIX
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr char MAGIC[] = "velquist-line-record 1";

// The boot the monotonic clock counts from: a record of another boot says nothing.
QByteArray BootId()
{
#ifdef Q_OS_LINUX
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (f.open(QIODevice::ReadOnly))
        return f.readAll().trimmed();
#endif
    return QByteArrayLiteral("-");
}

// The folder exists (made if need be), is a folder and not a link, belongs to this user
// and lets no one else in: another user could otherwise plant a record.
bool PrivateFolder(const QString &folder)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
           && (st.st_mode & 077) == 0;
#else
    return QDir().mkpath(folder);
#endif
}

}  // namespace

QString CLineQuietRecord::DefaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir(runtime).filePath(QStringLiteral("velquist"));
#ifdef Q_OS_UNIX
    return QDir(QDir::tempPath()).filePath(QStringLiteral("velquist-%1").arg(::geteuid()));
#else
    return QDir(QDir::tempPath()).filePath(QStringLiteral("velquist"));
#endif
}

CLineQuietRecord::CLineQuietRecord(const QString &device, const QString &folder)
{
    QString canonical = QFileInfo(device).canonicalFilePath();
#ifdef Q_OS_WIN
    if (canonical.isEmpty())
        canonical = device;  // COM3 has no file of its own
#endif
    if (canonical.isEmpty())
        return;
    const QString dir = folder.isEmpty() ? DefaultFolder() : folder;
    if (!PrivateFolder(dir))
        return;
    QString key = canonical;
    for (QChar &c : key) {
        if (!c.isLetterOrNumber() && c != u'.' && c != u'-')
            c = u'_';
    }
    while (key.startsWith(u'_'))
        key.remove(0, 1);
    m_strPath = QDir(dir).filePath(QStringLiteral("line-%1").arg(key));
}

CLineQuietRecord::State CLineQuietRecord::Read(qint64 *lastByteNs, qint64 *pid) const
{
    if (m_strPath.isEmpty())
        return REC_NONE;
    QFile f(m_strPath);
    if (!f.open(QIODevice::ReadOnly))
        return REC_NONE;
    const QList<QByteArray> lines = f.read(512).split('\n');
    if (lines.size() < 5 || lines[0] != MAGIC)
        return REC_NONE;
    auto value = [&lines](int i, const char *name) -> QByteArray {
        const QByteArray prefix = QByteArray(name) + ' ';
        return lines[i].startsWith(prefix) ? lines[i].mid(prefix.size()) : QByteArray();
    };
    const QByteArray state = value(1, "state");
    bool okTime = false, okPid = false;
    const qint64 last = value(2, "last-byte-ns").toLongLong(&okTime);
    const QByteArray boot = value(3, "boot");
    const qint64 owner = value(4, "pid").toLongLong(&okPid);
    if (!okTime || !okPid || boot != BootId() || last > VqNowNs())
        return REC_NONE;
    if (lastByteNs)
        *lastByteNs = last;
    if (pid)
        *pid = owner;
    if (state == "clean")
        return REC_CLEAN;
    if (state == "unclean")
        return REC_UNCLEAN;
    return state == "open" ? REC_OPEN : REC_NONE;
}

bool CLineQuietRecord::CleanSince(qint64 *lastByteNs) const
{
    return Read(lastByteNs) == REC_CLEAN;
}

void CLineQuietRecord::Opened()
{
    Write("open", VqNowNs());
}

void CLineQuietRecord::Closed(bool clean, qint64 lastByteNs)
{
    Write(clean ? "clean" : "unclean", lastByteNs);
}

void CLineQuietRecord::Write(const char *state, qint64 lastByteNs)
{
    if (m_strPath.isEmpty())
        return;
    const QByteArray text = QByteArray(MAGIC) + "\nstate " + state + "\nlast-byte-ns " + QByteArray::number(lastByteNs)
                            + "\nboot " + BootId() + "\npid " + QByteArray::number(QCoreApplication::applicationPid())
                            + '\n';
    // Renamed over the old record once whole: a reader sees the old one or the new one.
    // It is not synced to the disk: after a power cut the boot differs and the record
    // counts for nothing anyway, and a sync would cost the start-up milliseconds.
    const QString temp = m_strPath + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const bool whole = f.write(text) == text.size();
    f.close();
#ifdef Q_OS_UNIX
    const bool renamed = whole && ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_strPath).constData()) == 0;
#else
    QFile::remove(m_strPath);
    const bool renamed = whole && QFile::rename(temp, m_strPath);
#endif
    if (!renamed)
        QFile::remove(temp);
}
