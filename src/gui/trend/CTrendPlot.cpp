/*
 * Draws a stretch of the recorded trend history and turns mouse and wheel input into view changes.
 * ShowRange sets the time axis, then FillGraphs builds each shown channel's line and gathers each
 * value axis's extremes, ScaleAxes turns those into ranges unless the user holds an axis at a
 * range of its own, and DrawMarks and DrawCursor place items on a layer above the lines. The input
 * handlers change value-axis ranges directly, but pass time moves and zooms out as signals so the
 * window can call ShowRange again. m_bSetting keeps ShowRange's own change of the time axis from
 * being reported as a user drag.
 */
#include "gui/trend/CTrendPlot.h"
#include "core/record/CTrendChannels.h"
#include "core/record/CTrendHistory.h"
#include "gui/trend/CTrendTimeTicker.h"
#include <QRubberBand>
#include <cmath>
#include <limits>

namespace {

const char *const AXIS_LABELS[TREND_AXES] = {"Speed (rpm)", "DC bus voltage (V)", "Current (A)", "Given value",
                                             "Feedback value"};
const QString MARKS_LAYER = QStringLiteral("marks");
const QColor ALARM_COLOUR(210, 0, 0);
const QColor STATE_COLOUR(90, 90, 90);
// For example, a shown span of 10 adds 0.5 above and 0.5 below.
constexpr double MARGIN = 0.05;  // room above and below the values, of their span
// Mark k goes in row k % LABEL_ROWS, so the fifth label shares the first one's row.
constexpr int LABEL_ROWS = 4;    // neighbouring labels are staggered down in rows
constexpr double LABEL_ROW_HEIGHT = 0.06;
constexpr int LEGEND_COLUMNS = 3;
// The box's height and width are tested separately: a box can zoom the values but not the time, or
// the time but not the values.
constexpr int MIN_BOX = 5;       // pixels: a smaller box is a click
// Lows start at the largest double and highs at its negative, so any real value replaces both; a
// low still above its high afterwards means the axis got no value.
constexpr double NO_VALUE = std::numeric_limits<double>::max();

}  // namespace

