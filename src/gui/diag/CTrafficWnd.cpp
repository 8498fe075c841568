#include "gui/diag/CTrafficWnd.h"
#include "core/line/CTrafficTap.h"
#include "core/series/CProgramFolders.h"
#include "core/record/CFrameMeaning.h"
#include "core/record/CTrafficFile.h"
#include "gui/diag/CTrafficModel.h"
#include "gui/look/CVqDialog.h"
#include "core/base/VqMessageBox.h"
#include "gui/transfer/CFileDialogs.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>

namespace {

const char *const COUNTER_TEXTS[CTrafficWnd::CNT_COUNT] = {
    "Requests:", "Replies:", "Time-outs:", "CRC errors:", "Other rejected:", "Exceptions:", "Latency mean:", "Latency max:"};
const char *const COUNTER_TIPS[CTrafficWnd::CNT_COUNT] = {
    "Frames sent",
    "Regular replies to the request in flight",
    "Requests without a reply in time",
    "Replies whose CRC was wrong",
    "Other replies and bytes not used: another slave, another function, a wrong byte count or length, bytes "
    "while no reply was awaited, replies after the time-out",
    "Replies in which the drive refused a request",
    "From a request leaving to the last byte of its reply (regular replies and exceptions)",
    "The longest time from a request leaving to the last byte of its reply",
};
// Widths of the list's columns in average characters; the meaning takes the rest.
const int COLUMN_CHARS[CTrafficModel::COL_COUNT] = {9, 6, 8, 34, 52, 28};

QString Number(qint64 n)
{
    return QLocale::c().toString(n);
}

}  // namespace

CTrafficWnd::CTrafficWnd(CTrafficLog &log, CTrafficTap *tap, const CDefinitionTables &defs, const QString &programDir,
                         QWidget *parent)
    : QWidget(parent, Qt::Window), m_log(log), m_pTap(tap), m_strProgramDir(programDir),
      m_pMeaning(std::make_unique<CFrameMeaning>(defs))
{
    CVqDialog::ApplyToolLook(this, QStringLiteral("Traffic monitor"));

    m_pModel = new CTrafficModel(*m_pMeaning, m_log.Capacity(), this);
    m_pFilter = new CFaultFilter(m_pModel, this);
    m_pView = new QTableView(this);
    m_pView->setModel(m_pModel);
    m_pView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pView->setWordWrap(false);
    m_pView->setAlternatingRowColors(true);
    m_pView->verticalHeader()->hide();
    // Fixed heights and widths: the list may hold a hundred thousand rows.
    m_pView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pView->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_pView->horizontalHeader()->setHighlightSections(false);
    m_pView->horizontalHeader()->setStretchLastSection(true);
    ShowFaultsOnly(false);

    m_pPause = new QPushButton(QStringLiteral("Pause"), this);
    connect(m_pPause, &QPushButton::clicked, this, [this] { SetPaused(!m_bPaused); });
    m_pClear = new QPushButton(QStringLiteral("Clear"), this);
    m_pClear->setToolTip(QStringLiteral("Empty the list and set the counters to zero"));
    connect(m_pClear, &QPushButton::clicked, this, &CTrafficWnd::OnClear);
    m_pFaultsOnly = new QCheckBox(QStringLiteral("Errors only"), this);
    m_pFaultsOnly->setToolTip(QStringLiteral("Show only the replies not used, the exceptions and the time-outs"));
    connect(m_pFaultsOnly, &QCheckBox::toggled, this, [this](bool on) {
        ShowFaultsOnly(on);
        m_pView->scrollToBottom();
        UpdateStatus();
    });
    m_pSave = new QPushButton(QStringLiteral("Save as text..."), this);
    m_pSave->setToolTip(QStringLiteral("Save the rows the list shows, with the counters, as a text file"));
    connect(m_pSave, &QPushButton::clicked, this, &CTrafficWnd::OnSave);
    m_pStatus = new QLabel(this);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_pPause);
    bottom->addWidget(m_pClear);
    bottom->addSpacing(12);
    bottom->addWidget(m_pFaultsOnly);
    bottom->addSpacing(12);
    bottom->addWidget(m_pSave);
    bottom->addSpacing(12);
    bottom->addWidget(m_pStatus, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(BuildCounters());
    layout->addWidget(m_pView, 1);
    layout->addLayout(bottom);

    SetPaused(false);
    // Recording starts with the window and goes on while it is hidden.
    m_log.SetRecording(true);
    m_timer.setInterval(REFRESH_MS);
    connect(&m_timer, &QTimer::timeout, this, &CTrafficWnd::Refresh);
    resize(1100, 560);
    Refresh();
}

