/*
 * Builds and runs the traffic monitor window. The counters sit on top, then the filter bar, then a
 * vertical splitter with the frame list over the field pane, and buttons with a status line at the
 * bottom. While the window shows and is not paused, a timer pulls frames newer than m_nNextSeq
 * from the log into the model and copies the log's counters. The view shows the model itself while
 * no filter is active and the filter proxy otherwise, so row lookups go through SourceRow. Filter
 * choices, column widths, splitter state and window place are restored at construction and saved
 * when the window hides or is destroyed while visible.
 */
#include "gui/diag/CTrafficWnd.h"
#include "core/base/VqMessageBox.h"
#include "core/line/CTrafficTap.h"
#include "core/record/CFrameMeaning.h"
#include "core/record/CTrafficFile.h"
#include "core/series/CProgramFolders.h"
#include "gui/diag/CFramePane.h"
#include "gui/diag/CTrafficModel.h"
#include "gui/look/CVqDialog.h"
#include "gui/look/CVqKeys.h"
#include "gui/look/CVqSettings.h"
#include "gui/look/CVqWindowPlace.h"
#include "gui/transfer/CFileDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>

namespace {

// Indexed by the counter enum; ShowCounters fills the entries before CNT_MEAN from its counts
// array in this same order.
const char *const COUNTER_TEXTS[CTrafficWnd::CNT_COUNT] = {
    "Requests:", "Replies:", "Time-outs:", "CRC errors:", "Other rejected:", "Exceptions:", "Scan silences:",
    "Reconnects:", "Latency mean:", "Latency max:"};
const char *const COUNTER_TIPS[CTrafficWnd::CNT_COUNT] = {
    "Frames sent",
    "Regular replies to the request in flight",
    "Requests without a reply in time",
    "Replies whose CRC was wrong",
    "Other replies and bytes not used: another slave, another function, a wrong byte count or length, bytes "
    "while no reply was awaited, replies after the time-out",
    "Replies in which the drive refused a request",
    "Requests of a bus scan that no drive answered: IDs and settings where no drive is, which a scan expects",
    "Network ports connected again after their connection was closed or lost",
    "From a request leaving to the last byte of its reply (regular replies and exceptions)",
    "The longest time from a request leaving to the last byte of its reply",
};
// Each counter takes two grid columns, label then value, so ten counters fill two rows of five.
constexpr int COUNTERS_PER_ROW = 5;
// Widths of the list's columns: the longest text of a short column, and for the frame,
// the meaning and the result their first share in average characters.
const char *const WIDEST[] = {"00:00:00.000", "99999999.9", "COM255", "received"};
// The first four columns get fixed widths from WIDEST, and the rest share the remaining width.
constexpr int FIXED_COLUMNS = 4;
// The zeros belong to the fixed columns and are not read. With an average character width of 7 px,
// the meaning column starts at 52 * 7 + 12 = 376 px.
const int SHARE_CHARS[CTrafficModel::COL_COUNT] = {0, 0, 0, 0, 34, 52, 30};
const int LEAST_CHARS = 10;  // a shared column is never narrower
struct FunctionChoice {
    const char *text;
    int function;
};
// "any" must stay first: RestoreChoices falls back to index 0, "Show every frame" selects index 0,
// and RowMenu offers a function only at an index above 0.
const FunctionChoice FUNCTIONS[] = {{"any", CTrafficFilter::ANY},
                                    {"03 read", 0x03},
                                    {"06 write", 0x06},
                                    {"10 write multiple", 0x10},
                                    {"exceptions", CTrafficFilter::EXCEPTIONS}};

QString Number(qint64 n)
{
    // The C locale gives the same digits whatever the user's locale is.
    return QLocale::c().toString(n);
}

QString Key(const char *name)
{
    // Keys take the form SETTINGS_KEY followed by "/id", "/columns" and so on.
    return QString::fromLatin1(CTrafficWnd::SETTINGS_KEY) + u'/' + QLatin1String(name);
}

}  // namespace

