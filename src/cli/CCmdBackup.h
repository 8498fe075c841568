#pragma once
#include "cli/CCliCommand.h"
#include "core/params/CBackupManifest.h"
#include <mutex>

class CBusJob;

// velquist-cli backup: every drive of several buses saved into one folder, a parameter
// file each (the window's format) and a manifest; what changed since the folder's last
// backup is named per drive.
class CCmdBackup : public CCliCommand
{
public:
    explicit CCmdBackup(const CCliContext &ctx) : CCliCommand(ctx, QStringLiteral("backup")) {}
    static QString HelpText();
    static QStringList CsvColumns();

protected:
    void AddOptions() override;
    QString Help() const override { return HelpText(); }
    int Execute() override;

private:
    // One drive: reads it, saves its file, compares it with its earlier file. Returns
    // the exit code; *entry is its part of the manifest.
    int BackUp(CBusJob &job, int id, int reportDrive, BACKUP_DRIVE *entry, bool *changed);
    // The earlier file of the drive, as values by row; an empty text, or why it is not
    // compared.
    QString EarlierValues(const BACKUP_DRIVE &earlier, QVector<qint32> *values);

    QString m_strDir;
    QList<int> m_Rows;             // the rows read: every row the window's read-all reads
    CBackupManifest m_earlier;     // the folder's manifest before this backup
    bool m_bHadEarlier = false;
    std::mutex m_writeMutex;       // the tables' values are the parameter file writer's input
};
