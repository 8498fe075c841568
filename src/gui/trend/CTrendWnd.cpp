/*
 * Builds the trend window and keeps it in step with the feed. The plot's gestures, the scroll bar,
 * the window combo box and the keys all go through MoveView, ZoomTime, StepWindow or
 * SetCursorTime, which set the shared view state (window width, view end, cursor, paused) and then
 * call Refresh. Refresh takes the feed's time, moves the view end to it unless paused, and redraws
 * the plot, the axis box, the scroll bar, the readouts and the recording line. A timer runs only
 * while the window is shown. Choices and placement are saved on hide, and on destruction if the
 * window is still visible.
 */
#include "gui/trend/CTrendWnd.h"
#include "core/series/CProgramFolders.h"
#include "gui/look/CVqDialog.h"
#include "gui/look/CVqKeys.h"
#include "gui/look/CVqSettings.h"
#include "gui/look/CVqWindowPlace.h"
#include "core/base/VqMessageBox.h"
#include "gui/transfer/CFileDialogs.h"
#include "core/record/CTrendChannels.h"
#include "core/record/CTrendFeed.h"
#include "gui/trend/CTrendAxisBox.h"
#include "gui/trend/CTrendPlot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {

// Scroll values count these steps from m_nFirstMs + window: a view end 30 s past that point is
// value 300.
constexpr qint64 SCROLL_STEP_MS = 100;  // the scroll bar moves in tenths of a second
// Pairs by index with WINDOW_MS: choosing item i in the combo box selects WINDOW_MS[i].
const char *const WINDOW_TEXTS[] = {"10 s", "30 s", "1 min", "2 min", "5 min", "10 min",
                                    "30 min", "1 h", "2 h", "6 h", "12 h", "24 h"};
// An index into WINDOW_TEXTS and WINDOW_MS.
constexpr int DEFAULT_WINDOW = 2;  // 1 min
// One entry per channel; the starting check state and plot visibility, which RestoreChoices may
// then override.
const bool SHOWN_AT_START[TREND_CHANNELS] = {true, true, true, true, false, false};

// A 12 by 12 square filled with the channel's plot colour, used as its check box icon.
QIcon Swatch(const QColor &colour)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

QString LocalTimeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// A time window that is none of those offered: "12.5 s", "4 min 10 s", "3 h 20 min".
QString WindowText(qint64 ms)
{
    // Under a minute, rounds to tenths: 12 460 ms gives (12460 + 50) / 100 = 125 tenths, "12.5 s",
    // while 30 000 ms gives 300 tenths, "30 s", with no decimal.
    if (ms < 60000) {
        const qint64 tenths = (ms + 50) / 100;
        return QStringLiteral("%1 s").arg(QString::number(double(tenths) / 10.0, 'f', tenths % 10 == 0 ? 0 : 1));
    }
    // Rounds to whole seconds: 250 400 ms gives 250 s, "4 min 10 s". 3 599 600 ms rounds to 3600 s
    // and so falls to the hour branch.
    const qint64 s = (ms + 500) / 1000;
    if (s < 3600)
        return s % 60 == 0 ? QStringLiteral("%1 min").arg(s / 60) : QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
    // Rounds to minutes: 12 000 000 ms gives 12 000 s, 200 min, "3 h 20 min".
    const qint64 min = (s + 30) / 60;
    return min % 60 == 0 ? QStringLiteral("%1 h").arg(min / 60) : QStringLiteral("%1 h %2 min").arg(min / 60).arg(min % 60);
}

QString Key(const char *name)
{
    return QString::fromLatin1(CTrendWnd::SETTINGS_KEY) + u'/' + QLatin1String(name);
}

// AxisKey(1, "low") gives "Trend/axis1/low".
QString AxisKey(int axis, const char *name)
{
    return QStringLiteral("%1/axis%2/%3").arg(QLatin1String(CTrendWnd::SETTINGS_KEY)).arg(axis).arg(QLatin1String(name));
}

}  // namespace