CTrafficWnd::CTrafficWnd(CTrafficLog &log, CTrafficTap *tap, const CDefinitionTables &defs, const QString &programDir,
                         QWidget *parent)
    : QWidget(parent, Qt::Window), m_log(log), m_pTap(tap), m_strProgramDir(programDir),
      m_pMeaning(std::make_unique<CFrameMeaning>(defs))
{
    CVqDialog::ApplyToolLook(this, QStringLiteral("Traffic monitor"));

    // The model is given the log's capacity, so it holds as many frames as the log keeps.
    m_pModel = new CTrafficModel(*m_pMeaning, m_log.Capacity(), this);
    m_pFilter = new CTrafficFilter(m_pModel, this);
    m_pView = new QTableView(this);
    // The view starts on the model itself; ShowThroughFilter moves it to the proxy when a filter
    // becomes active.
    m_pView->setModel(m_pModel);
    m_pView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pView->setWordWrap(false);
    m_pView->setAlternatingRowColors(true);
    m_pView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pView->verticalHeader()->hide();
    // Fixed heights and widths: the list may hold a hundred thousand rows.
    m_pView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pView->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_pView->horizontalHeader()->setHighlightSections(false);
    m_pView->horizontalHeader()->setStretchLastSection(false);
    m_pView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Viewport resizes reach eventFilter, which shares the width among the last three columns
    // again.
    m_pView->viewport()->installEventFilter(this);
    const QFontMetrics metrics(font());
    for (int c = 0; c < CTrafficModel::COL_COUNT; ++c) {
        // A fixed column is as wide as the wider of its longest expected text and its title. A
        // shared column is its SHARE_CHARS count of average characters wide, plus 12 px of margin.
        const int text = c < FIXED_COLUMNS ? qMax(metrics.horizontalAdvance(QString::fromLatin1(WIDEST[c])),
                                                  metrics.horizontalAdvance(CTrafficModel::Title(c)))
                                           : SHARE_CHARS[c] * metrics.averageCharWidth();
        m_pView->setColumnWidth(c, text + 12);
    }
    connect(m_pView, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_pView->indexAt(at);
        // The menu returned by RowMenu lives until the end of this statement, so it is deleted
        // once exec returns. A click below the last row passes -1.
        RowMenu(index.isValid() ? index.row() : -1)->exec(m_pView->viewport()->mapToGlobal(at));
    });

    m_pPause = new QPushButton(QStringLiteral("Pause"), this);
    connect(m_pPause, &QPushButton::clicked, this, [this] { SetPaused(!m_bPaused); });
    m_pClear = new QPushButton(QStringLiteral("Clear"), this);
    m_pClear->setToolTip(QStringLiteral("Empty the list and set the counters to zero"));
    connect(m_pClear, &QPushButton::clicked, this, &CTrafficWnd::OnClear);
    m_pSave = new QPushButton(QStringLiteral("Save as text..."), this);
    m_pSave->setToolTip(QStringLiteral("Save the rows the list shows, with the counters, as a text file"));
    connect(m_pSave, &QPushButton::clicked, this, &CTrafficWnd::OnSave);
    m_pStatus = new QLabel(this);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_pPause);
    bottom->addWidget(m_pClear);
    bottom->addSpacing(12);
    bottom->addWidget(m_pSave);
    bottom->addSpacing(12);
    bottom->addWidget(m_pStatus, 1);

    m_pSplitter = new QSplitter(Qt::Vertical, this);
    m_pSplitter->addWidget(m_pView);
    m_pPane = new CFramePane(*m_pMeaning, this);
    m_pSplitter->addWidget(m_pPane);
    // This connection is tied to the first selection model; ShowThroughFilter makes the same
    // connection again whenever the view gets a new model.
    connect(m_pView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowFields(); });
    // The list gets three parts of the height and the field pane one.
    m_pSplitter->setStretchFactor(0, 3);
    m_pSplitter->setStretchFactor(1, 1);
    m_pSplitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(BuildCounters());
    layout->addWidget(BuildFilters());
    layout->addWidget(m_pSplitter, 1);
    layout->addLayout(bottom);

    GiveKeys();
    // Sets the button's text and tip and runs a first Refresh.
    SetPaused(false);
    // Recording starts with the window and goes on while it is hidden.
    m_log.SetRecording(true);
    m_pModel->SetOrigin(m_log.Origin());
    // RestoreChoices ends in ApplyFilters, which decides whether the view shows the model or the
    // proxy.
    RestoreChoices();
    m_timer.setInterval(REFRESH_MS);
    connect(&m_timer, &QTimer::timeout, this, &CTrafficWnd::Refresh);
    // Each keystroke restarts this single-shot timer, so the text filter applies once typing
    // pauses for TEXT_FILTER_DELAY_MS.
    m_TextTimer.setSingleShot(true);
    m_TextTimer.setInterval(TEXT_FILTER_DELAY_MS);
    connect(&m_TextTimer, &QTimer::timeout, this, &CTrafficWnd::ApplyFilters);
    CVqDialog::GiveLabelsRoom(this);
    resize(1100, 640);
    Refresh();
}

