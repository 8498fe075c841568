#include "gui/trend/CTrendWnd.h"
#include "core/series/CProgramFolders.h"
#include "gui/look/CVqDialog.h"
#include "core/base/VqMessageBox.h"
#include "gui/transfer/CFileDialogs.h"
#include "core/record/CTrendChannels.h"
#include "core/record/CTrendFeed.h"
#include "gui/trend/CTrendPlot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

namespace {

constexpr qint64 SCROLL_STEP_MS = 100;  // the scroll bar moves in tenths of a second
const char *const WINDOW_TEXTS[] = {"10 s", "30 s", "1 min", "2 min", "5 min", "10 min"};
constexpr int DEFAULT_WINDOW = 2;  // 1 min
const bool SHOWN_AT_START[TREND_CHANNELS] = {true, true, true, true, false, false};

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

}  // namespace

const qint64 CTrendWnd::WINDOW_MS[] = {10000, 30000, 60000, 120000, 300000, 600000};
const int CTrendWnd::WINDOW_COUNT = int(sizeof(WINDOW_MS) / sizeof(WINDOW_MS[0]));

CTrendWnd::CTrendWnd(CMonitor &monitor, const CDefinitionTables &defs, const QString &programDir, QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_pFeed(std::make_unique<CTrendFeed>(monitor)),
      m_Marks(defs),
      m_strProgramDir(programDir)
{
    CVqDialog::ApplyToolLook(this, QStringLiteral("Trend"));

    m_pPlot = new CTrendPlot(m_pFeed->History(), m_Marks, this);
    m_pPlot->setMinimumSize(420, 260);
    for (QCPAxis *axis : m_pPlot->axisRect()->axes()) {
        axis->setLabelFont(font());
        axis->setTickLabelFont(font());
    }
    m_pPlot->legend->setFont(font());
    connect(m_pPlot, &CTrendPlot::viewMoved, this, &CTrendWnd::MoveView);
    connect(m_pPlot, &CTrendPlot::cursorPlaced, this, &CTrendWnd::SetCursorTime);

    m_pScroll = new QScrollBar(Qt::Horizontal, this);
    m_pScroll->setToolTip(QStringLiteral("Scroll back through the history"));
    connect(m_pScroll, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_bScrolling)
            MoveView(m_nFirstMs + WindowMs() + qint64(value) * SCROLL_STEP_MS);
    });

    m_pWindow = new QComboBox(this);
    for (const char *text : WINDOW_TEXTS)
        m_pWindow->addItem(QString::fromLatin1(text));
    m_pWindow->setCurrentIndex(DEFAULT_WINDOW);
    connect(m_pWindow, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { Refresh(); });
    auto *windowLabel = new QLabel(QStringLiteral("Time window:"), this);
    windowLabel->setBuddy(m_pWindow);

    m_pPause = new QPushButton(QStringLiteral("Pause"), this);
    m_pPause->setToolTip(QStringLiteral("Hold the plot still; the values are still collected"));
    connect(m_pPause, &QPushButton::clicked, this, [this] {
        SetPaused(!m_bPaused);
        Refresh();
    });
    m_pRecord = new QPushButton(QStringLiteral("Record"), this);
    m_pRecord->setToolTip(QStringLiteral("Write every poll cycle to a CSV file"));
    connect(m_pRecord, &QPushButton::clicked, this, &CTrendWnd::OnRecord);
    m_pPicture = new QPushButton(QStringLiteral("Save picture"), this);
    m_pPicture->setToolTip(QStringLiteral("Save the plot as a PNG picture"));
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

    for (int ch = 0; ch < TREND_CHANNELS; ++ch)
        m_pPlot->SetChannelShown(ch, SHOWN_AT_START[ch]);

    m_timer.setInterval(REFRESH_MS);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Paused, the plot moves only when the user moves it; the rest follows the time.
        if (!m_bPaused) {
            Refresh();
            return;
        }
        UpdateScrollBar(m_pFeed->Now());
        UpdateReadouts();
        UpdateRecordInfo();
    });
    resize(980, 540);
    Refresh();
}

CTrendWnd::~CTrendWnd()
{
    m_timer.stop();
}

QWidget *CTrendWnd::BuildChannelPanel()
{
    auto *box = new QGroupBox(QStringLiteral("Values"), this);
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
        check->setChecked(SHOWN_AT_START[ch]);
        connect(check, &QCheckBox::toggled, this, [this, ch](bool on) {
            m_pPlot->SetChannelShown(ch, on);
            Refresh();
        });
        auto *readout = new QLabel(box);
        readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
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
    auto *hint = new QLabel(QStringLiteral("Click the plot to read the values at a time; right-click takes "
                                           "the cursor away. Drag or turn the wheel to scroll back."),
                            box);
    hint->setWordWrap(true);
    grid->addWidget(hint, TREND_CHANNELS + 4, 0, 1, 2);
    grid->setRowStretch(TREND_CHANNELS + 5, 1);
    box->setFixedWidth(box->sizeHint().width());
    return box;
}

void CTrendWnd::ShowBeside()
{
    if (!m_bPlaced && parentWidget()) {
        m_bPlaced = true;
        // To the right of the main window when the screen has room there.
        const QRect main = parentWidget()->frameGeometry();
        const QScreen *screen = parentWidget()->screen();
        const QPoint place(main.right() + 8, main.top());
        if (screen && screen->availableGeometry().contains(QRect(place, size())))
            move(place);
    }
    show();
    raise();
    activateWindow();
}

qint64 CTrendWnd::WindowMs() const
{
    const int i = m_pWindow->currentIndex();
    return WINDOW_MS[i >= 0 && i < WINDOW_COUNT ? i : DEFAULT_WINDOW];
}

void CTrendWnd::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Refresh();
    m_timer.start();
}

