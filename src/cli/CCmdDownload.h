#pragma once
#include "cli/CCliCommand.h"

class CCliDrive;

// velquist-cli download: a parameter file into drives, writing only what differs and
// reading it back.
class CCmdDownload : public CCliCommand
{
public:
    explicit CCmdDownload(const CCliContext &ctx) : CCliCommand(ctx, QStringLiteral("download")) {}
    static QString HelpText();

protected:
    void AddOptions() override;
    QString Help() const override { return HelpText(); }
    int Execute() override;

private:
    // One drive: returns its exit code; its summary line goes into *summary.
    int DownloadTo(CCliDrive &drive, QString *summary);

    static constexpr int REFUSALS_NAMED = 3;  // refused rows a summary names, then counts

    QList<int> m_Rows;          // the rows the download writes
    QVector<qint32> m_Values;   // the file's values, by row
    bool m_bAll = false;
    bool m_bDryRun = false;
};