CTrafficWnd::~CTrafficWnd()
{
    // Stopped first, so Refresh cannot run while the window is being torn down.
    m_timer.stop();
    // A hidden window has already saved its place and choices in hideEvent.
    if (isVisible()) {
        CVqWindowPlace::Save(this, QString::fromLatin1(SETTINGS_KEY));
        SaveChoices();
    }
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
        // The minimum width fits a large value, so the grid does not shift as counts grow.
        value->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("1,000,000.0 ms")));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // For example, i = 7 gives row 1, with the label in grid column 4 and the value in grid
        // column 5.
        const int row = i / COUNTERS_PER_ROW, column = (i % COUNTERS_PER_ROW) * 2;
        grid->addWidget(label, row, column, Qt::AlignRight);
        grid->addWidget(value, row, column + 1);
        m_pCounter[i] = value;
    }
    // The stretch on the column past the last pair keeps the pairs packed to the left.
    grid->setColumnStretch(2 * COUNTERS_PER_ROW, 1);
    return box;
}

QWidget *CTrafficWnd::BuildFilters()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_pIdFilter = new QSpinBox(bar);
    m_pIdFilter->setRange(CTrafficFilter::ANY, 255);
    // The special value text replaces the display of the minimum, -1, which is ANY.
    m_pIdFilter->setSpecialValueText(QStringLiteral("any"));
    m_pIdFilter->setValue(CTrafficFilter::ANY);
    m_pIdFilter->setToolTip(QStringLiteral("Only the frames to and from this servo ID (0: to all drives)"));
    m_pFunctionFilter = new QComboBox(bar);
    for (const FunctionChoice &f : FUNCTIONS)
        m_pFunctionFilter->addItem(QString::fromLatin1(f.text), f.function);
    m_pFunctionFilter->setToolTip(QStringLiteral("Only the frames of this function, or the drives' exceptions"));
    m_pTextFilter = new QLineEdit(bar);
    m_pTextFilter->setClearButtonEnabled(true);
    m_pTextFilter->setPlaceholderText(QStringLiteral("text in the frame, meaning or result"));
    m_pTextFilter->setToolTip(CVqKeys::WithKey(QStringLiteral("Only the rows holding this text (any case)"), CVqKeys::Find()));
    m_pFaultsOnly = new QCheckBox(QStringLiteral("Errors only"), bar);
    m_pFaultsOnly->setToolTip(QStringLiteral("Show only the replies not used, the exceptions and the time-outs"));
    for (const auto &[label, field] : {std::pair<const char *, QWidget *>{"ID:", m_pIdFilter},
                                       {"Function:", m_pFunctionFilter},
                                       {"Text:", m_pTextFilter}}) {
        auto *name = new QLabel(QString::fromLatin1(label), bar);
        name->setBuddy(field);
        row->addWidget(name);
        row->addWidget(field, field == m_pTextFilter ? 1 : 0);
        row->addSpacing(8);
    }
    row->addWidget(m_pFaultsOnly);
    // The spin box, combo box and check box apply at once; the text field waits for its timer or
    // for Enter.
    connect(m_pIdFilter, qOverload<int>(&QSpinBox::valueChanged), this, &CTrafficWnd::ApplyFilters);
    connect(m_pFunctionFilter, qOverload<int>(&QComboBox::currentIndexChanged), this, &CTrafficWnd::ApplyFilters);
    connect(m_pFaultsOnly, &QCheckBox::toggled, this, &CTrafficWnd::ApplyFilters);
    connect(m_pTextFilter, &QLineEdit::textChanged, this, [this] { m_TextTimer.start(); });
    connect(m_pTextFilter, &QLineEdit::returnPressed, this, &CTrafficWnd::ApplyFilters);
    return bar;
}

