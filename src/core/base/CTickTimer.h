#pragma once
#include "core/base/CTickSchedule.h"
#include <QObject>
#include <QTimer>

// A timer whose ticks keep a fixed schedule (CTickSchedule) on the monotonic clock: the
// 20 ms engine and dialog ticks and the 5 ms load tick. It is armed for the next tick
// before Tick() is emitted, so a message box shown by a tick's handler, whose event loop
// runs inside that handler, does not hold the ticks up.
class CTickTimer : public QObject
{
    Q_OBJECT
public:
    explicit CTickTimer(QObject *parent = nullptr);

    // Starts (or starts anew) with tick 1 one period from now.
    void Start(int periodMs);
    void Stop();
    bool IsActive() const { return m_bActive; }
    int PeriodMs() const { return int(m_schedule.PeriodNs() / 1000000); }


signals:
    void Tick();

private:
    void OnFire();
    void Arm(qint64 waitNs);

    QTimer m_timer;
    CTickSchedule m_schedule;
    bool m_bActive = false;
};
