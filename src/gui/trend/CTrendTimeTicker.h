#pragma once
#include <QString>
#include <qcustomplot.h>

// The trend's time axis: keys are seconds since 1970; ticks sit on whole steps of the local
// clock (every 0.5 s, 2 s, 15 s, 5 min, 3 h, ...), as many as the axis has room for
// without their labels touching, and each label has the precision its step needs
// ("14:03:05.5" for half seconds, "14:03:05", "14:05").
class CTrendTimeTicker : public QCPAxisTicker
{
public:
    // The steps offered, shortest first, in seconds.
    static const double STEPS[];
    static const int STEP_COUNT;

    // The axis's length and the font of its labels, so that labels keep a gap between them.
    void SetRoom(int axisPixels, const QFont &labelFont);
    // The shortest step that gives at most maxTicks ticks over rangeSeconds; the longest
    // step when none does.
    static double StepFor(double rangeSeconds, int maxTicks);
    // The label's format for a step ("HH:mm:ss.z" below a second).
    static QString Format(double stepSeconds);
    static QString Label(double key, double stepSeconds);

protected:
    double getTickStep(const QCPRange &range) override;
    int getSubTickCount(double tickStep) override;
    QString getTickLabel(double tick, const QLocale &locale, QChar formatChar, int precision) override;
    QVector<double> createTickVector(double tickStep, const QCPRange &range) override;

private:
    int m_nMaxTicks = 6;
    double m_dStep = 1.0;  // the step of the ticks last made
};