CTrafficWnd::~CTrafficWnd()
{
    m_timer.stop();
}

QWidget *CTrafficWnd::BuildCounters()
{
    auto *box = new QGroupBox(QStringLiteral("Counters"), this);
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(8);
    const QFontMetrics metrics(font());
    for (int i = 0; i < CNT_COUNT; ++i) {
        auto *label = new QLabel(QString::fromLatin1(COUNTER_TEXTS[i]), box);
        label->setToolTip(QString::fromLatin1(COUNTER_TIPS[i]));
        auto *value = new QLabel(box);
        value->setToolTip(label->toolTip());
        value->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("1,000,000.0 ms")));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        const int row = i / 4, column = (i % 4) * 2;
        grid->addWidget(label, row, column, Qt::AlignRight);
        grid->addWidget(value, row, column + 1);
        m_pCounter[i] = value;
    }
    grid->setColumnStretch(8, 1);
    return box;
}

void CTrafficWnd::ShowFaultsOnly(bool on)
{
    // Unfiltered, the list shows the model itself: a filter over a hundred thousand rows
    // would follow every row that comes and goes.
    m_pFilter->SetFaultsOnly(on);
    m_pFilter->setSourceModel(on ? m_pModel : nullptr);
    m_pView->setModel(on ? static_cast<QAbstractItemModel *>(m_pFilter) : m_pModel);
    const int charWidth = fontMetrics().averageCharWidth();
    for (int c = 0; c < CTrafficModel::COL_COUNT; ++c)
        m_pView->setColumnWidth(c, COLUMN_CHARS[c] * charWidth + 8);
}

int CTrafficWnd::SourceRow(int row) const
{
    return m_pFilter->FaultsOnly() ? m_pFilter->mapToSource(m_pFilter->index(row, 0)).row() : row;
}

int CTrafficWnd::ShownRows() const
{
    return m_pFilter->FaultsOnly() ? m_pFilter->rowCount() : m_pModel->rowCount();
}

const TRAFFIC_FRAME &CTrafficWnd::ShownFrame(int row) const
{
    return m_pModel->Frame(SourceRow(row));
}

QString CTrafficWnd::ShownText(int row, int column) const
{
    return m_pModel->Text(SourceRow(row), column);
}

void CTrafficWnd::ShowBeside()
{
    if (!m_bPlaced && parentWidget()) {
        m_bPlaced = true;
        // Under the main window when the screen has room there, else to its right.
        const QRect main = parentWidget()->frameGeometry();
        const QScreen *screen = parentWidget()->screen();
        for (const QPoint &place : {QPoint(main.left(), main.bottom() + 8), QPoint(main.right() + 8, main.top())}) {
            if (screen && screen->availableGeometry().contains(QRect(place, size()))) {
                move(place);
                break;
            }
        }
    }
    show();
    raise();
    activateWindow();
}

void CTrafficWnd::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Refresh();
    m_timer.start();
}

