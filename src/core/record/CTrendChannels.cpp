/*
 * Describes the trend's channels from one static table indexed by channel number. Valid guards
 * each lookup, so an out-of-range channel gets empty names, 0 decimals and a span floor of 1.0.
 * Steps turns a raw register into signed steps, Value divides by ten to the decimals, and Text
 * formats the steps with whole-number arithmetic so the dot and digits never depend on the locale.
 */
#include "core/record/CTrendChannels.h"

namespace {

struct ChannelInfo {
    const char *name;
    const char *unit;
    int decimals;
    double spanFloor;
};

// Row i describes channel i; an empty unit makes Heading show the bare name and CsvHeading
// "(raw)".
const ChannelInfo CHANNELS[TREND_CHANNELS] = {
    {"Speed", "rpm", 0, 10.0},
    {"Set speed", "rpm", 0, 10.0},
    {"DC bus voltage", "V", 1, 10.0},
    {"Current", "A", 2, 1.0},
    {"Given value", "", 0, 10.0},
    {"Feedback value", "", 0, 10.0},
};

bool Valid(int channel)
{
    return channel >= 0 && channel < TREND_CHANNELS;
}

}  // namespace

QString CTrendChannels::Name(int channel)
{
    return Valid(channel) ? QString::fromLatin1(CHANNELS[channel].name) : QString();
}

QString CTrendChannels::Unit(int channel)
{
    return Valid(channel) ? QString::fromLatin1(CHANNELS[channel].unit) : QString();
}

QString CTrendChannels::Heading(int channel)
{
    const QString unit = Unit(channel);
    return unit.isEmpty() ? Name(channel) : Name(channel) + QStringLiteral(" (") + unit + u')';
}

QString CTrendChannels::CsvHeading(int channel)
{
    const QString unit = Unit(channel);
    return Name(channel) + QStringLiteral(" (") + (unit.isEmpty() ? QStringLiteral("raw") : unit) + u')';
}

double CTrendChannels::AutoSpanFloor(int channel)
{
    return Valid(channel) ? CHANNELS[channel].spanFloor : 1.0;
}

int CTrendChannels::Decimals(int channel)
{
    return Valid(channel) ? CHANNELS[channel].decimals : 0;
}

qint64 CTrendChannels::Steps(int channel, qint32 raw)
{
    switch (channel) {
    case TC_SPEED:
        // The drive reports a reverse speed as a 16-bit two's complement; the panel takes
        // values above 50000 for it.
        return raw > 50000 && raw < 65536 ? raw - 65536 : raw;
    case TC_SET_SPEED:
        // Set speed takes the full 16-bit range: 32768 gives -32768.
        return raw >= 32768 && raw < 65536 ? raw - 65536 : raw;
    case TC_CURRENT:
        // Current turns negative only above 32768: 32768 stays, 32769 gives -32767.
        return raw > 32768 && raw < 65536 ? raw - 65536 : raw;
    default:
        return raw;
    }
}

double CTrendChannels::Value(int channel, qint32 raw)
{
    // Indexed by decimals, which the table keeps at 0 to 2: voltage raw 3105 gives 310.5.
    static const double STEPS_PER_UNIT[] = {1.0, 10.0, 100.0};
    return double(Steps(channel, raw)) / STEPS_PER_UNIT[Decimals(channel)];
}

QString CTrendChannels::Text(int channel, qint32 raw)
{
    const qint64 steps = Steps(channel, raw);
    const int decimals = Decimals(channel);
    if (decimals == 0)
        return QString::number(steps);
    // Current raw 65486 gives -50 steps; magnitude 50 over 100 gives "0", then "50" padded to two
    // digits, and the sign makes "-0.50".
    qint64 unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    const qint64 magnitude = steps < 0 ? -steps : steps;
    QString text = QString::number(magnitude / unit) + u'.'
        + QStringLiteral("%1").arg(magnitude % unit, decimals, 10, QLatin1Char('0'));
    return steps < 0 ? u'-' + text : text;
}