CTrendPlot::CTrendPlot(const CTrendHistory &history, const CTrendMarks &marks, QWidget *parent)
    : QCustomPlot(parent), m_history(history), m_marks(marks)
{
    setPlottingHint(QCP::phFastPolylines, true);
    setNoAntialiasingOnDrag(true);

    // The axis shares ownership of the ticker through m_pTickerRef; the raw pointer is kept so
    // ShowRange can call SetRoom without a cast.
    m_pTickerRef.reset(new CTrendTimeTicker);
    m_pTicker = m_pTickerRef.data();
    xAxis->setTicker(m_pTickerRef);
    xAxis->setLabel(QStringLiteral("Time"));

    m_pAxis[TA_RPM] = yAxis;
    m_pAxis[TA_VOLT] = yAxis2;
    // The two default value axes carry speed and voltage; current gets a new left axis, and the
    // given and feedback values get new right axes.
    m_pAxis[TA_AMP] = axisRect()->addAxis(QCPAxis::atLeft);
    m_pAxis[TA_GIVEN] = axisRect()->addAxis(QCPAxis::atRight);
    m_pAxis[TA_FEEDBACK] = axisRect()->addAxis(QCPAxis::atRight);
    for (int a = 0; a < TREND_AXES; ++a) {
        m_pAxis[a]->setLabel(AxisLabel(a));
        m_pAxis[a]->setVisible(false);
        m_pAxis[a]->grid()->setVisible(a == TA_RPM);
        // Each axis starts hidden at 0..floor until a channel on it is shown.
        m_pAxis[a]->setRange(0, AxisFloor(a));
    }

    for (int ch = 0; ch < TREND_CHANNELS; ++ch) {
        // Graph index equals channel index, and each graph hangs on its channel's unit axis.
        QCPGraph *graph = addGraph(xAxis, m_pAxis[AxisOf(ch)]);
        QPen pen(ChannelColour(ch), 1);
        if (ch == TC_SET_SPEED)
            pen.setStyle(Qt::DashLine);
        graph->setPen(pen);
        graph->setName(CTrendChannels::Heading(ch));
        graph->setVisible(false);
        graph->removeFromLegend();
        m_pGraph[ch] = graph;
    }
    // An axis takes the colour of its channels (the two speeds share theirs).
    for (int ch = 0; ch < TREND_CHANNELS; ++ch) {
        // An axis shared by several channels ends with the colour of the last of them in channel
        // order.
        QCPAxis *axis = m_pAxis[AxisOf(ch)];
        const QColor c = ChannelColour(ch);
        axis->setLabelColor(c);
        axis->setTickLabelColor(c);
        axis->setBasePen(QPen(c));
        axis->setTickPen(QPen(c));
        axis->setSubTickPen(QPen(c));
    }

    // The legend in a row of its own below the plot, where it hides no value.
    legend->setVisible(true);
    legend->setBrush(Qt::NoBrush);
    legend->setBorderPen(Qt::NoPen);
    // The legend is moved out of the axis rect's inset layout into row 1 of the main layout; the
    // tiny stretch factor gives nearly all spare height to the plot row.
    axisRect()->insetLayout()->take(legend);
    plotLayout()->addElement(1, 0, legend);
    plotLayout()->setRowStretchFactor(1, 0.001);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setWrap(LEGEND_COLUMNS);
    legend->setMargins(QMargins(4, 0, 4, 2));

    setInteraction(QCP::iRangeDrag, true);
    // Dragging moves only the time axis; value axes change only by wheel, box or the window.
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeDragAxes(xAxis, nullptr);
    connect(xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [this](const QCPRange &range) {
        // Reports the new end of the stretch only when the user moved it, not when ShowRange set
        // it.
        if (!m_bSetting)
            emit viewMoved(Ms(range.upper));
    });

    // Marks and cursor over the lines.
    addLayer(MARKS_LAYER, layer(QStringLiteral("main")), QCustomPlot::limAbove);
    m_pCursor = new QCPItemStraightLine(this);
    m_pCursor->setLayer(MARKS_LAYER);
    m_pCursor->setPen(QPen(Qt::black, 1, Qt::DashDotLine));
    m_pCursor->setSelectable(false);
    m_pCursor->setVisible(false);
    for (QCPItemPosition *p : {m_pCursor->point1, m_pCursor->point2}) {
        p->setTypeX(QCPItemPosition::ptPlotCoords);
        // X is a time and Y a fraction of the axis rect's height, so the line spans the full
        // height whatever the value ranges are.
        p->setTypeY(QCPItemPosition::ptAxisRectRatio);
    }
    m_pBand = new QRubberBand(QRubberBand::Rectangle, this);
}

CTrendPlot::~CTrendPlot() = default;

QColor CTrendPlot::ChannelColour(int channel)
{
    static const QColor COLOURS[TREND_CHANNELS] = {
        QColor(0, 80, 200),   // speed
        QColor(0, 80, 200),   // set speed, dashed
        QColor(220, 110, 0),  // DC bus voltage
        QColor(0, 145, 60),   // current
        QColor(150, 50, 170), // given value
        QColor(0, 140, 150),  // feedback value
    };
    // Any channel number outside the table gives black.
    return channel >= 0 && channel < TREND_CHANNELS ? COLOURS[channel] : QColor(Qt::black);
}

int CTrendPlot::AxisOf(int channel)
{
    switch (channel) {
    case TC_SPEED:
    case TC_SET_SPEED:
        return TA_RPM;
    case TC_VOLTAGE:
        return TA_VOLT;
    case TC_CURRENT:
        return TA_AMP;
    case TC_GIVEN:
        return TA_GIVEN;
    // TC_FEEDBACK, and any other channel number, falls to the feedback axis.
    default:
        return TA_FEEDBACK;
    }
}

QString CTrendPlot::AxisLabel(int axis)
{
    return axis >= 0 && axis < TREND_AXES ? QString::fromLatin1(AXIS_LABELS[axis]) : QString();
}

double CTrendPlot::AxisFloor(int axis)
{
    // Example: channels with floors 50 and 100 on one axis give 100; an axis whose channels give
    // no positive floor gets 1.
    double floor = 0.0;
    for (int ch = 0; ch < TREND_CHANNELS; ++ch) {
        if (AxisOf(ch) == axis)
            floor = qMax(floor, CTrendChannels::AutoSpanFloor(ch));
    }
    return floor > 0.0 ? floor : 1.0;
}

