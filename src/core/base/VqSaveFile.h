#pragma once
#include <QByteArray>
#include <QString>

// Writes bytes to path so that a save cut off at any moment leaves the old file or the new
// one, whole: the file is replaced only once the whole new one is written. Only a regular
// file is replaced; a device, folder or pipe at path is refused and left as it is. On
// failure it returns false and, when error is given, says why there.
bool VqSaveFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);
// Why VqSaveFile would refuse path before writing anything (something other than a
// regular file is there); empty when it may go ahead.
QString VqSaveFileRefusal(const QString &path);
