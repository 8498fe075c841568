#pragma once
#include <QString>

class CSimRegisters;
class CSimDrive;
class CSimLine;

// The simulator's control channel: one command line in, one answer line out.
//
//   get ADDR                 register value, 0..65535
//   get32 ADDR               signed 32-bit value of ADDR (low word) and ADDR+1
//   set ADDR VALUE           writes a register as a master would (commands run)
//   alarm CODE               raises an alarm; 0 clears it
//   silent on|off            hear and answer nothing
//   late MS                  answer MS milliseconds late (0: on time)
//   corrupt-crc on|off       spoil the CRC of every answer
//   other-slave on|off       answer with another slave address
//   exception CODE|off       answer every request with this exception code
//   refuse-write ADDR|off    answer writes to register ADDR with exception 03
//   standard-exceptions on|off   5-byte exception frames instead of the series' 8
//   other-transaction on|off  Modbus TCP (--listen): answer with another transaction id
//   half-frame on|off        send only the first half of each answer
//   hangup-after N           close the network connection when the Nth request from now comes
//   frames                   requests taken in so far
//   faults                   answers spoiled at random so far, by kind (--fault-rate)
//   quit                     end the simulator
//
// Addresses and values are decimal or 0x hexadecimal; a negative value is stored as its
// 16-bit two's complement. Answers are "ok", a number, or "error ..." on a bad line.
class CSimControl
{
public:
    CSimControl(CSimRegisters &regs, CSimDrive &drive, CSimLine &line)
        : m_regs(regs), m_drive(drive), m_line(line) {}

    QString Execute(const QString &line);
    bool QuitRequested() const { return m_bQuit; }

private:
    CSimRegisters &m_regs;
    CSimDrive &m_drive;
    CSimLine &m_line;
    bool m_bQuit = false;
};
