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

// Bits of TREND_SAMPLE::byMissing beyond the channels'.
constexpr quint8 TREND_NO_STATE = 1u << TREND_CHANNELS;
constexpr quint8 TREND_NO_ALARM = 1u << (TREND_CHANNELS + 1);
constexpr quint8 TREND_NOTHING = 0xFF;  // a sample that only marks a gap

// One poll cycle at the time it completed: the values as the drive's registers hold them
// (scaled only when shown or written), the run state and the alarm code. A value the cycle
// could not vouch for (one not read afresh) is marked missing: the plot breaks its line
// there, the CSV leaves its field empty.
struct TREND_SAMPLE {
    qint64 nTimeMs = 0;  // milliseconds since 1970-01-01T00:00:00Z
    qint32 nRaw[TREND_CHANNELS] = {};
    qint32 nState = 0;
    qint32 nAlarm = 0;
    quint8 byMissing = 0;  // bit 1 << channel, TREND_NO_STATE, TREND_NO_ALARM

    bool Has(int channel) const { return !(byMissing & (1u << channel)); }
    bool HasState() const { return !(byMissing & TREND_NO_STATE); }
    bool HasAlarm() const { return !(byMissing & TREND_NO_ALARM); }
};

// A day of history at the poll rate (one cycle every 480 ms); older samples are dropped.
constexpr qint64 HISTORY_SPAN_MS = 24LL * 60 * 60 * 1000;
constexpr int POLL_CYCLE_MS = 480;
constexpr int HISTORY_SAMPLES = int(HISTORY_SPAN_MS / POLL_CYCLE_MS);
