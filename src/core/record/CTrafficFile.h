#pragma once
#include "core/line/CTrafficLog.h"
#include <QString>
#include <QVector>

class CFrameMeaning;

// The traffic monitor's list as a text file: a heading with the counters, then one line
// a frame with the columns of the list, separated by tabs.
class CTrafficFile
{
public:
    // "Requests 12, replies 11, ..., reply latency mean 3.2 ms, max 5.1 ms"
    static QString CountersText(const TRAFFIC_COUNTERS &c);
    // The heading of the columns, tab-separated.
    static QString HeadingLine();
    // One line of the list: time of day, time since the recording began, port, direction,
    // bytes, meaning, result.
    static QString Line(const CFrameMeaning &meaning, const TRAFFIC_FRAME &f, const TRAFFIC_ORIGIN &origin);
    // Writes the file whole or not at all. Returns an empty text, or what went wrong.
    static QString Save(const QString &path, const QVector<TRAFFIC_FRAME> &frames, const TRAFFIC_COUNTERS &counters,
                        const CFrameMeaning &meaning, const TRAFFIC_ORIGIN &origin);
};