void CTrafficWnd::GiveKeys()
{
    CVqKeys::Give(m_pPause, CVqKeys::Pause());
    CVqKeys::Give(m_pClear, CVqKeys::Clear());
    CVqKeys::Give(m_pSave, CVqKeys::Save());
    CVqKeys::Give(m_pFaultsOnly, CVqKeys::ErrorsOnly());
    CVqKeys::Add(this, CVqKeys::Find(), [this] {
        // The Find key moves focus to the text field and selects its contents, ready to be
        // overwritten.
        m_pTextFilter->setFocus(Qt::ShortcutFocusReason);
        m_pTextFilter->selectAll();
    });
    // In the filter's text field Ctrl+C copies its text, as there it should.
    CVqKeys::Add(m_pView, CVqKeys::Copy(), [this] { CopyRows(); })->setContext(Qt::WidgetWithChildrenShortcut);
    CVqKeys::CloseKeys(this);
}

void CTrafficWnd::RestoreChoices()
{
    // Each setter below may fire its change signal. The closing ApplyFilters stops the pending
    // text timer and applies every choice at once.
    m_pIdFilter->setValue(CVqSettings::Value(Key("id"), CTrafficFilter::ANY).toInt());
    const int function = m_pFunctionFilter->findData(CVqSettings::Value(Key("function"), CTrafficFilter::ANY).toInt());
    // findData gives -1 for a saved function that is no longer listed, which falls back to "any".
    m_pFunctionFilter->setCurrentIndex(qMax(0, function));
    m_pTextFilter->setText(CVqSettings::Value(Key("text")).toString());
    m_pFaultsOnly->setChecked(CVqSettings::Value(Key("faultsOnly"), false).toBool());
    // Widths are stored as space-separated integers. They are used only when there is exactly one
    // per column, and each is kept at 16 px or more.
    const QStringList widths = CVqSettings::Value(Key("columns")).toString().split(u' ', Qt::SkipEmptyParts);
    if (widths.size() == CTrafficModel::COL_COUNT) {
        for (int c = 0; c < CTrafficModel::COL_COUNT; ++c)
            m_pView->setColumnWidth(c, qMax(16, widths[c].toInt()));
    }
    m_pSplitter->restoreState(CVqSettings::Value(Key("splitter")).toByteArray());
    ApplyFilters();
}

void CTrafficWnd::SaveChoices() const
{
    // When settings are off, nothing is written.
    if (!CVqSettings::IsOn())
        return;
    CVqSettings::SetValue(Key("id"), m_pIdFilter->value());
    CVqSettings::SetValue(Key("function"), m_pFunctionFilter->currentData().toInt());
    CVqSettings::SetValue(Key("text"), m_pTextFilter->text());
    CVqSettings::SetValue(Key("faultsOnly"), m_pFaultsOnly->isChecked());
    QStringList widths;
    for (int c = 0; c < CTrafficModel::COL_COUNT; ++c)
        widths << QString::number(m_pView->columnWidth(c));
    CVqSettings::SetValue(Key("columns"), widths.join(u' '));
    CVqSettings::SetValue(Key("splitter"), m_pSplitter->saveState());
}

void CTrafficWnd::ApplyFilters()
{
    // Stopped so that a pending text change does not apply a second time.
    m_TextTimer.stop();
    const bool faultsOnly = m_pFaultsOnly->isChecked();
    const int id = m_pIdFilter->value();
    const int function = m_pFunctionFilter->currentData().toInt();
    const QString text = m_pTextFilter->text().trimmed();
    // When nothing changed, the proxy keeps its source and is not detached.
    if (faultsOnly != m_pFilter->FaultsOnly() || id != m_pFilter->Id() || function != m_pFilter->Function()
        || text != m_pFilter->Text()) {
        // The filter is set apart from the list and then takes it in at once: changed in
        // place, it would tell the view of every row that comes or goes one range at a
        // time, which over a hundred thousand rows takes seconds.
        m_pFilter->setSourceModel(nullptr);
        m_pFilter->SetFaultsOnly(faultsOnly);
        m_pFilter->SetId(id);
        m_pFilter->SetFunction(function);
        m_pFilter->SetText(text);
        // An inactive filter is left without a source; the view then shows the model directly.
        if (m_pFilter->IsActive())
            m_pFilter->setSourceModel(m_pModel);
    }
    ShowThroughFilter();
    // After any filter change, the list jumps to the newest row.
    m_pView->scrollToBottom();
    UpdateStatus();
}