// In milliseconds, matched by index to WINDOW_TEXTS. The last entry is HISTORY_SPAN_MS, which
// SetWindowMs also uses as its upper bound.
const qint64 CTrendWnd::WINDOW_MS[] = {10000,   30000,   60000,    120000,   300000,   600000,
                                       1800000, 3600000, 7200000, 21600000, 43200000, HISTORY_SPAN_MS};
const int CTrendWnd::WINDOW_COUNT = int(sizeof(WINDOW_MS) / sizeof(WINDOW_MS[0]));
const char *const CTrendWnd::SETTINGS_KEY = "Trend";

CTrendWnd::CTrendWnd(CTrendFeed &feed, const QString &programDir, QWidget *parent)
    : QWidget(parent, Qt::Window), m_feed(feed), m_marks(feed.Marks()), m_strProgramDir(programDir)
{
    CVqDialog::ApplyToolLook(this, QStringLiteral("Trend"));

    // The plot is given the feed's history and marks directly and draws from them.
    m_pPlot = new CTrendPlot(m_feed.History(), m_marks, this);
    m_pPlot->setMinimumSize(420, 260);
    for (QCPAxis *axis : m_pPlot->axisRect()->axes()) {
        axis->setLabelFont(font());
        axis->setTickLabelFont(font());
    }
    m_pPlot->legend->setFont(font());
    connect(m_pPlot, &CTrendPlot::viewMoved, this, &CTrendWnd::MoveView);
    connect(m_pPlot, &CTrendPlot::timeZoomed, this, &CTrendWnd::ZoomTime);
    connect(m_pPlot, &CTrendPlot::cursorPlaced, this, &CTrendWnd::SetCursorTime);

    m_pScroll = new QScrollBar(Qt::Horizontal, this);
    m_pScroll->setToolTip(QStringLiteral("Scroll back through the history"));
    // The value is an offset from m_nFirstMs + window, so value 0 puts the view end at the oldest
    // reachable stretch.
    connect(m_pScroll, &QScrollBar::valueChanged, this, [this](int value) {
        // UpdateScrollBar sets range and value with m_bScrolling raised. Without this check, each
        // redraw would be taken as a user scroll and would pause the view.
        if (!m_bScrolling)
            MoveView(m_nFirstMs + WindowMs() + qint64(value) * SCROLL_STEP_MS);
    });

    m_pWindow = new QComboBox(this);
    for (const char *text : WINDOW_TEXTS)
        m_pWindow->addItem(QString::fromLatin1(text));
    // Set before the handler is connected, so no Refresh runs while the rest of the window is
    // unbuilt.
    m_pWindow->setCurrentIndex(DEFAULT_WINDOW);
    m_pWindow->setToolTip(CVqKeys::WithKey(QStringLiteral("The stretch of time shown; zoom in and out with"),
                                           CVqKeys::ZoomIn())
                          + QStringLiteral(" and ") + CVqKeys::ZoomOut().toString(QKeySequence::NativeText));
    connect(m_pWindow, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        // SetWindowMs sets index -1 for a width not offered. It also changes m_nWindowMs before it
        // sets the index, so the equality test skips a second Refresh.
        if (i >= 0 && i < WINDOW_COUNT && WINDOW_MS[i] != m_nWindowMs) {
            m_nWindowMs = WINDOW_MS[i];
            Refresh();
        }
    });
    auto *windowLabel = new QLabel(QStringLiteral("Time window:"), this);
    windowLabel->setBuddy(m_pWindow);

    m_pPause = new QPushButton(QStringLiteral("Pause"), this);
    connect(m_pPause, &QPushButton::clicked, this, [this] {
        // Resuming makes Refresh snap the view end back to the feed's time.
        SetPaused(!m_bPaused);
        Refresh();
    });
    m_pRecord = new QPushButton(QStringLiteral("Record"), this);
    m_pRecord->setToolTip(QStringLiteral("Write every poll cycle to a CSV file"));
    connect(m_pRecord, &QPushButton::clicked, this, &CTrendWnd::OnRecord);
    m_pPicture = new QPushButton(QStringLiteral("Save picture"), this);
    m_pPicture->setToolTip(QStringLiteral("Save the plot as a PNG picture, titled with the values, the drive and the time"));
    connect(m_pPicture, &QPushButton::clicked, this, &CTrendWnd::OnSavePicture);
    m_pRecordInfo = new QLabel(this);
    m_pRecordInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *plotColumn = new QVBoxLayout;
    plotColumn->setSpacing(2);
    plotColumn->addWidget(m_pPlot, 1);
    plotColumn->addWidget(m_pScroll);
    auto *top = new QHBoxLayout;
    top->addLayout(plotColumn, 1);
    top->addWidget(BuildChannelPanel());

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(windowLabel);
    bottom->addWidget(m_pWindow);
    bottom->addWidget(m_pPause);
    bottom->addSpacing(16);
    bottom->addWidget(m_pRecord);
    bottom->addWidget(m_pPicture);
    bottom->addSpacing(8);
    bottom->addWidget(m_pRecordInfo, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    // Keys and the pause text come before RestoreChoices. Restoring may check boxes or change the
    // combo index, and their handlers call Refresh, which touches every widget built above.
    GiveKeys();
    SetPaused(false);
    RestoreChoices();

    m_timer.setInterval(REFRESH_MS);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Paused, the plot moves only when the user moves it; following, it is drawn again
        // once the time has moved on by a pixel (a day's window moves a pixel in about two
        // minutes). The readouts follow the time.
        const qint64 now = m_feed.Now();
        // The threshold is the larger of 150 ms (200 - 50) and one pixel's time. With a 1 min
        // window over 600 px a pixel is 100 ms, so every 200 ms tick passes. The three-quarters
        // margin lets a tick that fires slightly early still redraw.
        if (!m_bPaused && now - m_nDrawnMs >= qMax<qint64>(REFRESH_MS - REFRESH_MS / 4, PixelMs())) {
            Refresh();
            return;
        }
        // Not redrawn: the scroll bar still grows as the feed's time moves on, and the readouts
        // and recording line stay current.
        UpdateScrollBar(now);
        UpdateReadouts();
        UpdateRecordInfo();
    });
    CVqDialog::GiveLabelsRoom(this);
    resize(1000, 560);
    // Drawn once before the first show, so the window has content even before the timer starts.
    Refresh();
}

