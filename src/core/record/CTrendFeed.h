#pragma once
#include "core/series/MonitorCycle.h"
#include "core/record/CTrendHistory.h"
#include "core/record/CTrendMarks.h"
#include "core/record/CTrendRecorder.h"
#include <QElapsedTimer>
#include <functional>

class CMonitor;

// Takes every poll cycle the monitor completes, stamps it with the time and keeps it in
// the history, and in the CSV file while a recording runs. It listens from its creation
// to its end and asks nothing of the line; the main window makes it with the monitor, so
// the history fills from the first Open port on, whether a Trend window is open or not.
class CTrendFeed : public IMonitorListener
{
public:
    CTrendFeed(CMonitor &monitor, const CDefinitionTables &defs);
    ~CTrendFeed() override;
    CTrendFeed(const CTrendFeed &) = delete;
    CTrendFeed &operator=(const CTrendFeed &) = delete;

    void OnMonitorCycle(const MONITOR_CYCLE &cycle) override;

    // Milliseconds since 1970 by a clock that never goes back: the wall clock at the
    // start, then a steady clock. Tests set their own.
    qint64 Now() const;
    void SetClock(std::function<qint64()> clock) { m_Clock = std::move(clock); }

    CTrendHistory &History() { return m_History; }
    const CTrendHistory &History() const { return m_History; }
    CTrendRecorder &Recorder() { return m_Recorder; }
    // The series' names of run states and alarms.
    const CTrendMarks &Marks() const { return m_Marks; }

private:
    CMonitor &m_monitor;
    CTrendHistory m_History;
    CTrendMarks m_Marks;
    CTrendRecorder m_Recorder;
    qint64 m_nStartMs;
    QElapsedTimer m_Steady;
    std::function<qint64()> m_Clock;
};
