#pragma once
#include "cli/CCliCommand.h"

// velquist-cli ports: the COM numbers the port map knows, as the window's settings
// dialog lists them, with their devices.
class CCmdPorts : public CCliCommand
{
public:
    explicit CCmdPorts(const CCliContext &ctx) : CCliCommand(ctx, QStringLiteral("ports")) {}
    static QString HelpText();

protected:
    void AddOptions() override;
    QString Help() const override { return HelpText(); }
    int Execute() override;
};