CTrendWnd::~CTrendWnd()
{
    m_timer.stop();
    // A hidden window already saved its choices in hideEvent.
    if (isVisible()) {
        CVqWindowPlace::Save(this, QString::fromLatin1(SETTINGS_KEY));
        SaveChoices();
    }
}

QWidget *CTrendWnd::BuildChannelPanel()
{
    // Grid rows: 0 holds the title, 1 the time, channel ch is at row ch + 2, and the state and
    // alarm rows follow the channels.
    auto *panel = new QWidget(this);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    auto *box = new QGroupBox(QStringLiteral("Values"), panel);
    auto *grid = new QGridLayout(box);
    grid->setVerticalSpacing(6);
    m_pReadoutTitle = new QLabel(box);
    grid->addWidget(m_pReadoutTitle, 0, 0, 1, 2);
    m_pCursorTime = new QLabel(box);
    grid->addWidget(m_pCursorTime, 1, 0, 1, 2);
    const QFontMetrics metrics(font());
    for (int ch = 0; ch < TREND_CHANNELS; ++ch) {
        auto *check = new QCheckBox(CTrendChannels::Name(ch), box);
        check->setIcon(Swatch(CTrendPlot::ChannelColour(ch)));
        // Checked before the toggled handler is connected, so the plot's visibility is set by hand
        // on the next line and no Refresh runs.
        check->setChecked(SHOWN_AT_START[ch]);
        m_pPlot->SetChannelShown(ch, SHOWN_AT_START[ch]);
        connect(check, &QCheckBox::toggled, this, [this, ch](bool on) {
            m_pPlot->SetChannelShown(ch, on);
            Refresh();
        });
        auto *readout = new QLabel(box);
        readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Reserves room for the widest integer reading with a unit, so the panel's width does not
        // jump as values change.
        readout->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("-2147483648 rpm")));
        readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(check, ch + 2, 0);
        grid->addWidget(readout, ch + 2, 1);
        m_pCheck[ch] = check;
        m_pReadout[ch] = readout;
    }
    m_pState = new QLabel(box);
    m_pAlarm = new QLabel(box);
    m_pAlarm->setWordWrap(true);
    grid->addWidget(m_pState, TREND_CHANNELS + 2, 0, 1, 2);
    grid->addWidget(m_pAlarm, TREND_CHANNELS + 3, 0, 1, 2);
    column->addWidget(box);

    m_pAxisBox = new CTrendAxisBox(*m_pPlot, panel);
    connect(m_pAxisBox, &CTrendAxisBox::rangeChanged, this, &CTrendWnd::Refresh);
    // An axis zoomed or scrolled on the plot becomes the axis box's chosen axis, with its new
    // range shown.
    connect(m_pPlot, &CTrendPlot::axisRangeChanged, this, [this](int axis) {
        m_pAxisBox->ChooseAxis(axis);
        m_pAxisBox->ShowRange();
        Refresh();
    });
    column->addWidget(m_pAxisBox);

    auto *hint = new QLabel(QStringLiteral("Click the plot to read the values at a time; a right click takes the cursor "
                                           "away. Drag or turn the wheel to scroll; Ctrl and the wheel, or the wheel "
                                           "over an axis, zoom; drag with the right button to zoom into a box."),
                            panel);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addStretch(1);
    // The panel is fixed to the wider of the two boxes, and the hint wraps within that width.
    const int width = qMax(box->sizeHint().width(), m_pAxisBox->sizeHint().width());
    panel->setFixedWidth(width);
    // Its lines, and the ink of the last one below them.
    hint->setMinimumHeight(hint->heightForWidth(width) + CVqDialog::InkHeight(hint->font()) - hint->fontMetrics().height());
    return panel;
}

