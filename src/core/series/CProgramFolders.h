#pragma once
#include <QString>

// Where the program finds its files. The window, the command line and the simulated drive
// all ask here, so they always agree.
//
// The program folder holds the executable. The data folder holds Init/ (Config.bin,
// Init.bin, the SerialComm/COM<n> links) and the station folders RecordResult and History.
//
// A portable copy (the build tree, or a folder the user unpacked) keeps everything beside
// the executable: the data folder is the program folder and the series workbooks are in its
// Inverter folder. An installed copy (a program folder the user may not write, or one laid
// out as <prefix>/bin beside <prefix>/share/velquist) keeps the data folder in the user's
// own data folder ($XDG_DATA_HOME/velquist, by default ~/.local/share/velquist) and looks
// up a series workbook first in the data folder's Inverter folder, then in the installed
// share/velquist/Inverter.
class CProgramFolders
{
public:
    // programDir: the program's folder; empty for the folder of the running executable.
    explicit CProgramFolders(const QString &programDir = QString());

    const QString &ProgramDir() const { return m_strProgramDir; }
    const QString &DataDir() const { return m_strDataDir; }
    // True when the data folder is the user's, not the program folder.
    bool IsInstalled() const { return m_bInstalled; }
    // <prefix>/share/velquist of an installed copy (it need not exist).
    const QString &SharedDir() const { return m_strSharedDir; }

    // The series workbook of that file name ("KL850.dat"). When an installed copy finds it
    // nowhere, the path in the installed folder, so that a message names where it belongs.
    QString WorkbookPath(const QString &fileName) const;
    QString InitDir() const { return InitDirIn(m_strDataDir); }
    QString ConfigPath() const { return ConfigPathIn(m_strDataDir); }
    QString ComLinkDir() const { return ComLinkDirIn(m_strDataDir); }
    // Where recordings and saved records go: the station's RecordResult folder, which
    // the tool keeps for them, else the data folder itself.
    QString RecordDir() const;

    // Creates the data folder of an installed copy if it is missing (a portable copy's
    // data folder is the program folder, which exists). Returns an empty text on success,
    // otherwise what went wrong.
    QString MakeDataDir() const;

    // The files inside a data folder that the caller already holds.
    static QString InitDirIn(const QString &dataDir);        // <data>/Init
    static QString ConfigPathIn(const QString &dataDir);     // <data>/Init/Config.bin
    static QString StationRecordIn(const QString &dataDir);  // <data>/Init/Init.bin
    static QString ComLinkDirIn(const QString &dataDir);     // <data>/Init/SerialComm

    // The user's data folder of an installed copy: $XDG_DATA_HOME/velquist (on Windows
    // the local application data folder + /velquist).
    static QString UserDataDir();
    // Whether the program may create and replace files in that folder.
    static bool IsWritableDir(const QString &dir);

private:
    QString m_strProgramDir;
    QString m_strDataDir;
    QString m_strSharedDir;
    bool m_bInstalled = false;
};
