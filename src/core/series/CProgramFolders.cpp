#include "core/series/CProgramFolders.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
const QString INVERTER = QStringLiteral("Inverter");
}

CProgramFolders::CProgramFolders(const QString &programDir)
    : m_strProgramDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir)
{
    m_strSharedDir = QDir::cleanPath(QDir(m_strProgramDir).absoluteFilePath(QStringLiteral(VQ_BIN_TO_SHARE)));
    // An installed program folder (/usr/bin, ~/.local/bin) is shared with other programs
    // and holds no workbooks of its own: even where it may be written (root, a user's own
    // prefix) nothing of ours belongs there.
    const bool installedLayout = QFileInfo(QDir(m_strSharedDir).filePath(INVERTER)).isDir()
        && !QFileInfo(QDir(m_strProgramDir).filePath(INVERTER)).isDir();
    m_bInstalled = installedLayout || !IsWritableDir(m_strProgramDir);
    m_strDataDir = m_bInstalled ? UserDataDir() : m_strProgramDir;
}

QString CProgramFolders::UserDataDir()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                           + QStringLiteral("/velquist"));
}

bool CProgramFolders::IsWritableDir(const QString &dir)
{
    const QFileInfo info(dir);
    if (!info.isDir())
        return false;
#ifdef Q_OS_UNIX
    // access() asks the system with the process's own user and groups, as the later writes will.
    return ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK | X_OK) == 0;
#else
    // Folder permissions on Windows are access lists that Qt does not read by default; a
    // trial file is the one sure answer (Program Files refuses it without elevation).
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral("vq-write-probe-XXXXXX")));
    return probe.open();
#endif
}

QString CProgramFolders::WorkbookPath(const QString &fileName) const
{
    if (!m_bInstalled)
        return QDir(m_strProgramDir).filePath(INVERTER + u'/' + fileName);
    // A workbook the user put in his own folder replaces the installed one of that name.
    const QString own = QDir(m_strDataDir).filePath(INVERTER + u'/' + fileName);
    if (QFileInfo(own).isFile())
        return own;
    return QDir(m_strSharedDir).filePath(INVERTER + u'/' + fileName);
}

QString CProgramFolders::MakeDataDir() const
{
    if (QFileInfo(m_strDataDir).isDir())
        return QString();
    if (!QDir().mkpath(m_strDataDir))
        return QStringLiteral("The folder %1 could not be created.").arg(QDir::toNativeSeparators(m_strDataDir));
    return QString();
}

QString CProgramFolders::InitDirIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("Init"));
}

QString CProgramFolders::ConfigPathIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("Init/Config.bin"));
}

QString CProgramFolders::StationRecordIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("Init/Init.bin"));
}

QString CProgramFolders::ComLinkDirIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("Init/SerialComm"));
}

QString CProgramFolders::RecordDir() const
{
    const QDir data(m_strDataDir);
    return data.exists(QStringLiteral("RecordResult")) ? data.filePath(QStringLiteral("RecordResult")) : data.path();
}