void CTrendWnd::GiveKeys()
{
    CVqKeys::Give(m_pPause, CVqKeys::Pause());
    CVqKeys::Give(m_pRecord, CVqKeys::Record());
    CVqKeys::Give(m_pPicture, CVqKeys::Save());
    // Ctrl and "=" as well: the plus of a keyboard without a keypad needs Shift.
    for (const QKeySequence &key : {CVqKeys::ZoomIn(), QKeySequence(Qt::CTRL | Qt::Key_Equal)})
        CVqKeys::Add(this, key, [this] { StepWindow(-1); });
    CVqKeys::Add(this, CVqKeys::ZoomOut(), [this] { StepWindow(1); });
    CVqKeys::CloseKeys(this);
}

void CTrendWnd::RestoreChoices()
{
    // Stored as one '1' or '0' per channel. A string of any other length, such as a missing one,
    // is ignored and SHOWN_AT_START stands. setChecked emits toggled, so the plot follows.
    const QString shown = CVqSettings::Value(Key("channels")).toString();
    if (shown.size() == TREND_CHANNELS) {
        for (int ch = 0; ch < TREND_CHANNELS; ++ch)
            m_pCheck[ch]->setChecked(shown[ch] == u'1');
    }
    // Defaults to 60 s. SetWindowMs clamps a stored value, so 500 becomes 1000.
    const qint64 window = CVqSettings::Value(Key("window"), WINDOW_MS[DEFAULT_WINDOW]).toLongLong();
    SetWindowMs(window);
    for (int a = 0; a < TREND_AXES; ++a) {
        // A missing "auto" key reads as true, so the axis stays automatic; otherwise the stored
        // low and high are applied.
        if (CVqSettings::Value(AxisKey(a, "auto"), true).toBool())
            continue;
        m_pPlot->SetAxisRange(a, CVqSettings::Value(AxisKey(a, "low")).toDouble(),
                              CVqSettings::Value(AxisKey(a, "high")).toDouble());
    }
    m_pAxisBox->ShowRange();
}

