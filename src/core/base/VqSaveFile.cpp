#include "core/base/VqSaveFile.h"
#include <QFileInfo>
#include <QSaveFile>

QString VqSaveFileRefusal(const QString &path)
{
    // The new file is renamed over the old one: over a device, a folder or a pipe that
    // would replace it (as root, /dev/null by a regular file). Only files are replaced.
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return QString();
    return info.isDir() ? QStringLiteral("it is a folder, not a file; nothing was replaced")
                        : QStringLiteral("it is a device or a pipe, not a regular file; nothing was replaced");
}

bool VqSaveFile(const QString &path, const QByteArray &bytes, QString *error)
{
    const QString refusal = VqSaveFileRefusal(path);
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}
