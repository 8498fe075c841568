#pragma once

// The reads of a poll cycle, each with its own freshness (CMonitor::IsFresh).
enum MonRead { MR_SPEED, MR_VOLTAGE, MR_CURRENT, MR_STATE, MR_ALARM, MR_GIVEN, MR_FEEDBACK, MR_SET_SPEED, MR_COUNT };
constexpr unsigned MR_ALL = (1u << MR_COUNT) - 1;

// The values one poll cycle of the monitor read from the drive, as the registers hold
// them (before any scaling): what the Monitor and Run information panels show.
struct MONITOR_CYCLE {
    int nSpeed = 0;       // rpm, 16-bit; the panel's reverse rule applies
    int nVoltage = 0;     // DC bus voltage in 0.1 V
    int nCurrent = 0;     // 0.01 A, 16-bit two's complement
    int nSetSpeed = 0;    // rpm, 16-bit two's complement
    int nGiven = 0;       // signed 32-bit
    int nFeedback = 0;    // signed 32-bit
    int nStateValue = 0;  // run-state code
    int nAlarmValue = 0;  // alarm code, 0 = none
    // Bit 1 << MonRead of each value not fresh: not read within the last two poll cycles,
    // it holds the last value read and is no live value. MR_ALL: nothing fresh, a gap.
    unsigned nStale = 0;
};

// Told of every poll cycle the monitor completes, inside the 20 ms tick: it must return
// at once (store the values, never wait or show anything).
class IMonitorListener
{
public:
    virtual ~IMonitorListener() = default;
    virtual void OnMonitorCycle(const MONITOR_CYCLE &cycle) = 0;
};
