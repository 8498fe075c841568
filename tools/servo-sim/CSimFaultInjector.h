#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <random>

// Spoils a share of the drive's answers at random, as a noisy or crowded line does, so that
// a soak can show that no spoiled answer ever changes a value in the tool. Each answer is
// spoiled with probability rate, in one of the kinds allowed (all unless SetKinds says
// otherwise) chosen evenly; the choice depends on the seed only, so a run can be repeated.
class CSimFaultInjector
{
public:
    enum Kind {
        NONE,
        BAD_CRC,           // last CRC byte changed
        OTHER_SLAVE,       // another slave's address, with a CRC that fits it (CSimLine::Queue)
        LATE,              // sent after the tool's time-out (m_nLateMs)
        GARBAGE_BEFORE,    // 1..4 random bytes in front of the frame
        GARBAGE_AFTER,     // 1..4 random bytes after it
        TRUNCATED,         // cut off before its end
        EXCEPTION,         // the series' 8-byte exception frame; a write is not done
        EXCEPTION_SHORT,   // the standard 5-byte exception frame; a write is not done
        SILENCE,           // the request is lost: not done, not answered
        KINDS
    };

    CSimFaultInjector(double rate, unsigned seed);

    // Only these kinds, by name, comma-separated ("late,silence"); "all" or an empty text
    // for every kind. Returns what is wrong with the list, empty when it was taken.
    QString SetKinds(const QString &names);

    // The fault for the next request's answer (a broadcast is never answered, so it gets
    // none). Counted in m_Count.
    Kind Choose(bool broadcast);
    // Applies a fault of the answer itself to frame; *delayMs is set for LATE.
    void Spoil(Kind kind, QByteArray *frame, int *delayMs);

    static const char *Name(Kind kind);
    // Every kind's name but "clean", comma-separated.
    static QString AllNames();
    // "bad-crc 3 other-slave 1 ..." for every kind, NONE as "clean".
    QString Counts() const;

    int m_nLateMs = 2500;  // beyond the tool's time-out of 101 ticks of 20 ms
    long m_Count[KINDS] = {};

private:
    double m_dRate;
    std::mt19937 m_Random;
    QList<Kind> m_Kinds;  // the kinds chosen from
};
