/*
 * Gives the program's file locations under one folder, the one passed in or else the running
 * executable's. The data folder is set to that same folder.
 */
#include "definitions/CProgramFolders.h"
#include <QCoreApplication>
#include <QDir>

CProgramFolders::CProgramFolders(const QString &programDir)
    : m_strProgramDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir)
{
    m_strDataDir = m_strProgramDir;
}

QString CProgramFolders::WorkbookPath(const QString &fileName) const
{
    return QDir(m_strProgramDir).filePath(QStringLiteral("Inverter/") + fileName);
}

QString CProgramFolders::ConfigPath() const
{
    return QDir(m_strDataDir).filePath(QStringLiteral("Init/Config.bin"));
}