void CTrendWnd::SaveChoices() const
{
    // With settings off, nothing is written.
    if (!CVqSettings::IsOn())
        return;
    QString shown;
    // The start state gives "111100".
    for (int ch = 0; ch < TREND_CHANNELS; ++ch)
        shown += m_pCheck[ch]->isChecked() ? u'1' : u'0';
    CVqSettings::SetValue(Key("channels"), shown);
    CVqSettings::SetValue(Key("window"), m_nWindowMs);
    for (int a = 0; a < TREND_AXES; ++a) {
        const bool automatic = m_pPlot->IsAxisAuto(a);
        CVqSettings::SetValue(AxisKey(a, "auto"), automatic);
        // Low and high are written only for manual axes, the only case in which RestoreChoices
        // reads them.
        if (!automatic) {
            CVqSettings::SetValue(AxisKey(a, "low"), m_pPlot->AxisRange(a).lower);
            CVqSettings::SetValue(AxisKey(a, "high"), m_pPlot->AxisRange(a).upper);
        }
    }
}

void CTrendWnd::ShowBeside()
{
    CVqWindowPlace::ShowBeside(this, QString::fromLatin1(SETTINGS_KEY), &m_bPlaced);
}

void CTrendWnd::SetWindowMs(qint64 ms)
{
    // 90 000 ms matches no entry, so the index stays -1 and the placeholder reads "1 min 30 s".
    m_nWindowMs = qBound(SHORTEST_MS, ms, HISTORY_SPAN_MS);
    int index = -1;
    for (int i = 0; i < WINDOW_COUNT; ++i) {
        if (WINDOW_MS[i] == m_nWindowMs)
            index = i;
    }
    // A width of the user's zooming shows as the combo box's text.
    m_pWindow->setPlaceholderText(WindowText(m_nWindowMs));
    // This fires the combo handler, but m_nWindowMs already matches, so it does not refresh.
    // Callers call Refresh themselves.
    m_pWindow->setCurrentIndex(index);
}

void CTrendWnd::StepWindow(int steps)
{
    // From a width that is not offered, this moves to the nearest offered width on that side: 90 s
    // steps in to 60 s or out to 120 s. At either end the width stays as it is.
    qint64 next = m_nWindowMs;
    if (steps < 0) {
        for (int i = WINDOW_COUNT - 1; i >= 0; --i) {
            if (WINDOW_MS[i] < m_nWindowMs) {
                next = WINDOW_MS[i];
                break;
            }
        }
    } else {
        for (int i = 0; i < WINDOW_COUNT; ++i) {
            if (WINDOW_MS[i] > m_nWindowMs) {
                next = WINDOW_MS[i];
                break;
            }
        }
    }
    SetWindowMs(next);
    Refresh();
}

