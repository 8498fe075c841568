#pragma once
#include "cli/CCliCommand.h"

// velquist-cli write: parameters written as the edit dialog writes them, each value
// checked first and read back after.
class CCmdWrite : public CCliCommand
{
public:
    explicit CCmdWrite(const CCliContext &ctx) : CCliCommand(ctx, QStringLiteral("write")) {}
    static QString HelpText();

protected:
    void AddOptions() override;
    QString Help() const override { return HelpText(); }
    int Execute() override;
};
