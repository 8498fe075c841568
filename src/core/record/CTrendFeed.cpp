#include "core/record/CTrendFeed.h"
#include "core/series/CMonitor.h"
#include <QDateTime>

CTrendFeed::CTrendFeed(CMonitor &monitor, const CDefinitionTables &defs)
    : m_monitor(monitor), m_Marks(defs), m_nStartMs(QDateTime::currentMSecsSinceEpoch())
{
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
    m_History.Append(sample);
    m_Recorder.Append(m_History.Newest());
}
