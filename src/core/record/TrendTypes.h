#pragma once
#include <QtGlobal>

// The monitor values a trend follows, in the order of the CSV columns and the check boxes.
enum TrendChannel : int {
    TC_SPEED = 0,
    TC_SET_SPEED,
    TC_VOLTAGE,
    TC_CURRENT,
    TC_GIVEN,
    TC_FEEDBACK,
    TREND_CHANNELS
};

// One poll cycle at the time it completed: the values as the drive's registers hold them
// (scaled only when shown or written), the run state and the alarm code.
struct TREND_SAMPLE {
    qint64 nTimeMs = 0;  // milliseconds since 1970-01-01T00:00:00Z
    qint32 nRaw[TREND_CHANNELS] = {};
    qint32 nState = 0;
    qint32 nAlarm = 0;
};

// A day of history at the poll rate (one cycle every 480 ms); older samples are dropped.
constexpr qint64 HISTORY_SPAN_MS = 24LL * 60 * 60 * 1000;
constexpr int POLL_CYCLE_MS = 480;
constexpr int HISTORY_SAMPLES = int(HISTORY_SPAN_MS / POLL_CYCLE_MS);
