#pragma once
#include "cli/CCliCommand.h"
#include <QFile>
#include <mutex>

class CBusJob;

// velquist-cli monitor: the live values of a drive with time stamps, as the window's
// Monitor and Run information panels show them.
class CCmdMonitor : public CCliCommand
{
public:
    explicit CCmdMonitor(const CCliContext &ctx) : CCliCommand(ctx, QStringLiteral("monitor")) {}
    static QString HelpText();
    // The CSV header of --csv and --out.
    static QStringList CsvColumns();

protected:
    void AddOptions() override;
    QString Help() const override { return HelpText(); }
    int Execute() override;
    QStringList AdjustArgs(const QStringList &args) const override;

private:
    // One reading's fields, by CSV column from speed_rpm on: texts, empty for a value not
    // fresh; units: the voltage and current with their unit letters, as the panel shows them.
    QStringList SampleFields(const QVector<qint32> &v, const QVector<bool> &fresh, bool units) const;
    // The readings of one bus until --count or an interruption.
    int Watch(CBusJob &job, int id, int interval, int count);
    void Record(CBusJob &job, const QStringList &csvFields);

    std::mutex m_recordMutex;
    QFile m_record;
    bool m_bRecordFailed = false;
};
