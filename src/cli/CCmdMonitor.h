#pragma once
#include "cli/CCliCommand.h"
#include <mutex>


// velquist-cli monitor: the live values of a drive with time stamps, as the window's
// Monitor and Run information panels show them.
class CCmdMonitor : public CCliCommand
{
public:
    explicit CCmdMonitor(const CCliContext &ctx) : CCliCommand(ctx, QStringLiteral("monitor")) {}
    static QString HelpText();

protected:
    void AddOptions() override;
    QString Help() const override { return HelpText(); }
    int Execute() override;

private:
    // The texts of one sample: speed, voltage, current, given, feedback, state, alarm.
    QStringList SampleTexts(const QVector<qint32> &v) const;
    QStringList SampleCsv(const QVector<qint32> &v) const;

    std::mutex m_csvMutex;
};