void CTrendPlot::SetChannelShown(int channel, bool shown)
{
    // An unchanged state returns before the legend and axes are touched.
    if (channel < 0 || channel >= TREND_CHANNELS || m_bShown[channel] == shown)
        return;
    m_bShown[channel] = shown;
    m_pGraph[channel]->setVisible(shown);
    // The legend keeps the order of the channels.
    for (int ch = 0; ch < TREND_CHANNELS; ++ch)
        m_pGraph[ch]->removeFromLegend();
    for (int ch = 0; ch < TREND_CHANNELS; ++ch)
        if (m_bShown[ch])
            m_pGraph[ch]->addToLegend();
    for (int a = 0; a < TREND_AXES; ++a) {
        bool used = false;
        for (int ch = 0; ch < TREND_CHANNELS; ++ch)
            used = used || (m_bShown[ch] && AxisOf(ch) == a);
        m_pAxis[a]->setVisible(used);
    }
    // Without the speed axis the first shown axis carries the grid.
    for (int a = 0; a < TREND_AXES; ++a)
        m_pAxis[a]->grid()->setVisible(false);
    // The grid goes to the first visible axis in TrendAxis order, so the speed axis carries it
    // whenever it is shown.
    for (int a = 0; a < TREND_AXES; ++a) {
        if (m_pAxis[a]->visible()) {
            m_pAxis[a]->grid()->setVisible(true);
            break;
        }
    }
}

void CTrendPlot::SetAxisAuto(int axis)
{
    if (axis >= 0 && axis < TREND_AXES)
        m_Range[axis].bAuto = true;
}

void CTrendPlot::SetAxisRange(int axis, double low, double high)
{
    // Non-finite ends and a zero-width range are ignored; ends given in either order are sorted.
    if (axis < 0 || axis >= TREND_AXES || !std::isfinite(low) || !std::isfinite(high) || low == high)
        return;
    AXIS_RANGE &r = m_Range[axis];
    r.bAuto = false;
    r.dLow = qMin(low, high);
    r.dHigh = qMax(low, high);
    m_pAxis[axis]->setRange(r.dLow, r.dHigh);
}

void CTrendPlot::ZoomAxis(int axis, double factor, double value)
{
    // !(factor > 0) also rejects NaN. Example: range 0..100 zoomed about 50 by 0.8 becomes 10..90.
    if (axis < 0 || axis >= TREND_AXES || !(factor > 0))
        return;
    const QCPRange r = m_pAxis[axis]->range();
    SetAxisRange(axis, value - (value - r.lower) * factor, value + (r.upper - value) * factor);
}

void CTrendPlot::ShowRange(qint64 fromMs, qint64 toMs)
{
    // m_bSetting is raised only around setRange, so the rangeChanged handler emits no viewMoved.
    m_bSetting = true;
    xAxis->setRange(Key(fromMs), Key(toMs));
    m_bSetting = false;
    // SetRoom is called after the range is set, so the ticker counts labels for the axis rect's
    // current width.
    m_pTicker->SetRoom(axisRect()->width(), xAxis->tickLabelFont());
    const QDate fromDay = QDateTime::fromMSecsSinceEpoch(fromMs).date();
    const QDate toDay = QDateTime::fromMSecsSinceEpoch(toMs).date();
    xAxis->setLabel(fromDay == toDay ? QStringLiteral("Time on %1").arg(fromDay.toString(Qt::ISODate))
                                     : QStringLiteral("Time from %1 to %2")
                                           .arg(fromDay.toString(Qt::ISODate), toDay.toString(Qt::ISODate)));
    // One sample on either side, so the lines run to the edges.
    const int first = qMax(0, m_history.LowerBound(fromMs) - 1);
    const int last = qMin(m_history.Size() - 1, m_history.AtOrBefore(toMs) + 1);
    double low[TREND_AXES], high[TREND_AXES];
    FillGraphs(first, last, fromMs, toMs, low, high);
    ScaleAxes(low, high);
    // Marks use the stretch without the extra edge samples.
    DrawMarks(m_history.LowerBound(fromMs), m_history.AtOrBefore(toMs));
    DrawCursor(fromMs, toMs);
    replot();
}