void CTrafficWnd::ShowThroughFilter()
{
    // Unfiltered, the list shows the model itself: a filter over a hundred thousand rows
    // would follow every row that comes and goes.
    const bool filtered = m_pFilter->IsActive();
    QAbstractItemModel *shown = filtered ? static_cast<QAbstractItemModel *>(m_pFilter) : m_pModel;
    if (m_pView->model() != shown) {
        // A new model resets the columns: they keep the widths they had.
        int widths[CTrafficModel::COL_COUNT];
        for (int c = 0; c < CTrafficModel::COL_COUNT; ++c)
            widths[c] = m_pView->columnWidth(c);
        // setModel makes a new selection model and does not delete the old one, so it is deleted
        // here.
        QItemSelectionModel *old = m_pView->selectionModel();
        m_pView->setModel(shown);
        delete old;
        for (int c = 0; c < CTrafficModel::COL_COUNT; ++c)
            m_pView->setColumnWidth(c, widths[c]);
        connect(m_pView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowFields(); });
    }
    // Refreshes the field pane; with the new selection model it has no current row and asks for
    // one.
    ShowFields();
}

int CTrafficWnd::SourceRow(int row) const
{
    // Maps a row through the proxy only while the view shows it; otherwise view rows are model
    // rows.
    return m_pView->model() == m_pFilter ? m_pFilter->mapToSource(m_pFilter->index(row, 0)).row() : row;
}

int CTrafficWnd::ShownRows() const
{
    return m_pView->model() == m_pFilter ? m_pFilter->rowCount() : m_pModel->rowCount();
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
    // m_bPlaced is handed to CVqWindowPlace::ShowBeside along with the settings key.
    CVqWindowPlace::ShowBeside(this, QString::fromLatin1(SETTINGS_KEY), &m_bPlaced);
}

void CTrafficWnd::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Catches up on frames recorded while hidden before the timer starts, then fits the shared
    // columns to the current width.
    Refresh();
    ShareWidth();
    m_timer.start();
}

void CTrafficWnd::hideEvent(QHideEvent *event)
{
    // The timer stops while hidden, but the log keeps recording.
    m_timer.stop();
    CVqWindowPlace::Save(this, QString::fromLatin1(SETTINGS_KEY));
    SaveChoices();
    QWidget::hideEvent(event);
}

bool CTrafficWnd::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pView->viewport() && event->type() == QEvent::Resize)
        ShareWidth();
    return QWidget::eventFilter(watched, event);
}

void CTrafficWnd::ShareWidth()
{
    // setColumnWidth can resize the viewport, for example when a scroll bar appears, and so call
    // back here through eventFilter; this flag stops that recursion.
    if (m_bSharing)
        return;
    m_bSharing = true;
    int room = m_pView->viewport()->width();
    for (int c = 0; c < FIXED_COLUMNS; ++c)
        room -= m_pView->columnWidth(c);
    const int least = LEAST_CHARS * fontMetrics().averageCharWidth();
    int now = 0;
    for (int c = FIXED_COLUMNS; c < CTrafficModel::COL_COUNT; ++c)
        now += m_pView->columnWidth(c);
    // With room 600 and widths 120/180/100 (now 400), the bytes column becomes 180, the result
    // column 150, and the meaning column 600 - 330 = 270. The least width of 10 average characters
    // can push the total past room.
    if (room > 0 && now > 0 && room != now) {
        // Each shared column keeps its part of the room as the user left it.
        int given = 0;
        for (int c = FIXED_COLUMNS; c < CTrafficModel::COL_COUNT; ++c) {
            // The meaning column is set to 0 here and then given what is left, so rounding losses
            // land there.
            const int width = c == CTrafficModel::COL_MEANING ? 0
                                                              : qMax(least, int(qint64(m_pView->columnWidth(c)) * room / now));
            m_pView->setColumnWidth(c, width);
            given += width;
        }
        m_pView->setColumnWidth(CTrafficModel::COL_MEANING, qMax(least, room - given));
    }
    m_bSharing = false;
}