void CTrendWnd::ZoomTime(qint64 fromMs, qint64 toMs)
{
    const qint64 now = m_feed.Now();
    qint64 width = qBound(SHORTEST_MS, toMs - fromMs, HISTORY_SPAN_MS);
    // A width a hair from one of the windows offered is that window.
    for (qint64 offered : WINDOW_MS) {
        // Snaps within 0.5%: 60 250 ms gives 250 × 200 = 50 000 ≤ 60 000, so it becomes 1 min,
        // while 60 400 ms gives 80 000 and stays as it is.
        if (qAbs(width - offered) * 200 <= offered)
            width = offered;
    }
    // Taken from the unclamped span, so a width clamped to SHORTEST_MS stays centred on the
    // stretch the user chose.
    const qint64 centre = fromMs + (toMs - fromMs) / 2;
    SetWindowMs(width);
    // A stretch that reaches the newest values goes on following them.
    if (!m_bPaused && centre + width / 2 >= now) {
        Refresh();
        return;
    }
    // MoveView pauses and clamps the end into the history.
    MoveView(centre + width / 2);
}

void CTrendWnd::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Refresh();
    // The timer runs only while shown; hideEvent stops it.
    m_timer.start();
}

void CTrendWnd::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    CVqWindowPlace::Save(this, QString::fromLatin1(SETTINGS_KEY));
    SaveChoices();
    QWidget::hideEvent(event);
}

qint64 CTrendWnd::PixelMs() const
{
    // The width is floored at 100 px, so a plot not yet laid out does not give a huge value or
    // divide by zero. A 60 000 ms window over 600 px gives 100 ms. The division is integer, so it
    // rounds down.
    return WindowMs() / qMax(100, m_pPlot->axisRect()->width());
}

void CTrendWnd::Refresh()
{
    const qint64 now = m_feed.Now();
    // The timer compares the feed's time against this value to decide when to redraw.
    m_nDrawnMs = now;
    if (!m_bPaused)
        m_nViewEndMs = now;
    m_pPlot->SetCursorTime(m_nCursorMs);
    // The plot spans [end - window, end].
    m_pPlot->ShowRange(m_nViewEndMs - WindowMs(), m_nViewEndMs);
    m_pAxisBox->ShowRange();
    UpdateScrollBar(now);
    UpdateReadouts();
    UpdateRecordInfo();
}