void CTrendPlot::FillGraphs(int first, int last, qint64 fromMs, qint64 toMs, double *low, double *high)
{
    for (int a = 0; a < TREND_AXES; ++a) {
        low[a] = NO_VALUE;
        high[a] = -NO_VALUE;
    }
    // A NaN point breaks the graph's line there.
    const double gap = std::numeric_limits<double>::quiet_NaN();
    // More samples than two a pixel: each pixel's least and most value, in their order.
    const int pixels = qMax(100, axisRect()->width());
    const bool thin = last - first + 1 > 2 * pixels;
    const double bucketMs = double(qMax<qint64>(1, toMs - fromMs)) / pixels;
    for (int ch = 0; ch < TREND_CHANNELS; ++ch) {
        QVector<QCPGraphData> data;
        if (!m_bShown[ch] || last < first) {
            m_pGraph[ch]->data()->set(data, true);
            continue;
        }
        data.reserve(thin ? 2 * pixels + 64 : last - first + 8);
        const int axis = AxisOf(ch);
        qint64 bucket = 0;
        bool open = false;
        double minValue = 0, maxValue = 0;
        qint64 minMs = 0, maxMs = 0;
        // Writes the bucket's least and most values in time order, or one point when both came
        // from the same sample. Example: max 7 at t=5 and min 3 at t=10 give (5,7) then (10,3).
        auto flush = [&] {
            if (!open)
                return;
            open = false;
            data.append(QCPGraphData(Key(qMin(minMs, maxMs)), minMs <= maxMs ? minValue : maxValue));
            if (minMs != maxMs)
                data.append(QCPGraphData(Key(qMax(minMs, maxMs)), minMs <= maxMs ? maxValue : minValue));
        };
        // Starts broken so no gap point is written ahead of the first point.
        bool broken = true;  // the line has no point yet, or ends in a gap
        for (int i = first; i <= last; ++i) {
            const TREND_SAMPLE &s = m_history.At(i);
            // A stretch without cycles (port closed, a read-all), or a value the cycle did not
            // bring, shows as a gap.
            const bool pause = i > first && s.nTimeMs - m_history.At(i - 1).nTimeMs > GAP_MS;
            if (pause || !s.Has(ch)) {
                flush();
                if (!broken)
                    data.append(QCPGraphData(Key(s.Has(ch) ? m_history.At(i - 1).nTimeMs + 1 : s.nTimeMs), gap));
                broken = true;
                if (!s.Has(ch))
                    continue;
            }
            broken = false;
            const double v = CTrendChannels::Value(ch, s.nRaw[ch]);
            // The edge samples outside the stretch are drawn but do not scale the axes.
            if (s.nTimeMs >= fromMs && s.nTimeMs <= toMs) {
                low[axis] = qMin(low[axis], v);
                high[axis] = qMax(high[axis], v);
            }
            if (!thin) {
                data.append(QCPGraphData(Key(s.nTimeMs), v));
                continue;
            }
            // Example: bucketMs 75 and a sample 160 ms after fromMs gives bucket 2; the sample
            // before fromMs gets a negative bucket of its own.
            const qint64 b = qint64(std::floor(double(s.nTimeMs - fromMs) / bucketMs));
            if (!open || b != bucket) {
                flush();
                open = true;
                bucket = b;
                minValue = maxValue = v;
                minMs = maxMs = s.nTimeMs;
            } else if (v < minValue) {
                minValue = v;
                minMs = s.nTimeMs;
            } else if (v > maxValue) {
                maxValue = v;
                maxMs = s.nTimeMs;
            }
        }
        flush();
        // The points are already in time order, so the data is set as sorted.
        m_pGraph[ch]->data()->set(data, true);
    }
}

