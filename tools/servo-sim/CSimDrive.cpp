#include "CSimDrive.h"
#include "CSimRegisters.h"
#include <cstdlib>

namespace {
// Encoder pulses per motor revolution: the feedback counter's resolution.
constexpr int PULSES_PER_REV = 10000;
constexpr int TICKS_PER_MINUTE = 60 * 1000 / CSimDrive::TICK_MS;
}  // namespace

CSimDrive::CSimDrive(CSimRegisters &regs, unsigned seed) : m_regs(regs), m_rng(seed)
{
    Publish();
}

void CSimDrive::OnWritten(int addr, int count)
{
    const SimOperation &op = m_regs.Operation();
    for (int a = addr; a < addr + count; ++a) {
        if (a == op.nCommand)
            RunCommand(m_regs.Get(a));
        if (a == op.nSpeedSetA || a == op.nSpeedSetB)
            m_nSetPoint = std::int16_t(m_regs.Get(a));  // 16-bit two's complement
        if (a == op.nAlarm)
            RaiseAlarm(m_regs.Get(a));
    }
}

void CSimDrive::RunCommand(int code)
{
    if (m_nAlarm != 0)
        return;  // a drive in alarm does not run until the alarm is cleared
    const SimOperation &op = m_regs.Operation();
    // Stop is matched first so that a sheet with equal codes never starts the motor.
    if (code == op.nCodeStop)
        m_nRunState = SIM_STOP;
    else if (code == op.nCodeEnable)
        m_nRunState = SIM_ENABLED;
    else if (code == op.nCodeForward)
        m_nRunState = SIM_FORWARD;
    else if (code == op.nCodeReverse)
        m_nRunState = SIM_REVERSE;
    Publish();
}

void CSimDrive::RaiseAlarm(int code)
{
    m_nAlarm = code & 0xFFFF;
    if (m_nAlarm != 0)
        m_nRunState = SIM_STOP;
    Publish();
}

void CSimDrive::Tick()
{
    const int magnitude = std::abs(m_nSetPoint);
    const int target = m_nRunState == SIM_FORWARD ? magnitude
                       : m_nRunState == SIM_REVERSE ? -magnitude
                                                    : 0;
    // First-order approach: a quarter of the gap per tick, at least 1 rpm.
    const int gap = target - m_nSpeed;
    if (gap != 0) {
        int step = gap / 4;
        if (step == 0)
            step = gap > 0 ? 1 : -1;
        m_nSpeed += step;
    }
    // Position: rpm x pulses per rev per minute, carried exactly across ticks.
    const std::int64_t pulses = std::int64_t(m_nSpeed) * PULSES_PER_REV + m_nPulseRest;
    m_nPosition += pulses / TICKS_PER_MINUTE;
    m_nPulseRest = int(pulses % TICKS_PER_MINUTE);
    Publish();
}

void CSimDrive::Publish()
{
    const SimOperation &op = m_regs.Operation();
    std::uniform_int_distribution<int> noise(-5, 5);
    if (op.nSpeed >= 0)
        m_regs.Set(op.nSpeed, std::uint16_t(m_nSpeed));
    if (op.nVoltage >= 0)
        m_regs.Set(op.nVoltage, std::uint16_t(BUS_VOLTAGE + noise(m_rng)));
    // Current in 0.01 A: 1 A per 300 rpm.
    if (op.nCurrent >= 0)
        m_regs.Set(op.nCurrent, std::uint16_t(std::abs(m_nSpeed) / 3));
    if (op.nGiven >= 0) {
        const int given = m_nRunState == SIM_REVERSE ? -std::abs(m_nSetPoint) : m_nSetPoint;
        m_regs.Set32(op.nGiven, given);
    }
    if (op.nFeedback >= 0)
        m_regs.Set32(op.nFeedback, std::int32_t(std::uint32_t(std::uint64_t(m_nPosition))));
    if (op.nRunState >= 0)
        m_regs.Set(op.nRunState, std::uint16_t(m_nRunState));
    if (op.nAlarm >= 0)
        m_regs.Set(op.nAlarm, std::uint16_t(m_nAlarm));
}
