/*
 * Parses one control line, checks each argument's range and then acts on it. Register commands go
 * through CSimRegisters, and a set or alarm is also passed to CSimDrive so that it acts as a
 * master's write would. The fault commands only change fields of the line's m_Faults, which Answer
 * and Queue read on later requests. Every outcome is a text answer, and quit only raises the flag
 * that QuitRequested reports.
 */
#include "CSimControl.h"
#include "CSimDrive.h"
#include "CSimLine.h"
#include "CSimRegisters.h"
#include <QStringList>

namespace {

// A case-insensitive "0x" prefix reads the rest as base 16, else base 10, and both accept a sign.
// The result is false when the text is not a number.
bool ParseNumber(const QString &text, qint64 *value)
{
    bool ok = false;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        *value = text.mid(2).toLongLong(&ok, 16);
    else
        *value = text.toLongLong(&ok, 10);
    return ok;
}

// "on" / "off" into a flag; false for anything else.
bool ParseSwitch(const QString &text, bool *flag)
{
    if (text == QLatin1String("on") || text == QLatin1String("off")) {
        *flag = text == QLatin1String("on");
        return true;
    }
    return false;
}

// The shared answer for every command that succeeded without returning a value.
const QString OK = QStringLiteral("ok");

}  // namespace

QString CSimControl::Execute(const QString &line)
{
    // Runs of whitespace collapse, so "  GET   5 " gives the words "GET" and "5".
    const QStringList w = line.simplified().split(u' ', Qt::SkipEmptyParts);
    if (w.isEmpty())
        return QStringLiteral("error empty command");
    // Only the command word is case-insensitive; arguments such as "on", "off" or "all" must be
    // written in lower case.
    const QString cmd = w[0].toLower();
    // Each branch requires an exact argument count, so a known command with the wrong count falls
    // through to "unknown command".
    const int args = int(w.size()) - 1;
    qint64 a = 0, v = 0;
    // A reference, so each assignment below changes the fault state that the line reads on the
    // next request.
    SimFaults &f = m_line.m_Faults;

    if ((cmd == QLatin1String("get") || cmd == QLatin1String("get32")) && args == 1) {
        if (!ParseNumber(w[1], &a))
            return QStringLiteral("error bad address %1").arg(w[1]);
        const bool wide = cmd == QLatin1String("get32");
        // get32 requires both ADDR and ADDR+1 to exist.
        if (!m_regs.AllKnown(int(a), wide ? 2 : 1))
            return QStringLiteral("error no register %1").arg(w[1]);
        return wide ? QString::number(m_regs.Get32(int(a))) : QString::number(m_regs.Get(int(a)));
    }
    if (cmd == QLatin1String("set") && args == 2) {
        // Accepts both signed and unsigned 16-bit input; masking then stores -1 as 65535.
        if (!ParseNumber(w[1], &a) || !ParseNumber(w[2], &v) || v < -32768 || v > 65535)
            return QStringLiteral("error usage: set ADDR VALUE");
        if (!m_regs.IsKnown(int(a)))
            return QStringLiteral("error no register %1").arg(w[1]);
        m_regs.Set(int(a), quint16(v & 0xFFFF));
        // Without this, a write to the command or set-point register would change the register but
        // not the motor.
        m_drive.OnWritten(int(a), 1);
        return OK;
    }
    if (cmd == QLatin1String("alarm") && args == 1) {
        if (!ParseNumber(w[1], &v) || v < 0 || v > 65535)
            return QStringLiteral("error usage: alarm CODE");
        m_drive.RaiseAlarm(int(v));
        return OK;
    }
    if (cmd == QLatin1String("late") && args == 1) {
        if (!ParseNumber(w[1], &v) || v < 0 || v > 60000)
            return QStringLiteral("error usage: late MS");
        f.nLateMs = int(v);
        return OK;
    }
    if (cmd == QLatin1String("exception") && args == 1) {
        if (w[1] == QLatin1String("off")) {
            // Answer forces an exception only while nException is nonzero, so 0 means off.
            f.nException = 0;
            return OK;
        }
        // The code must fit the single exception byte of the answer frame.
        if (!ParseNumber(w[1], &v) || v < 1 || v > 255)
            return QStringLiteral("error usage: exception CODE|off");
        f.nException = int(v);
        return OK;
    }
    if (cmd == QLatin1String("refuse-write") && args == 1) {
        if (w[1] == QLatin1String("off")) {
            // RefusesWrite treats any negative target as off.
            f.nRefuseWrite = -1;
            return OK;
        }
        if (!ParseNumber(w[1], &a) || a < 0 || a > 0xFFFF)
            return QStringLiteral("error usage: refuse-write ADDR|off");
        f.nRefuseWrite = int(a);
        return OK;
    }
    if (cmd == QLatin1String("hangup-after") && args == 1) {
        if (!ParseNumber(w[1], &v) || v < 1 || v > 1000000)
            return QStringLiteral("error usage: hangup-after N");
        // Answer decrements this on each request it counts, so N=1 hangs up on the next one;
        // silenced requests are not counted.
        f.nHangupAfter = int(v);
        return OK;
    }
    if (args == 1) {
        // Maps each on/off command name to its flag; nullptr lets other names fall through to the
        // later commands.
        bool *flag = cmd == QLatin1String("silent")                ? &f.bSilent
                     : cmd == QLatin1String("other-transaction")   ? &f.bOtherTransaction
                     : cmd == QLatin1String("half-frame")          ? &f.bHalfFrame
                     : cmd == QLatin1String("corrupt-crc")         ? &f.bCorruptCrc
                     : cmd == QLatin1String("other-slave")         ? &f.bOtherSlave
                     : cmd == QLatin1String("standard-exceptions") ? &f.bStandardExceptions
                                                                   : nullptr;
        if (flag)
            return ParseSwitch(w[1], flag) ? OK : QStringLiteral("error usage: %1 on|off").arg(cmd);
    }
    if (cmd == QLatin1String("frames") && args == 0)
        return QString::number(m_line.m_nFrames);
    if (cmd == QLatin1String("faults") && args == 0)
        return m_line.m_pInjector ? m_line.m_pInjector->Counts() : QStringLiteral("error no --fault-rate given");
    if (cmd == QLatin1String("quit") && args == 0) {
        m_bQuit = true;
        return QStringLiteral("bye");
    }
    // Echoes the line as typed, with its case kept.
    return QStringLiteral("error unknown command: %1").arg(line.trimmed());
}
