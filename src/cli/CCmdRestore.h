#pragma once
#include "cli/CCliCommand.h"
#include "cli/CDriveDownload.h"
#include "core/params/CBackupManifest.h"

// velquist-cli restore: the drives of a backup folder get their saved sets back, with
// the download's rules; or one drive's set goes onto a replacement at another ID.
class CCmdRestore : public CCliCommand
{
public:
    explicit CCmdRestore(const CCliContext &ctx) : CCliCommand(ctx, QStringLiteral("restore")) {}
    static QString HelpText();
    static QStringList CsvColumns();

protected:
    void AddOptions() override;
    QString Help() const override { return HelpText(); }
    int Execute() override;

private:
    // A drive of the backup to restore.
    struct RESTORE {
        BACKUP_DRIVE entry;
        int nBus = 0;        // in m_line.buses
        int nToId = 0;       // the drive written
        CLI_DOWNLOAD_PLAN plan;
        QString strError;    // why its file cannot be used; empty when it can
        int nErrorExit = 0;  // the exit code of that
    };
    // Reads and checks the drive's file into its plan.
    void Prepare(RESTORE *r, const QString &dir);

    QList<RESTORE> m_Drives;
};
