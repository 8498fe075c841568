#pragma once
#include "cli/CCliCommand.h"
#include "cli/CDriveDownload.h"

// velquist-cli download: a parameter file into drives, writing only what differs and
// reading it back.
class CCmdDownload : public CCliCommand
{
public:
    explicit CCmdDownload(const CCliContext &ctx) : CCliCommand(ctx, QStringLiteral("download")) {}
    static QString HelpText();
    // The CSV header of download and restore.
    static QStringList CsvColumns();

protected:
    void AddOptions() override;
    QString Help() const override { return HelpText(); }
    int Execute() override;

private:
    CLI_DOWNLOAD_PLAN m_plan;
};
