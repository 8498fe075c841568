#pragma once
#include <QtGlobal>

// When the ticks of a timer on a fixed time base are due: tick n at start + n × period,
// whatever time the earlier ticks took. A late tick does not push the later ones back, so
// a line paced by the ticks keeps its pace over minutes. Ticks a little behind are run at
// once to catch up; after a stall of more than STALL_TICKS periods the missed ticks are
// skipped, so that the line does not see a burst of them.
//
// Times are nanoseconds on a monotonic clock, given by the caller: the schedule itself
// reads no clock.
class CTickSchedule
{
public:
    static constexpr qint64 STALL_TICKS = 5;

    void Start(qint64 nowNs, qint64 periodNs);
    // A tick runs at nowNs: moves on to the next one and returns the time to wait for it
    // (0 when it is already due).
    qint64 Advance(qint64 nowNs);

    qint64 DueNs(qint64 tick) const { return m_nStartNs + tick * m_nPeriodNs; }
    qint64 NextTick() const { return m_nNext; }   // the tick waited for, 1 after Start
    qint64 PeriodNs() const { return m_nPeriodNs; }
    qint64 Skipped() const { return m_nSkipped; }  // ticks skipped after stalls since Start

private:
    qint64 m_nStartNs = 0;
    qint64 m_nPeriodNs = 1;
    qint64 m_nNext = 1;
    qint64 m_nSkipped = 0;
};