void CTrafficWnd::Refresh()
{
    // A quiet line after a request: its time-out is shown when it is due.
    if (m_pTap)
        m_pTap->Expire();
    // While paused, m_nNextSeq stays put, so resuming picks up every frame the log still holds.
    if (m_bPaused)
        return;
    QScrollBar *bar = m_pView->verticalScrollBar();
    // The list scrolls to new rows only when the user was already at the bottom.
    const bool following = bar->value() >= bar->maximum();
    quint64 next = 0;
    const QVector<TRAFFIC_FRAME> frames = m_log.Since(m_nNextSeq, &next);
    // A first sequence number beyond the one expected means the log dropped frames before they
    // were read. If 500 was expected and 620 arrives first, 120 frames are counted as missed.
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
    // The order matches the counter enum up to CNT_MEAN.
    const qint64 counts[] = {c.nRequests, c.nReplies, c.nTimeouts, c.nCrcErrors, c.nRejected, c.nExceptions, c.nSilences,
                             c.nReconnects};
    for (int i = 0; i < CNT_MEAN; ++i)
        m_pCounter[i]->setText(Number(counts[i]));
    // Without latency samples, both latency fields show "-".
    const bool any = c.nLatencyCount > 0;
    m_pCounter[CNT_MEAN]->setText(any ? CFrameMeaning::MillisecondsText(c.MeanLatencyMs()) : QStringLiteral("-"));
    m_pCounter[CNT_MAX]->setText(any ? CFrameMeaning::MillisecondsText(c.MaxLatencyMs()) : QStringLiteral("-"));
    // A counter of faults that is not zero stands out; a scan's silences are none.
    for (int i : {CNT_TIMEOUTS, CNT_CRC, CNT_REJECTED, CNT_EXCEPTIONS}) {
        QPalette pal = m_pCounter[i]->palette();
        // A zero count goes back to the window's own text colour.
        pal.setColor(QPalette::WindowText, counts[i] > 0 ? QColor(192, 0, 0) : palette().color(QPalette::WindowText));
        m_pCounter[i]->setPalette(pal);
    }
}