void CTrafficWnd::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void CTrafficWnd::Refresh()
{
    // A quiet line after a request: its time-out is shown when it is due.
    if (m_pTap)
        m_pTap->Expire();
    if (m_bPaused)
        return;
    QScrollBar *bar = m_pView->verticalScrollBar();
    const bool following = bar->value() >= bar->maximum();
    quint64 next = 0;
    const QVector<TRAFFIC_FRAME> frames = m_log.Since(m_nNextSeq, &next);
    if (!frames.isEmpty() && frames.first().nSeq > m_nNextSeq)
        m_nMissed += qint64(frames.first().nSeq - m_nNextSeq);
    m_nNextSeq = next;
    m_pModel->Append(frames);
    ShowCounters(m_log.Counters());
    UpdateStatus();
    if (following && !frames.isEmpty())
        m_pView->scrollToBottom();
}

void CTrafficWnd::ShowCounters(const TRAFFIC_COUNTERS &c)
{
    m_Shown = c;
    const qint64 counts[] = {c.nRequests, c.nReplies, c.nTimeouts, c.nCrcErrors, c.nRejected, c.nExceptions};
    for (int i = 0; i < CNT_MEAN; ++i)
        m_pCounter[i]->setText(Number(counts[i]));
    const bool any = c.nLatencyCount > 0;
    m_pCounter[CNT_MEAN]->setText(any ? CFrameMeaning::MillisecondsText(c.MeanLatencyMs()) : QStringLiteral("-"));
    m_pCounter[CNT_MAX]->setText(any ? CFrameMeaning::MillisecondsText(c.MaxLatencyMs()) : QStringLiteral("-"));
    // A counter of faults that is not zero stands out.
    for (int i : {CNT_TIMEOUTS, CNT_CRC, CNT_REJECTED, CNT_EXCEPTIONS}) {
        QPalette pal = m_pCounter[i]->palette();
        pal.setColor(QPalette::WindowText, counts[i] > 0 ? QColor(192, 0, 0) : palette().color(QPalette::WindowText));
        m_pCounter[i]->setPalette(pal);
    }
}

void CTrafficWnd::UpdateStatus()
{
    QString text = QStringLiteral("%1 of %2 frames shown; the newest %3 are kept")
                       .arg(Number(ShownRows()), Number(m_pModel->rowCount()), Number(m_log.Capacity()));
    if (m_nMissed > 0)
        text += QStringLiteral("; %1 went by while paused").arg(Number(m_nMissed));
    if (m_bPaused)
        text = QStringLiteral("Paused. ") + text;
    m_pStatus->setText(text);
}

void CTrafficWnd::SetPaused(bool paused)
{
    m_bPaused = paused;
    m_pPause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    m_pPause->setToolTip(paused ? QStringLiteral("Show the frames as they come again, with those recorded meanwhile")
                                : QStringLiteral("Hold the list still; the frames are still recorded"));
    if (!paused)
        Refresh();
    else
        UpdateStatus();
}

void CTrafficWnd::OnClear()
{
    m_log.Clear();
    m_nNextSeq = m_log.NextSeq();
    m_nMissed = 0;
    m_pModel->Clear();
    ShowCounters(m_log.Counters());
    UpdateStatus();
}

QString CTrafficWnd::ProposedPath() const
{
    return CProgramFolders(m_strProgramDir).RecordDir() + QStringLiteral("/Traffic_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral(".txt");
}

void CTrafficWnd::OnSave()
{
    const QString path = VqGetSaveFileName(this, QStringLiteral("Save the traffic as text"), ProposedPath(),
                                           QStringLiteral("Text file(*.txt)"), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    QVector<TRAFFIC_FRAME> frames;
    frames.reserve(ShownRows());
    for (int r = 0; r < ShownRows(); ++r)
        frames.append(ShownFrame(r));
    const QString error = CTrafficFile::Save(path, frames, m_Shown, *m_pMeaning);
    if (!error.isEmpty())
        VqMessageBox(this,
                     QStringLiteral("The file %1 could not be written.\r\n%2").arg(QDir::toNativeSeparators(path), error),
                     QStringLiteral("Error"), MB_ICONERROR);
}
