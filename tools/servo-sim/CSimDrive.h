#pragma once
#include <cstdint>
#include <random>

class CSimRegisters;

enum SimRunState { SIM_STOP = 0, SIM_FORWARD = 1, SIM_REVERSE = 2, SIM_ENABLED = 3 };

// The motor behind the registers: runs the operation commands, lets the speed follow the
// set-point, and keeps the live values (speed, DC bus voltage, current, given value,
// feedback position, run state, alarm) in their registers, one step per 20 ms tick.
class CSimDrive
{
public:
    static constexpr int TICK_MS = 20;
    static constexpr int BUS_VOLTAGE = 3100;  // 310.0 V

    CSimDrive(CSimRegisters &regs, unsigned seed);

    // A master (or the control channel) wrote count registers from addr on.
    void OnWritten(int addr, int count);
    // Raises an alarm code on the drive; 0 clears it. An alarm stops the motor.
    void RaiseAlarm(int code);
    void Tick();

    int Speed() const { return m_nSpeed; }
    int RunState() const { return m_nRunState; }

private:
    void RunCommand(int code);
    void Publish();

    CSimRegisters &m_regs;
    std::mt19937 m_rng;
    int m_nRunState = SIM_STOP;
    int m_nAlarm = 0;
    int m_nSetPoint = 0;  // signed rpm as last written
    int m_nSpeed = 0;     // signed rpm
    std::int64_t m_nPosition = 0;  // encoder pulses
    int m_nPulseRest = 0;
};