void CTrafficWnd::UpdateStatus()
{
    // The first number counts the rows through the filter, the second the rows the model holds,
    // and the third the log's capacity.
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
    CVqKeys::SetText(m_pPause, paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    CVqKeys::SetTip(m_pPause, paused ? QStringLiteral("Show the frames as they come again, with those recorded meanwhile")
                                     : QStringLiteral("Hold the list still; the frames are still recorded"));
    // Resuming reads everything recorded meanwhile in one Refresh.
    if (!paused)
        Refresh();
    else
        UpdateStatus();
}

void CTrafficWnd::OnClear()
{
    m_log.Clear();
    // Reading the next sequence number from the cleared log stops the emptied range from counting
    // as missed.
    m_nNextSeq = m_log.NextSeq();
    m_nMissed = 0;
    m_pModel->Clear();
    ShowCounters(m_log.Counters());
    // With the model empty there is no current row, so the pane asks for one.
    ShowFields();
    UpdateStatus();
}

QList<int> CTrafficWnd::SelectedRows() const
{
    // These are view rows, which are proxy rows while filtered. Sorting makes the copied lines
    // follow the list order rather than the order of selection.
    QList<int> rows;
    if (const QItemSelectionModel *selection = m_pView->selectionModel()) {
        for (const QModelIndex &index : selection->selectedRows())
            rows << index.row();
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString CTrafficWnd::CopyRows()
{
    QStringList lines;
    for (int row : SelectedRows())
        lines << CTrafficFile::Line(*m_pMeaning, ShownFrame(row), m_pModel->Origin());
    if (lines.isEmpty())
        return QString();
    const QString text = lines.join(u'\n') + u'\n';
    QApplication::clipboard()->setText(text);
    return text;
}

std::unique_ptr<QMenu> CTrafficWnd::RowMenu(int row)
{
    auto menu = std::make_unique<QMenu>(this);
    QAction *copy = menu->addAction(QStringLiteral("Copy rows"), this, [this] { CopyRows(); });
    copy->setShortcut(CVqKeys::Copy());
    copy->setEnabled(!SelectedRows().isEmpty());
    // f stays null for a click below the rows, and the actions that need a frame are then
    // disabled.
    const TRAFFIC_FRAME *f = row >= 0 && row < ShownRows() ? &ShownFrame(row) : nullptr;
    const QString bytes = f ? CFrameMeaning::BytesText(*f) : QString();
    // The bytes are captured as text, so the action copies the clicked frame even if the list
    // changes while the menu is open.
    QAction *copyBytes = menu->addAction(QStringLiteral("Copy the frame's bytes"), this,
                                         [bytes] { QApplication::clipboard()->setText(bytes); });
    copyBytes->setEnabled(!bytes.isEmpty());
    QAction *all = menu->addAction(QStringLiteral("Select all"), m_pView, &QAbstractItemView::selectAll);
    all->setShortcut(CVqKeys::SelectAll());
    menu->addSeparator();
    const int id = f ? CTrafficModel::SlaveOf(*f) : -1;
    QAction *onlyId = menu->addAction(id >= 0 ? QStringLiteral("Only ID %1").arg(id) : QStringLiteral("Only this ID"), this,
                                      [this, id] { m_pIdFilter->setValue(id); });
    onlyId->setEnabled(id >= 0);
    const int fn = f ? CTrafficModel::FunctionOf(*f) : -1;
    // A frame without a function gives -1, which findData maps to "any" at index 0. An unlisted
    // function gives -1. Only choice > 0 enables the action.
    const int choice = m_pFunctionFilter->findData(fn);
    QAction *onlyFn = menu->addAction(choice > 0 ? QStringLiteral("Only function %1").arg(m_pFunctionFilter->itemText(choice))
                                                 : QStringLiteral("Only this function"),
                                      this, [this, choice] { m_pFunctionFilter->setCurrentIndex(choice); });
    onlyFn->setEnabled(choice > 0);
    QAction *showAll = menu->addAction(QStringLiteral("Show every frame"), this, [this] {
        m_pIdFilter->setValue(CTrafficFilter::ANY);
        m_pFunctionFilter->setCurrentIndex(0);
        m_pTextFilter->clear();
        m_pFaultsOnly->setChecked(false);
        // Clearing the text only starts the text timer; this call applies everything at once and
        // stops that timer.
        ApplyFilters();
    });
    showAll->setEnabled(m_pFilter->IsActive());
    return menu;
}

QTreeWidget *CTrafficWnd::FieldTree() const
{
    return m_pPane->Tree();
}

QLabel *CTrafficWnd::FieldTitle() const
{
    return m_pPane->Title();
}

void CTrafficWnd::ShowFields()
{
    const QModelIndex current = m_pView->selectionModel() ? m_pView->selectionModel()->currentIndex() : QModelIndex();
    const int row = current.isValid() ? current.row() : -1;
    // A row outside the shown range, or no current row, passes null to the pane.
    m_pPane->Show(row >= 0 && row < ShownRows() ? &ShownFrame(row) : nullptr, m_pModel->Origin());
}

QString CTrafficWnd::ProposedPath() const
{
    // The name carries the current date and time to the second, within the program's record
    // folder.
    return CProgramFolders(m_strProgramDir).RecordDir() + QStringLiteral("/Traffic_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".txt");
}

void CTrafficWnd::OnSave()
{
    const QString path = VqGetSaveFileName(this, QStringLiteral("Save the traffic as text"), ProposedPath(),
                                           QStringLiteral("Text file(*.txt)"), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    QVector<TRAFFIC_FRAME> frames;
    // Only the rows the list shows are saved, in their shown order.
    frames.reserve(ShownRows());
    for (int r = 0; r < ShownRows(); ++r)
        frames.append(ShownFrame(r));
    // The counters saved are the last ones shown, which stay fixed while the list is paused.
    const QString error = CTrafficFile::Save(path, frames, m_Shown, *m_pMeaning, m_pModel->Origin());
    // A non-empty error text reports a failed write, together with the path in native form.
    if (!error.isEmpty())
        VqMessageBox(this,
                     QStringLiteral("The file %1 could not be written.\r\n%2").arg(QDir::toNativeSeparators(path), error),
                     QStringLiteral("Error"), MB_ICONERROR);
}
