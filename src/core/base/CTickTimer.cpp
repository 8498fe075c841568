/*
 * Drives a single-shot precise QTimer from a CTickSchedule. It re-arms the timer on each fire,
 * before Tick is emitted.
 */
#include "core/base/CTickTimer.h"
#include "core/base/VqClock.h"

CTickTimer::CTickTimer(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CTickTimer::OnFire);
}

void CTickTimer::Start(int periodMs)
{
    m_schedule.Start(VqNowNs(), qint64(qMax(periodMs, 1)) * 1000000);
    m_bActive = true;
    Arm(m_schedule.PeriodNs());
}

void CTickTimer::Stop()
{
    m_bActive = false;
    m_timer.stop();
}

void CTickTimer::Arm(qint64 waitNs)
{
    // Whole milliseconds, rounded up: a tick never runs before it is due.
    m_timer.start(int((waitNs + 999999) / 1000000));
}

void CTickTimer::OnFire()
{
    // A timeout that was already queued when Stop ran is dropped here.
    if (!m_bActive)
        return;
    // The wait comes from the schedule, so a late tick shortens the next wait rather than shifting
    // later ticks.
    Arm(m_schedule.Advance(VqNowNs()));
    emit Tick();
}