void CTrendWnd::SetPaused(bool paused)
{
    // Changes only the state and the button; callers call Refresh.
    m_bPaused = paused;
    CVqKeys::SetText(m_pPause, paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    CVqKeys::SetTip(m_pPause, paused ? QStringLiteral("Follow the values as they come again")
                                     : QStringLiteral("Hold the plot still; the values are still collected"));
}

void CTrendWnd::MoveView(qint64 endMs)
{
    // Any move pauses.
    SetPaused(true);
    const qint64 now = m_feed.Now();
    // The lower bound is capped at now because m_nFirstMs comes from the last UpdateScrollBar.
    // After the window has grown, m_nFirstMs + window can pass now, and qBound needs its minimum
    // at or below its maximum. With history from 10 min ago and a 1 min window, the end lies
    // between now - 9 min and now.
    m_nViewEndMs = qBound(qMin(m_nFirstMs + WindowMs(), now), endMs, now);
    Refresh();
}

void CTrendWnd::SetCursorTime(qint64 ms)
{
    m_nCursorMs = ms;
    Refresh();
}

bool CTrendWnd::CursorInView() const
{
    // -1 means no cursor. Both ends of the shown stretch count as in view.
    return m_nCursorMs >= 0 && m_nCursorMs >= m_nViewEndMs - WindowMs() && m_nCursorMs <= m_nViewEndMs;
}

void CTrendWnd::UpdateScrollBar(qint64 now)
{
    const qint64 window = WindowMs();
    const CTrendHistory &history = m_feed.History();
    // Whichever is earlier, the oldest sample or now - window, so max is never negative. Empty
    // history gives max 0.
    m_nFirstMs = history.IsEmpty() ? now - window : qMin(history.At(0).nTimeMs, now - window);
    // With the oldest sample 10 min ago and a 1 min window, max = 540 000 / 100 = 5400. A view
    // ending at now - 3 min gives value 3600, the page is 600 and a single step is 60.
    const int max = int((now - window - m_nFirstMs) / SCROLL_STEP_MS);
    const int value = int(qBound(qint64(0), (m_nViewEndMs - window - m_nFirstMs) / SCROLL_STEP_MS, qint64(max)));
    // Raised so the valueChanged handler ignores the changes made below.
    m_bScrolling = true;
    m_pScroll->setRange(0, max);
    m_pScroll->setPageStep(int(window / SCROLL_STEP_MS));
    m_pScroll->setSingleStep(qMax(1, int(window / SCROLL_STEP_MS / 10)));
    m_pScroll->setValue(value);
    m_bScrolling = false;
}

void CTrendWnd::UpdateReadouts()
{
    const CTrendHistory &history = m_feed.History();
    // A cursor the view has left behind (the values moved on, or the user scrolled away)
    // reads nothing: the readouts follow the newest values until it is in sight again.
    const bool atCursor = CursorInView();
    m_pReadoutTitle->setText(atCursor ? QStringLiteral("At the cursor:") : QStringLiteral("Latest:"));
    // Size() - 1 is -1 on an empty history, which leads to "no values yet".
    int i = atCursor ? history.AtOrBefore(m_nCursorMs) : history.Size() - 1;
    // A cursor in a stretch without cycles reads nothing.
    if (atCursor && i >= 0 && m_nCursorMs - history.At(i).nTimeMs > CTrendPlot::GAP_MS)
        i = -1;
    if (i < 0) {
        // With a cursor but no sample near it, the time label still shows the cursor's time.
        m_pCursorTime->setText(atCursor ? LocalTimeText(m_nCursorMs) : QStringLiteral("no values yet"));
        for (QLabel *readout : m_pReadout)
            readout->setText(QStringLiteral("-"));
        m_pState->setText(QStringLiteral("Run state: -"));
        m_pAlarm->setText(QStringLiteral("Alarm: -"));
        return;
    }
    const TREND_SAMPLE &s = history.At(i);
    m_pCursorTime->setText(LocalTimeText(s.nTimeMs));
    for (int ch = 0; ch < TREND_CHANNELS; ++ch) {
        const QString unit = CTrendChannels::Unit(ch);
        // A channel missing from that cycle shows "-". The unit follows after a space only when
        // the channel has one.
        m_pReadout[ch]->setText(!s.Has(ch) ? QStringLiteral("-")
                                           : CTrendChannels::Text(ch, s.nRaw[ch]) + (unit.isEmpty() ? QString() : u' ' + unit));
    }
    m_pState->setText(QStringLiteral("Run state: ") + (s.HasState() ? m_marks.StateText(s.nState) : QStringLiteral("-")));
    // Three cases: no alarm read gives "-", code 0 gives "none", and any other code shows its text
    // and number.
    m_pAlarm->setText(!s.HasAlarm()    ? QStringLiteral("Alarm: -")
                      : s.nAlarm == 0 ? QStringLiteral("Alarm: none")
                                      : QStringLiteral("Alarm: %1 (code %2)").arg(m_marks.AlarmText(s.nAlarm)).arg(s.nAlarm));
}

void CTrendWnd::UpdateRecordInfo()
{
    CTrendRecorder &recorder = m_feed.Recorder();
    // The recorder stopped without this window asking. OnRecord clears m_bRecording itself, so a
    // stop the user asked for never gets here.
    if (m_bRecording && !recorder.IsRecording()) {
        // Changed before the box: the window's timer runs on inside it.
        m_bRecording = false;
        CVqKeys::SetText(m_pRecord, QStringLiteral("Record"));
        CVqKeys::SetTip(m_pRecord, QStringLiteral("Write every poll cycle to a CSV file"));
        // A stop with an empty Error() only resets the button, with no message.
        if (!recorder.Error().isEmpty())
            VqMessageBox(this, recorder.Error() + QStringLiteral("\r\nThe recording stopped; the rows written until then are kept."),
                         QStringLiteral("Error"), MB_ICONERROR);
    }
    if (recorder.IsRecording()) {
        m_pRecordInfo->setText(QStringLiteral("Recording to %1: %2 rows")
                                   .arg(QFileInfo(recorder.Path()).fileName())
                                   .arg(recorder.Rows()));
        // The label shows the file name only; the tooltip shows the full path.
        m_pRecordInfo->setToolTip(QDir::toNativeSeparators(recorder.Path()));
    } else {
        m_pRecordInfo->setText(QStringLiteral("Not recording"));
        m_pRecordInfo->setToolTip(QString());
    }
}

QString CTrendWnd::ProposedPath(const QString &suffix) const
{
    // Named with the local date and time as "yyyyMMdd_HHmmss" in the record folder, such as
    // Trend_<date>_<time>.csv.
    return CProgramFolders(m_strProgramDir).RecordDir() + QStringLiteral("/Trend_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + u'.' + suffix;
}

void CTrendWnd::OnRecord()
{
    CTrendRecorder &recorder = m_feed.Recorder();
    if (recorder.IsRecording()) {
        recorder.Stop();
        // Cleared here, so that UpdateRecordInfo does not treat the stop as a stop by itself.
        m_bRecording = false;
        CVqKeys::SetText(m_pRecord, QStringLiteral("Record"));
        CVqKeys::SetTip(m_pRecord, QStringLiteral("Write every poll cycle to a CSV file"));
        UpdateRecordInfo();
        return;
    }
    const QString path = VqGetSaveFileName(this, QStringLiteral("Record to a CSV file"), ProposedPath(QStringLiteral("csv")),
                                           QStringLiteral("CSV file(*.csv)"), QStringLiteral("csv"));
    // A cancelled dialog leaves everything as it was.
    if (path.isEmpty())
        return;
    // An empty string means the recording started; any other text is shown and the button stays at
    // "Record".
    const QString error = recorder.Start(path);
    if (!error.isEmpty()) {
        VqMessageBox(this, error, QStringLiteral("Error"), MB_ICONERROR);
        return;
    }
    m_bRecording = true;
    CVqKeys::SetText(m_pRecord, QStringLiteral("Stop recording"));
    CVqKeys::SetTip(m_pRecord, QStringLiteral("Stop writing to the CSV file; the rows written are kept"));
    UpdateRecordInfo();
}

QString CTrendWnd::PictureTitle() const
{
    QStringList shown;
    for (int ch = 0; ch < TREND_CHANNELS; ++ch) {
        if (m_pCheck[ch]->isChecked())
            shown << CTrendChannels::Name(ch);
    }
    // Without a drive callback the second line holds only the time span.
    const QString drive = m_DriveText ? m_DriveText() : QString();
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(m_nViewEndMs - WindowMs());
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(m_nViewEndMs);
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QString span = from.toString(format) + QStringLiteral(" to ")
        + to.toString(from.date() == to.date() ? QStringLiteral("HH:mm:ss") : format);
    QString title = QStringLiteral("Trend of ") + (shown.isEmpty() ? QStringLiteral("no values") : shown.join(QLatin1String(", ")));
    title += u'\n' + (drive.isEmpty() ? span : drive + QStringLiteral(", ") + span);
    return title;
}

void CTrendWnd::OnSavePicture()
{
    const QString path = VqGetSaveFileName(this, QStringLiteral("Save picture"), ProposedPath(QStringLiteral("png")),
                                           QStringLiteral("PNG picture(*.png)"), QStringLiteral("png"));
    if (path.isEmpty())
        return;
    // A false return from SavePicture is reported with the native form of the path.
    if (!m_pPlot->SavePicture(path, PictureTitle()))
        VqMessageBox(this, QStringLiteral("The picture could not be saved to %1.").arg(QDir::toNativeSeparators(path)),
                     QStringLiteral("Error"), MB_ICONERROR);
}
