#pragma once
#include <QString>
#include <chrono>
#include <cstdio>

// When each request reached the drive, for measuring the master's pace at the drive's end
// of the line. One line per request taken in:
//
//   <microseconds on the monotonic clock> <slave> <function> <first register>
//
// The clock is the system's monotonic clock (steady_clock), the one a master on the same
// machine reads, so its own marks can be set beside these.
class CSimArrivalLog
{
public:
    using Clock = std::chrono::steady_clock;

    CSimArrivalLog() = default;
    ~CSimArrivalLog();
    CSimArrivalLog(const CSimArrivalLog &) = delete;
    CSimArrivalLog &operator=(const CSimArrivalLog &) = delete;

    // Creates (or empties) the file. Returns an empty text on success, else what went wrong.
    QString Open(const QString &path);
    void Record(Clock::time_point arrived, const unsigned char *req, int len);

private:
    std::FILE *m_pFile = nullptr;
};
