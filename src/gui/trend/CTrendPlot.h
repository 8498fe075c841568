#pragma once
#include "core/record/CTrendMarks.h"
#include "core/record/TrendTypes.h"
#include <qcustomplot.h>
#include <cmath>

class CTrendHistory;
class CTrendTimeTicker;
class QRubberBand;

// Value axes: the channels of one unit share one.
enum TrendAxis : int { TA_RPM = 0, TA_VOLT, TA_AMP, TA_GIVEN, TA_FEEDBACK, TREND_AXES };

// The trend's plot: one shared time axis, one value axis per unit, the alarm and run-state
// changes marked on the time axis, a cursor, and the legend below the plot. It shows a
// stretch of the history. Each value axis is scaled to its values (never to less than its
// channels' floor) until the user gives it a range: by the wheel over the axis, by a box
// drawn with the right button (or Shift and the left), or by the window. A drag of the
// time axis and the wheel over the plot move the stretch, Ctrl and the wheel or the wheel
// over the time axis zoom it, a click places the cursor; the window is asked to do these.
class CTrendPlot : public QCustomPlot
{
    Q_OBJECT
public:
    static constexpr qint64 GAP_MS = 2000;  // longer without a cycle breaks the line
    static constexpr int MARKS_SHOWN = 100;  // changes marked at most in one view
    static constexpr double WHEEL_ZOOM = 0.8;  // of the span a notch in

    CTrendPlot(const CTrendHistory &history, const CTrendMarks &marks, QWidget *parent = nullptr);
    ~CTrendPlot() override;

    static QColor ChannelColour(int channel);
    static int AxisOf(int channel);
    static QString AxisLabel(int axis);  // "DC bus voltage (V)"
    // The least span of an axis scaled to its values: the largest floor of its channels.
    static double AxisFloor(int axis);

    void SetChannelShown(int channel, bool shown);
    bool IsChannelShown(int channel) const { return m_bShown[channel]; }
    // Shows the samples from fromMs to toMs and draws the plot again.
    void ShowRange(qint64 fromMs, qint64 toMs);
    // The cursor's time, -1 for none; shown at the next ShowRange.
    void SetCursorTime(qint64 ms) { m_nCursorMs = ms; }

    // A value axis scaled to its values again, or held at a range of the user's.
    void SetAxisAuto(int axis);
    void SetAxisRange(int axis, double low, double high);
    bool IsAxisAuto(int axis) const { return m_Range[axis].bAuto; }
    // The range the axis shows (scaled or given).
    QCPRange AxisRange(int axis) const { return m_pAxis[axis]->range(); }
    // Zooms a value axis about value by factor (below 1 nearer): it keeps the range then.
    void ZoomAxis(int axis, double factor, double value);

    // Saves the plot as a PNG picture with a title above it. False when it could not.
    bool SavePicture(const QString &path, const QString &title);

    QCPGraph *Graph(int channel) const { return m_pGraph[channel]; }
    QCPAxis *ValueAxis(int axis) const { return m_pAxis[axis]; }
    CTrendTimeTicker &TimeTicker() const { return *m_pTicker; }
    const QVector<TREND_MARK> &ShownMarks() const { return m_Marks; }
    static double Key(qint64 ms) { return double(ms) / 1000.0; }
    static qint64 Ms(double key) { return qint64(std::llround(key * 1000.0)); }

signals:
    // The user dragged the time axis or turned the wheel: the stretch should end at endMs.
    void viewMoved(qint64 endMs);
    // The user zoomed the time axis: the stretch from fromMs to toMs.
    void timeZoomed(qint64 fromMs, qint64 toMs);
    // The user gave a value axis a range in the plot.
    void axisRangeChanged(int axis);
    // The user clicked a time (-1: a right click took the cursor away).
    void cursorPlaced(qint64 ms);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct AXIS_RANGE {
        bool bAuto = true;
        double dLow = 0.0;
        double dHigh = 1.0;
    };
    // The lines of the shown channels from sample first to last, at most two points a pixel
    // (the least and the most of each pixel's samples); *low and *high get the values'
    // extremes within fromMs..toMs per axis.
    void FillGraphs(int first, int last, qint64 fromMs, qint64 toMs, double *low, double *high);
    void ScaleAxes(const double *low, const double *high);
    void DrawMarks(int first, int last);
    void DrawCursor(qint64 fromMs, qint64 toMs);
    void ClearMarkItems();
    // The value axis under a point of the widget, TREND_AXES for the time axis, -1 for none.
    int AxisAt(const QPointF &pos) const;
    void ZoomToBox(const QRect &box);

    const CTrendHistory &m_history;
    const CTrendMarks &m_marks;
    QSharedPointer<CTrendTimeTicker> m_pTickerRef;
    CTrendTimeTicker *m_pTicker = nullptr;
    QCPGraph *m_pGraph[TREND_CHANNELS] = {};
    QCPAxis *m_pAxis[TREND_AXES] = {};
    AXIS_RANGE m_Range[TREND_AXES];
    bool m_bShown[TREND_CHANNELS] = {};
    QVector<TREND_MARK> m_Marks;
    QList<QCPAbstractItem *> m_MarkItems;
    QCPItemStraightLine *m_pCursor = nullptr;
    qint64 m_nCursorMs = -1;
    bool m_bSetting = false;  // the range is being set by ShowRange, not by the user
    QPoint m_PressPos;
    bool m_bBoxing = false;   // a zoom box is being drawn
    QRubberBand *m_pBand = nullptr;
};
