#pragma once
#include "core/series/MonitorCycle.h"
#include "core/record/CTrendHistory.h"
#include "core/record/CTrendRecorder.h"
#include <QElapsedTimer>
#include <functional>

class CMonitor;

// Takes every poll cycle the monitor completes, stamps it with the time and keeps it in
// the history, and in the CSV file while a recording runs. It listens from its creation
// to its end and asks nothing of the line.
class CTrendFeed : public IMonitorListener
{
public:
    explicit CTrendFeed(CMonitor &monitor);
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

private:
    CMonitor &m_monitor;
    CTrendHistory m_History;
    CTrendRecorder m_Recorder;
    qint64 m_nStartMs;
    QElapsedTimer m_Steady;
    std::function<qint64()> m_Clock;
};