void CTrendPlot::ScaleAxes(const double *low, const double *high)
{
    for (int a = 0; a < TREND_AXES; ++a) {
        const AXIS_RANGE &r = m_Range[a];
        if (!r.bAuto) {
            // A range held by the user is applied again at every view.
            m_pAxis[a]->setRange(r.dLow, r.dHigh);
            continue;
        }
        const double floor = AxisFloor(a);
        if (low[a] > high[a]) {
            // An axis with no value in the stretch shows 0..floor.
            m_pAxis[a]->setRange(0, floor);
            continue;
        }
        // Never narrower than the floor: a steady value with a little noise sits in the
        // middle of the floor's span.
        const double span = high[a] - low[a];
        const double centre = (high[a] + low[a]) / 2;
        const double shown = qMax(span, floor);
        const double half = shown / 2 + shown * MARGIN;
        m_pAxis[a]->setRange(centre - half, centre + half);
    }
}

void CTrendPlot::ClearMarkItems()
{
    for (QCPAbstractItem *item : m_MarkItems)
        removeItem(item);
    m_MarkItems.clear();
}

void CTrendPlot::DrawMarks(int first, int last)
{
    ClearMarkItems();
    // At most MARKS_SHOWN marks are taken for the samples in view.
    m_Marks = m_marks.Find(m_history, first, last, MARKS_SHOWN);
    for (int k = 0; k < m_Marks.size(); ++k) {
        const TREND_MARK &mark = m_Marks[k];
        // Alarms are red, solid and 2 pixels wide; state changes are grey and dashed; any other
        // kind is red and dashed.
        const QColor colour = mark.nKind == MARK_STATE ? STATE_COLOUR : ALARM_COLOUR;
        auto *line = new QCPItemStraightLine(this);
        line->setLayer(MARKS_LAYER);
        line->setSelectable(false);
        QPen pen(colour, mark.nKind == MARK_ALARM ? 2 : 1);
        if (mark.nKind != MARK_ALARM)
            pen.setStyle(Qt::DashLine);
        line->setPen(pen);
        for (QCPItemPosition *p : {line->point1, line->point2}) {
            p->setTypeX(QCPItemPosition::ptPlotCoords);
            p->setTypeY(QCPItemPosition::ptAxisRectRatio);
        }
        line->point1->setCoords(Key(mark.nTimeMs), 0);
        line->point2->setCoords(Key(mark.nTimeMs), 1);

        auto *label = new QCPItemText(this);
        label->setLayer(MARKS_LAYER);
        label->setSelectable(false);
        label->position->setTypeX(QCPItemPosition::ptPlotCoords);
        label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        // The label hangs from near the top of the axis rect; row 3 lies 0.19 of its height down.
        label->position->setCoords(Key(mark.nTimeMs), 0.01 + (k % LABEL_ROWS) * LABEL_ROW_HEIGHT);
        label->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
        label->setText(mark.strText);
        label->setColor(colour);
        label->setFont(font());
        // A mostly opaque white box keeps the text readable over the lines.
        label->setBrush(QColor(255, 255, 255, 210));
        label->setPadding(QMargins(3, 1, 3, 1));
        m_MarkItems << line << label;
    }
}

void CTrendPlot::DrawCursor(qint64 fromMs, qint64 toMs)
{
    // The cursor is hidden whenever its time falls outside the stretch.
    const bool shown = m_nCursorMs >= fromMs && m_nCursorMs <= toMs;
    m_pCursor->setVisible(shown);
    if (shown) {
        m_pCursor->point1->setCoords(Key(m_nCursorMs), 0);
        m_pCursor->point2->setCoords(Key(m_nCursorMs), 1);
    }
}

bool CTrendPlot::SavePicture(const QString &path, const QString &title)
{
    // The heading gets a row of its own above the plot; the immediate replot lays it out before
    // savePng, and simplify then drops the emptied row.
    plotLayout()->insertRow(0);
    auto *heading = new QCPTextElement(this, title, font());
    heading->setTextColor(Qt::black);
    plotLayout()->addElement(0, 0, heading);
    replot(rpImmediateRefresh);
    const bool saved = savePng(path);
    plotLayout()->remove(heading);
    plotLayout()->simplify();
    replot();
    return saved;
}

int CTrendPlot::AxisAt(const QPointF &pos) const
{
    // The time axis is tested before the value axes; hidden value axes are skipped.
    if (xAxis->selectTest(pos, false) >= 0)
        return TREND_AXES;
    for (int a = 0; a < TREND_AXES; ++a) {
        if (m_pAxis[a]->visible() && m_pAxis[a]->selectTest(pos, false) >= 0)
            return a;
    }
    return -1;
}

