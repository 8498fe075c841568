#include "core/base/CTickSchedule.h"

void CTickSchedule::Start(qint64 nowNs, qint64 periodNs)
{
    m_nStartNs = nowNs;
    m_nPeriodNs = qMax<qint64>(periodNs, 1);
    m_nNext = 1;
    m_nSkipped = 0;
}

qint64 CTickSchedule::Advance(qint64 nowNs)
{
    ++m_nNext;
    if (nowNs - DueNs(m_nNext) > STALL_TICKS * m_nPeriodNs) {
        // A stall: go on with the first tick still to come.
        const qint64 next = (nowNs - m_nStartNs) / m_nPeriodNs + 1;
        m_nSkipped += next - m_nNext;
        m_nNext = next;
    }
    return qMax<qint64>(DueNs(m_nNext) - nowNs, 0);
}
