/*
 * Keeps the transfer-mode choice in Init/Transfers.ini through QSettings in INI form. Only the
 * word fast, in any case and trimmed, reads as fast; anything else, a missing key or file
 * included, reads as paced.
 */
#include "core/series/CTransferMode.h"
#include "core/series/CProgramFolders.h"
#include <QDir>
#include <QSettings>

namespace {
const QString KEY = QStringLiteral("Transfers/Mode");
const QString FAST = QStringLiteral("fast");
const QString PACED = QStringLiteral("paced");
}  // namespace

QString CTransferMode::PathIn(const QString &dataDir)
{
    return QDir(CProgramFolders::InitDirIn(dataDir)).filePath(QStringLiteral("Transfers.ini"));
}

bool CTransferMode::ReadFast(const QString &dataDir)
{
    const QSettings file(PathIn(dataDir), QSettings::IniFormat);
    return file.value(KEY).toString().trimmed().compare(FAST, Qt::CaseInsensitive) == 0;
}

bool CTransferMode::Write(const QString &dataDir, bool fast, QString *error)
{
    QSettings file(PathIn(dataDir), QSettings::IniFormat);
    file.setValue(KEY, fast ? FAST : PACED);
    // sync writes at once, so status reports this write: an access error and a format error give
    // different reasons.
    file.sync();
    if (file.status() == QSettings::NoError)
        return true;
    if (error)
        *error = file.status() == QSettings::AccessError ? QStringLiteral("It cannot be written there.")
                                                           : QStringLiteral("Its contents are not readable.");
    return false;
}