void CTrendPlot::ZoomToBox(const QRect &box)
{
    // Both ends in time are read before any value axis changes: a new range changes the
    // width of that axis's labels, and with it where the plot's times lie.
    const QRect r = box.normalized().intersected(axisRect()->rect());
    const qint64 fromMs = Ms(xAxis->pixelToCoord(r.left()));
    const qint64 toMs = Ms(xAxis->pixelToCoord(r.right()));
    QList<int> zoomed;
    if (r.height() >= MIN_BOX) {
        for (int a = 0; a < TREND_AXES; ++a) {
            if (!m_pAxis[a]->visible())
                continue;
            // The bottom pixel gives the low value and the top pixel the high one.
            SetAxisRange(a, m_pAxis[a]->pixelToCoord(r.bottom()), m_pAxis[a]->pixelToCoord(r.top()));
            zoomed << a;
        }
    }
    // Signals follow only after every value axis in the box has its new range.
    for (int a : zoomed)
        emit axisRangeChanged(a);
    if (r.width() >= MIN_BOX)
        emit timeZoomed(fromMs, toMs);
    else
        replot();
}

void CTrendPlot::mousePressEvent(QMouseEvent *event)
{
    m_PressPos = event->pos();
    // The right button, or Shift and the left, draws a box to zoom into.
    m_bBoxing = event->button() == Qt::RightButton
                || (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    // In box mode QCustomPlot never sees the press, so no drag starts.
    if (m_bBoxing) {
        m_pBand->setGeometry(QRect(m_PressPos, QSize()));
        m_pBand->show();
        return;
    }
    QCustomPlot::mousePressEvent(event);
}

void CTrendPlot::mouseMoveEvent(QMouseEvent *event)
{
    if (m_bBoxing) {
        m_pBand->setGeometry(QRect(m_PressPos, event->pos()).normalized());
        return;
    }
    QCustomPlot::mouseMoveEvent(event);
}

void CTrendPlot::mouseReleaseEvent(QMouseEvent *event)
{
    // A release less than 4 pixels (Manhattan) from the press counts as a click.
    const bool click = (event->pos() - m_PressPos).manhattanLength() < 4;
    if (m_bBoxing) {
        m_bBoxing = false;
        m_pBand->hide();
        if (!click)
            ZoomToBox(QRect(m_PressPos, event->pos()));
        else if (event->button() == Qt::RightButton && axisRect()->rect().contains(event->pos()))
            emit cursorPlaced(-1);
        return;
    }
    QCustomPlot::mouseReleaseEvent(event);
    // A plain left click in the axis rect places the cursor at the time under it, after
    // QCustomPlot has handled the release.
    if (click && event->button() == Qt::LeftButton && axisRect()->rect().contains(event->pos()))
        emit cursorPlaced(Ms(xAxis->pixelToCoord(event->pos().x())));
}

void CTrendPlot::wheelEvent(QWheelEvent *event)
{
    event->accept();
    // Qt reports 120 per wheel notch.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    const QPointF pos = event->position();
    // Example: one notch forward gives 0.8 (nearer), one back gives 1.25.
    const double factor = std::pow(WHEEL_ZOOM, notches);
    const int axis = AxisAt(pos);
    if (axis >= 0 && axis < TREND_AXES) {
        // Over a value axis: that axis zooms about the value under the pointer.
        ZoomAxis(axis, factor, m_pAxis[axis]->pixelToCoord(pos.y()));
        emit axisRangeChanged(axis);
        return;
    }
    const QCPRange range = xAxis->range();
    if (axis == TREND_AXES || (event->modifiers() & Qt::ControlModifier)) {
        // Over the time axis, or with Ctrl: the time zooms about the time under the pointer.
        const double at = xAxis->pixelToCoord(pos.x());
        emit timeZoomed(Ms(at - (at - range.lower) * factor), Ms(at + (range.upper - at) * factor));
        return;
    }
    // Over the plot the wheel moves through time by a tenth of the stretch a notch.
    emit viewMoved(Ms(range.upper - notches * range.size() / 10.0));
}
