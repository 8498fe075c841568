/*
 * Feeds the trend from the monitor: the constructor adds it as a listener and the destructor
 * removes it, so the monitor it holds by reference must outlive it. Each completed cycle becomes a
 * TREND_SAMPLE stamped by Now, with the monitor's stale marks turned into missing bits, appended
 * to the history, and the history's newest entry is passed on to the recorder.
 */
#include "core/record/CTrendFeed.h"
#include "core/series/CMonitor.h"
#include <QDateTime>

CTrendFeed::CTrendFeed(CMonitor &monitor, const CDefinitionTables &defs)
    : m_monitor(monitor), m_Marks(defs), m_nStartMs(QDateTime::currentMSecsSinceEpoch())
{
    // The recorder gets the marks' names of states and alarms for its file.
    m_Recorder.SetTexts(&m_Marks);
    m_Steady.start();
    m_monitor.AddListener(this);
}

CTrendFeed::~CTrendFeed()
{
    m_monitor.RemoveListener(this);
}

qint64 CTrendFeed::Now() const
{
    // A clock set by SetClock replaces both parts: wall time at construction plus steady elapsed
    // time.
    return m_Clock ? m_Clock() : m_nStartMs + m_Steady.elapsed();
}

void CTrendFeed::OnMonitorCycle(const MONITOR_CYCLE &cycle)
{
    TREND_SAMPLE sample;
    sample.nTimeMs = Now();
    sample.nRaw[TC_SPEED] = cycle.nSpeed;
    sample.nRaw[TC_SET_SPEED] = cycle.nSetSpeed;
    sample.nRaw[TC_VOLTAGE] = cycle.nVoltage;
    sample.nRaw[TC_CURRENT] = cycle.nCurrent;
    sample.nRaw[TC_GIVEN] = cycle.nGiven;
    sample.nRaw[TC_FEEDBACK] = cycle.nFeedback;
    sample.nState = cycle.nStateValue;
    sample.nAlarm = cycle.nAlarmValue;
    // A value the monitor no longer calls fresh is no point of the curve: a gap, not a
    // flat line.
    if (cycle.nStale == MR_ALL) {
        // When everything is stale the whole sample is marked missing at once.
        sample.byMissing = TREND_NOTHING;
    } else {
        const struct { int read; quint8 bit; } marks[] = {
            {MR_SPEED, quint8(1u << TC_SPEED)},       {MR_SET_SPEED, quint8(1u << TC_SET_SPEED)},
            {MR_VOLTAGE, quint8(1u << TC_VOLTAGE)},   {MR_CURRENT, quint8(1u << TC_CURRENT)},
            {MR_GIVEN, quint8(1u << TC_GIVEN)},       {MR_FEEDBACK, quint8(1u << TC_FEEDBACK)},
            {MR_STATE, TREND_NO_STATE},               {MR_ALARM, TREND_NO_ALARM}};
        // Each stale read sets its channel's bit, or the state or alarm flag: a stale voltage
        // alone sets only 1 << TC_VOLTAGE.
        for (const auto &m : marks)
            if (cycle.nStale & (1u << m.read))
                sample.byMissing |= m.bit;
    }
    m_History.Append(sample);
    // The recorder gets the sample as the history stored it.
    m_Recorder.Append(m_History.Newest());
}
