#include "gui/trend/CTrendPlot.h"
#include "core/record/CTrendChannels.h"
#include "core/record/CTrendHistory.h"
#include <cmath>
#include <limits>

namespace {

const char *const AXIS_LABELS[TREND_AXES] = {"Speed (rpm)", "DC bus voltage (V)", "Current (A)", "Given value",
                                             "Feedback value"};
const QString MARKS_LAYER = QStringLiteral("marks");
const QColor ALARM_COLOUR(210, 0, 0);
const QColor STATE_COLOUR(90, 90, 90);
constexpr double MARGIN = 0.05;  // room above and below the values, of their span
constexpr int LABEL_ROWS = 4;    // neighbouring labels are staggered down in rows
constexpr double LABEL_ROW_HEIGHT = 0.06;

}  // namespace

CTrendPlot::CTrendPlot(const CTrendHistory &history, const CTrendMarks &marks, QWidget *parent)
    : QCustomPlot(parent), m_history(history), m_marks(marks)
{
    setPlottingHint(QCP::phFastPolylines, true);
    setNoAntialiasingOnDrag(true);

    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss"));
    xAxis->setTicker(ticker);
    xAxis->setLabel(QStringLiteral("Time"));

    m_pAxis[TA_RPM] = yAxis;
    m_pAxis[TA_VOLT] = yAxis2;
    m_pAxis[TA_AMP] = axisRect()->addAxis(QCPAxis::atLeft);
    m_pAxis[TA_GIVEN] = axisRect()->addAxis(QCPAxis::atRight);
    m_pAxis[TA_FEEDBACK] = axisRect()->addAxis(QCPAxis::atRight);
    for (int a = 0; a < TREND_AXES; ++a) {
        m_pAxis[a]->setLabel(QString::fromLatin1(AXIS_LABELS[a]));
        m_pAxis[a]->setVisible(false);
        m_pAxis[a]->grid()->setVisible(a == TA_RPM);
    }

    for (int ch = 0; ch < TREND_CHANNELS; ++ch) {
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
        QCPAxis *axis = m_pAxis[AxisOf(ch)];
        const QColor c = ChannelColour(ch);
        axis->setLabelColor(c);
        axis->setTickLabelColor(c);
        axis->setBasePen(QPen(c));
        axis->setTickPen(QPen(c));
        axis->setSubTickPen(QPen(c));
    }

    legend->setVisible(true);
    legend->setBrush(QColor(255, 255, 255, 220));
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignLeft);

    setInteraction(QCP::iRangeDrag, true);
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeDragAxes(xAxis, nullptr);
    connect(xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [this](const QCPRange &range) {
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
        p->setTypeY(QCPItemPosition::ptAxisRectRatio);
    }
}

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
    default:
        return TA_FEEDBACK;
    }
}

void CTrendPlot::SetChannelShown(int channel, bool shown)
{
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
    for (int a = 0; a < TREND_AXES; ++a) {
        if (m_pAxis[a]->visible()) {
            m_pAxis[a]->grid()->setVisible(true);
            break;
        }
    }
}

void CTrendPlot::ShowRange(qint64 fromMs, qint64 toMs)
{
    m_bSetting = true;
    xAxis->setRange(Key(fromMs), Key(toMs));
    m_bSetting = false;
    // One sample on either side, so the lines run to the edges.
    const int first = qMax(0, m_history.LowerBound(fromMs) - 1);
    const int last = qMin(m_history.Size() - 1, m_history.AtOrBefore(toMs) + 1);
    FillGraphs(first, last);
    ScaleAxes(first, last);
    DrawMarks(m_history.LowerBound(fromMs), m_history.AtOrBefore(toMs));
    DrawCursor(fromMs, toMs);
    replot();
}

void CTrendPlot::FillGraphs(int first, int last)
{
    const double gap = std::numeric_limits<double>::quiet_NaN();
    for (int ch = 0; ch < TREND_CHANNELS; ++ch) {
        QVector<QCPGraphData> data;
        if (m_bShown[ch] && last >= first) {
            data.reserve(last - first + 8);
            for (int i = first; i <= last; ++i) {
                const TREND_SAMPLE &s = m_history.At(i);
                // A stretch without cycles (port closed, a read-all) shows as a gap.
                if (i > first && s.nTimeMs - m_history.At(i - 1).nTimeMs > GAP_MS)
                    data.append(QCPGraphData(Key(m_history.At(i - 1).nTimeMs + 1), gap));
                data.append(QCPGraphData(Key(s.nTimeMs), CTrendChannels::Value(ch, s.nRaw[ch])));
            }
        }
        m_pGraph[ch]->data()->set(data, true);
    }
}

void CTrendPlot::ScaleAxes(int first, int last)
{
    for (int a = 0; a < TREND_AXES; ++a) {
        double lo = std::numeric_limits<double>::max();
        double hi = std::numeric_limits<double>::lowest();
        for (int ch = 0; ch < TREND_CHANNELS; ++ch) {
            if (!m_bShown[ch] || AxisOf(ch) != a)
                continue;
            for (int i = first; i <= last; ++i) {
                const double v = CTrendChannels::Value(ch, m_history.At(i).nRaw[ch]);
                lo = qMin(lo, v);
                hi = qMax(hi, v);
            }
        }
        if (lo > hi) {
            m_pAxis[a]->setRange(0, 1);
            continue;
        }
        // A flat line sits in the middle of a span of its own size (at least one unit).
        const double span = hi - lo;
        const double room = span > 0 ? span * MARGIN : qMax(1.0, std::abs(hi) * MARGIN);
        m_pAxis[a]->setRange(lo - room, hi + room);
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
    m_Marks = m_marks.Find(m_history, first, last, MARKS_SHOWN);
    for (int k = 0; k < m_Marks.size(); ++k) {
        const TREND_MARK &mark = m_Marks[k];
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
        label->position->setCoords(Key(mark.nTimeMs), 0.01 + (k % LABEL_ROWS) * LABEL_ROW_HEIGHT);
        label->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
        label->setText(mark.strText);
        label->setColor(colour);
        label->setFont(font());
        label->setBrush(QColor(255, 255, 255, 210));
        label->setPadding(QMargins(3, 1, 3, 1));
        m_MarkItems << line << label;
    }
}

void CTrendPlot::DrawCursor(qint64 fromMs, qint64 toMs)
{
    const bool shown = m_nCursorMs >= fromMs && m_nCursorMs <= toMs;
    m_pCursor->setVisible(shown);
    if (shown) {
        m_pCursor->point1->setCoords(Key(m_nCursorMs), 0);
        m_pCursor->point2->setCoords(Key(m_nCursorMs), 1);
    }
}

void CTrendPlot::mousePressEvent(QMouseEvent *event)
{
    m_PressPos = event->pos();
    QCustomPlot::mousePressEvent(event);
}

void CTrendPlot::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = (event->pos() - m_PressPos).manhattanLength() < 4;
    QCustomPlot::mouseReleaseEvent(event);
    if (!click || !axisRect()->rect().contains(event->pos()))
        return;
    if (event->button() == Qt::LeftButton)
        emit cursorPlaced(Ms(xAxis->pixelToCoord(event->pos().x())));
    else if (event->button() == Qt::RightButton)
        emit cursorPlaced(-1);
}

void CTrendPlot::wheelEvent(QWheelEvent *event)
{
    // The wheel moves through time by a tenth of the stretch a notch; the time window
    // sets its width.
    const double notches = event->angleDelta().y() / 120.0;
    const QCPRange range = xAxis->range();
    emit viewMoved(Ms(range.upper - notches * range.size() / 10.0));
    event->accept();
}