void CTrendWnd::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void CTrendWnd::Refresh()
{
    const qint64 now = m_pFeed->Now();
    if (!m_bPaused)
        m_nViewEndMs = now;
    m_pPlot->SetCursorTime(m_nCursorMs);
    m_pPlot->ShowRange(m_nViewEndMs - WindowMs(), m_nViewEndMs);
    UpdateScrollBar(now);
    UpdateReadouts();
    UpdateRecordInfo();
}

void CTrendWnd::SetPaused(bool paused)
{
    m_bPaused = paused;
    m_pPause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    m_pPause->setToolTip(paused ? QStringLiteral("Follow the values as they come again")
                                : QStringLiteral("Hold the plot still; the values are still collected"));
}

void CTrendWnd::MoveView(qint64 endMs)
{
    SetPaused(true);
    const qint64 now = m_pFeed->Now();
    m_nViewEndMs = qBound(qMin(m_nFirstMs + WindowMs(), now), endMs, now);
    Refresh();
}

void CTrendWnd::SetCursorTime(qint64 ms)
{
    m_nCursorMs = ms;
    Refresh();
}

void CTrendWnd::UpdateScrollBar(qint64 now)
{
    const qint64 window = WindowMs();
    const CTrendHistory &history = m_pFeed->History();
    m_nFirstMs = history.IsEmpty() ? now - window : qMin(history.At(0).nTimeMs, now - window);
    const int max = int((now - window - m_nFirstMs) / SCROLL_STEP_MS);
    const int value = int(qBound(qint64(0), (m_nViewEndMs - window - m_nFirstMs) / SCROLL_STEP_MS, qint64(max)));
    m_bScrolling = true;
    m_pScroll->setRange(0, max);
    m_pScroll->setPageStep(int(window / SCROLL_STEP_MS));
    m_pScroll->setSingleStep(int(window / SCROLL_STEP_MS / 10));
    m_pScroll->setValue(value);
    m_bScrolling = false;
}

void CTrendWnd::UpdateReadouts()
{
    const CTrendHistory &history = m_pFeed->History();
    const bool atCursor = m_nCursorMs >= 0;
    m_pReadoutTitle->setText(atCursor ? QStringLiteral("At the cursor:") : QStringLiteral("Latest:"));
    int i = atCursor ? history.AtOrBefore(m_nCursorMs) : history.Size() - 1;
    // A cursor in a stretch without cycles reads nothing.
    if (atCursor && i >= 0 && m_nCursorMs - history.At(i).nTimeMs > CTrendPlot::GAP_MS)
        i = -1;
    if (i < 0) {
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
        m_pReadout[ch]->setText(CTrendChannels::Text(ch, s.nRaw[ch]) + (unit.isEmpty() ? QString() : u' ' + unit));
    }
    m_pState->setText(QStringLiteral("Run state: ") + m_Marks.StateText(s.nState));
    m_pAlarm->setText(s.nAlarm == 0 ? QStringLiteral("Alarm: none")
                                    : QStringLiteral("Alarm: %1 (code %2)").arg(m_Marks.AlarmText(s.nAlarm)).arg(s.nAlarm));
}

void CTrendWnd::UpdateRecordInfo()
{
    CTrendRecorder &recorder = m_pFeed->Recorder();
    if (m_bRecording && !recorder.IsRecording()) {
        // Changed before the box: the window's timer runs on inside it.
        m_bRecording = false;
        m_pRecord->setText(QStringLiteral("Record"));
        if (!recorder.Error().isEmpty())
            VqMessageBox(this, recorder.Error() + QStringLiteral("\r\nThe recording stopped; the rows written until then are kept."),
                         QStringLiteral("Error"), MB_ICONERROR);
    }
    if (recorder.IsRecording()) {
        m_pRecordInfo->setText(QStringLiteral("Recording to %1: %2 rows")
                                   .arg(QFileInfo(recorder.Path()).fileName())
                                   .arg(recorder.Rows()));
        m_pRecordInfo->setToolTip(QDir::toNativeSeparators(recorder.Path()));
    } else {
        m_pRecordInfo->setText(QStringLiteral("Not recording"));
        m_pRecordInfo->setToolTip(QString());
    }
}

QString CTrendWnd::ProposedPath(const QString &suffix) const
{
    return CProgramFolders(m_strProgramDir).RecordDir() + QStringLiteral("/Trend_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + u'.' + suffix;
}

void CTrendWnd::OnRecord()
{
    CTrendRecorder &recorder = m_pFeed->Recorder();
    if (recorder.IsRecording()) {
        recorder.Stop();
        m_bRecording = false;
        m_pRecord->setText(QStringLiteral("Record"));
        UpdateRecordInfo();
        return;
    }
    const QString path = VqGetSaveFileName(this, QStringLiteral("Record to a CSV file"), ProposedPath(QStringLiteral("csv")),
                                           QStringLiteral("CSV file(*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    const QString error = recorder.Start(path);
    if (!error.isEmpty()) {
        VqMessageBox(this, error, QStringLiteral("Error"), MB_ICONERROR);
        return;
    }
    m_bRecording = true;
    m_pRecord->setText(QStringLiteral("Stop recording"));
    UpdateRecordInfo();
}

void CTrendWnd::OnSavePicture()
{
    const QString path = VqGetSaveFileName(this, QStringLiteral("Save picture"), ProposedPath(QStringLiteral("png")),
                                           QStringLiteral("PNG picture(*.png)"), QStringLiteral("png"));
    if (path.isEmpty())
        return;
    if (!m_pPlot->savePng(path))
        VqMessageBox(this, QStringLiteral("The picture could not be saved to %1.").arg(QDir::toNativeSeparators(path)),
                     QStringLiteral("Error"), MB_ICONERROR);
}
