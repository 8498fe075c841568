#pragma once
#include <QtGlobal>
#include <chrono>

// The tool's one monotonic clock. Ticks, line time-outs and the traffic log's frame times
// all read it, so times taken by one can be set against times taken by another.
using VqClock = std::chrono::steady_clock;

inline qint64 VqNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(VqClock::now().time_since_epoch()).count();
}
