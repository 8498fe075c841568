#pragma once
#include "cli/CCliCommand.h"

// velquist-cli scan: the drives that answer on a bus, at each line setting.
class CCmdScan : public CCliCommand
{
public:
    explicit CCmdScan(const CCliContext &ctx) : CCliCommand(ctx, QStringLiteral("scan")) {}
    static QString HelpText();
    static QStringList CsvColumns();

protected:
    void AddOptions() override;
    QString Help() const override { return HelpText(); }
    int Execute() override;
};
