#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

struct CDefinitionTables;

// One drive of a backup: where it was, the parameter file of its values in the backup's
// folder, and what became of its last backup.
struct BACKUP_DRIVE {
    QString strPort;    // as the user named the port: "COM7", "/dev/ttyUSB0"
    int nId = 0;        // servo ID, 1..255
    QString strFile;    // the file's name in the folder; empty when there is none
    QString strSha256;  // SHA-256 of the file's bytes, lower-case hex; empty without a file
    QString strTime;    // when the file's values were read (ISO 8601); empty without a file
    QString strResult;  // of the last backup: "ok", "failed", "interrupted"
    QString strError;   // why it was not ok, empty when it was

    bool HasFile() const { return !strFile.isEmpty(); }
};

// The manifest of a backup folder, backup.json: when, of which series, by which tool, and
// per drive its parameter file (the window's format, CParamFile) with its checksum. A
// later backup into the same folder replaces the entries of the drives it reads and
// keeps the others; a drive whose backup failed keeps the file of its last good one.
//
// {"schema": 1, "kind": "velquist-backup", "time": "2026-12-17T10:15:02+01:00",
//  "series": {"name": "HMR400 Series Servo", "code": 9}, "tool": "velquist-cli 0.0.3.4",
//  "drives": [{"port": "COM7", "id": 1, "file": "COM7_ID1.txt", "sha256": "...",
//              "time": "...", "result": "ok", "error": ""}]}
class CBackupManifest
{
public:
    static constexpr int SCHEMA = 1;
    static QString FileName();  // "backup.json"

    QString m_strTime;
    QString m_strSeries;
    int m_nSeriesCode = 0;
    QString m_strTool;
    QList<BACKUP_DRIVE> m_Drives;

    QByteArray ToJson() const;
    // Takes a manifest whole or not at all; an empty text on success, else what is wrong.
    QString FromJson(const QByteArray &bytes);

    // The entry of that port and ID, -1 when there is none.
    int Find(const QString &port, int id) const;
    // Puts drive in place of the entry of its port and ID, or after the others.
    void Put(const BACKUP_DRIVE &drive);

    // The file name of a drive's parameter file: the port and ID, with every character
    // that is not a letter, a digit, '-' or '.' as '_': "COM7_ID1.txt", "dev_ttyUSB0_ID3.txt".
    static QString DriveFileName(const QString &port, int id);
    // A name the manifest may give a file: a plain name in the folder itself.
    static bool IsPlainFileName(const QString &name);
    static QString Sha256(const QByteArray &bytes);
    // The local time now, ISO 8601 with its offset from UTC.
    static QString Now();

    // The parameter rows (CParamCompare::IsParameter) whose values differ between two
    // sets, by row (PARAM_ROWS values each): what changed from before to after.
    static QList<int> ChangedRows(const CDefinitionTables &defs, const QVector<qint32> &before,
                                  const QVector<qint32> &after);
};
