#pragma once
#include "core/record/TrendTypes.h"
#include <QString>

// Names, units and scaling of the trend's channels. The scaling is the Monitor panel's:
// a raw register value becomes a whole number of the channel's smallest step (0.1 V,
// 0.01 A), which is shown with that many decimals.
class CTrendChannels
{
public:
    static QString Name(int channel);     // "DC bus voltage"
    static QString Unit(int channel);     // "V"; empty for values without a unit
    static QString Heading(int channel);  // "DC bus voltage (V)"
    // The CSV's heading: with "(raw)" for a value the tool does not scale.
    static QString CsvHeading(int channel);
    // An axis scaled to its values spans at least this much, so that the noise of a
    // steady value (a DC bus at 310 V +- 0.5 V) stays a ripple and not a zig-zag.
    static double AutoSpanFloor(int channel);
    static int Decimals(int channel);
    // The raw value in steps of the channel, with its sign.
    static qint64 Steps(int channel, qint32 raw);
    static double Value(int channel, qint32 raw);
    // The value with its decimals and a dot, whatever the locale: "-0.50".
    static QString Text(int channel, qint32 raw);
};
