#include "gui/trend/CTrendTimeTicker.h"
#include <QDateTime>
#include <QFontMetrics>
#include <cmath>

namespace {

constexpr int LABEL_GAP = 16;  // pixels between two labels at least
// Sub-ticks between two ticks, by step: the step cut into whole parts.
const int SUB_TICKS[] = {1, 1, 4, 4, 1, 4, 1, 2, 1, 2, 3, 1, 4, 1, 2, 1, 2, 3, 1, 2, 5, 2, 3};

}  // namespace

const double CTrendTimeTicker::STEPS[] = {0.1,   0.2,   0.5,    1,      2,      5,      10,     15,
                                          20,    30,    60,     120,    300,    600,    900,    1200,
                                          1800,  3600,  7200,   10800,  21600,  43200,  86400};
const int CTrendTimeTicker::STEP_COUNT = int(sizeof(STEPS) / sizeof(STEPS[0]));

void CTrendTimeTicker::SetRoom(int axisPixels, const QFont &labelFont)
{
    // The widest label there may be, as each step's labels are alike.
    const QFontMetrics metrics(labelFont);
    const int label = metrics.horizontalAdvance(QStringLiteral("00:00:00.0")) + LABEL_GAP;
    m_nMaxTicks = qMax(2, axisPixels / qMax(1, label));
}

double CTrendTimeTicker::StepFor(double rangeSeconds, int maxTicks)
{
    for (double step : STEPS) {
        if (rangeSeconds / step <= maxTicks)
            return step;
    }
    return STEPS[STEP_COUNT - 1];
}

QString CTrendTimeTicker::Format(double stepSeconds)
{
    if (stepSeconds < 1.0)
        return QStringLiteral("HH:mm:ss.z");
    if (stepSeconds < 60.0)
        return QStringLiteral("HH:mm:ss");
    return QStringLiteral("HH:mm");
}

QString CTrendTimeTicker::Label(double key, double stepSeconds)
{
    // A tick a hair off its step (the sum of float steps) is shown on it.
    const qint64 ms = qint64(std::llround(key * 1000.0));
    QString text = QDateTime::fromMSecsSinceEpoch(ms).toString(Format(stepSeconds));
    // Qt writes the tenths without trailing zeros: a whole second reads "05.0", not "05.".
    if (stepSeconds < 1.0 && text.endsWith(u'.'))
        text += u'0';
    return text;
}

double CTrendTimeTicker::getTickStep(const QCPRange &range)
{
    m_dStep = StepFor(range.size(), m_nMaxTicks);
    return m_dStep;
}

int CTrendTimeTicker::getSubTickCount(double tickStep)
{
    for (int i = 0; i < STEP_COUNT; ++i) {
        if (std::abs(STEPS[i] - tickStep) < 1e-9)
            return SUB_TICKS[i];
    }
    return 1;
}

QString CTrendTimeTicker::getTickLabel(double tick, const QLocale &, QChar, int)
{
    return Label(tick, m_dStep);
}

QVector<double> CTrendTimeTicker::createTickVector(double tickStep, const QCPRange &range)
{
    QVector<double> ticks;
    if (!(range.size() > 0) || !std::isfinite(range.lower) || !std::isfinite(range.upper))
        return ticks;
    // Whole steps of the local clock: counted from the local midnight of the range's start.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(range.lower * 1000.0)));
    const double midnight = double(start.date().startOfDay().toMSecsSinceEpoch()) / 1000.0;
    const double first = midnight + std::floor((range.lower - midnight) / tickStep) * tickStep;
    // One tick beyond each end, which the axis trims.
    const int count = int(std::ceil((range.upper - first) / tickStep)) + 1;
    ticks.reserve(count + 1);
    for (int i = 0; i <= count && i < 10000; ++i)
        ticks.append(first + i * tickStep);
    return ticks;
}
