#pragma once
#include <QString>

// Where the program finds its files. The program folder holds the executable and, in its
// Inverter folder, the series workbooks. The data folder holds Init/ (Config.bin, Init.bin,
// the SerialComm/COM<n> links) and the station folders; it is the program folder itself.
// The window and the command line both ask here, so they always agree.
class CProgramFolders
{
public:
    // programDir: the program's folder; empty for the folder of the running executable.
    explicit CProgramFolders(const QString &programDir = QString());

    const QString &ProgramDir() const { return m_strProgramDir; }
    const QString &DataDir() const { return m_strDataDir; }
    // The series workbook of that file name ("KL850.dat") in the Inverter folder.
    QString WorkbookPath(const QString &fileName) const;
    // <data folder>/Init/Config.bin
    QString ConfigPath() const;

private:
    QString m_strProgramDir;
    QString m_strDataDir;
};
