#pragma once
#include "core/record/CTrendMarks.h"
#include "core/record/TrendTypes.h"
#include <qcustomplot.h>
#include <cmath>

class CTrendHistory;

// Value axes: the channels of one unit share one.
enum TrendAxis : int { TA_RPM = 0, TA_VOLT, TA_AMP, TA_GIVEN, TA_FEEDBACK, TREND_AXES };

// The trend's plot: one shared time axis, one value axis per unit, the alarm and run-state
// changes marked on the time axis, and a cursor. It shows a stretch of the history; a drag
// of the time axis, the mouse wheel and a click ask the window to move the stretch or
// the cursor.
class CTrendPlot : public QCustomPlot
{
    Q_OBJECT
public:
    static constexpr qint64 GAP_MS = 2000;  // longer without a cycle breaks the line
    static constexpr int MARKS_SHOWN = 100;  // changes marked at most in one view

    CTrendPlot(const CTrendHistory &history, const CTrendMarks &marks, QWidget *parent = nullptr);

    static QColor ChannelColour(int channel);
    static int AxisOf(int channel);

    void SetChannelShown(int channel, bool shown);
    // Shows the samples from fromMs to toMs and draws the plot again.
    void ShowRange(qint64 fromMs, qint64 toMs);
    // The cursor's time, -1 for none; shown at the next ShowRange.
    void SetCursorTime(qint64 ms) { m_nCursorMs = ms; }

    QCPGraph *Graph(int channel) const { return m_pGraph[channel]; }
    QCPAxis *ValueAxis(int axis) const { return m_pAxis[axis]; }
    const QVector<TREND_MARK> &ShownMarks() const { return m_Marks; }
    static double Key(qint64 ms) { return double(ms) / 1000.0; }
    static qint64 Ms(double key) { return qint64(std::llround(key * 1000.0)); }

signals:
    // The user dragged the time axis or turned the wheel: the stretch should end at endMs.
    void viewMoved(qint64 endMs);
    // The user clicked a time (-1: a right click took the cursor away).
    void cursorPlaced(qint64 ms);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void FillGraphs(int first, int last);
    void ScaleAxes(int first, int last);
    void DrawMarks(int first, int last);
    void DrawCursor(qint64 fromMs, qint64 toMs);
    void ClearMarkItems();

    const CTrendHistory &m_history;
    const CTrendMarks &m_marks;
    QCPGraph *m_pGraph[TREND_CHANNELS] = {};
    QCPAxis *m_pAxis[TREND_AXES] = {};
    bool m_bShown[TREND_CHANNELS] = {};
    QVector<TREND_MARK> m_Marks;
    QList<QCPAbstractItem *> m_MarkItems;
    QCPItemStraightLine *m_pCursor = nullptr;
    qint64 m_nCursorMs = -1;
    bool m_bSetting = false;  // the range is being set by ShowRange, not by the user
    QPoint m_PressPos;
};
