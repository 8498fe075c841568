/*
 * Turns the frames taken from the traffic log into the monitor's table rows, and narrows those
 * rows. CTrafficModel keeps at most its capacity of frames in a deque and drops the oldest before
 * it appends. It makes each cell's text through CFrameMeaning only when a view asks for it, and
 * the origin set on it drives the two time columns. CTrafficFilter sits over that model as a
 * sort/filter proxy and reads frames and texts back by source row. It re-tests every row only when
 * a setter really changes one of its criteria.
 */
#include "gui/diag/CTrafficModel.h"
#include "core/record/CFrameMeaning.h"
#include <QBrush>
#include <QColor>

namespace {
// Red marks faults and grey marks port events and scan silences, both in data's ForegroundRole.
const QColor FAULT_TEXT(192, 0, 0);
const QColor EVENT_TEXT(96, 96, 96);
// Indexed by Column, so both tables must keep the enum's order and hold COL_COUNT entries.
const char *const TITLES[CTrafficModel::COL_COUNT] = {"Time of day", "Time (ms)", "Port",  "Direction",
                                                      "Frame",       "Meaning",   "Result"};
// A null entry leaves that column without a header tool tip; headerData checks for it.
const char *const TIPS[CTrafficModel::COL_COUNT] = {
    "The time of day the frame began",
    "Milliseconds since the monitor began recording, the same for the main window's line and a bus scan",
    nullptr,
    nullptr,
    "The frame's bytes in hex; select a row to see them named below",
    nullptr,
    "The reply's time, or why it was not used",
};
}  // namespace

// A capacity below one is taken as one, so a non-empty batch always inserts at least one row and
// never asks for an empty insert range.
CTrafficModel::CTrafficModel(const CFrameMeaning &meaning, int capacity, QObject *parent)
    : QAbstractTableModel(parent), m_meaning(meaning), m_nCapacity(qMax(capacity, 1))
{
}

void CTrafficModel::Append(const QVector<TRAFFIC_FRAME> &frames)
{
    if (frames.isEmpty())
        return;
    // Only the newest capacity frames stay: what goes first goes without being added.
    const int add = int(qMin<qsizetype>(frames.size(), m_nCapacity));
    // With capacity 100, 90 rows held and 30 new frames: add is 30 and drop is 20, so rows 0..19
    // go and the new frames land at 70..99. With 250 new frames: add is 100 and drop is 90, which
    // empties the list.
    const int drop = qMax(0, int(m_Frames.size()) + add - m_nCapacity);
    if (drop > 0) {
        // Removal is signalled before insertion, so the view's row count matches the deque at each
        // step.
        beginRemoveRows(QModelIndex(), 0, drop - 1);
        m_Frames.erase(m_Frames.begin(), m_Frames.begin() + drop);
        endRemoveRows();
    }
    const int first = int(m_Frames.size());
    beginInsertRows(QModelIndex(), first, first + add - 1);
    // Starting at size minus add skips the oldest frames of an oversized batch.
    for (qsizetype i = frames.size() - add; i < frames.size(); ++i)
        m_Frames.push_back(frames[i]);
    endInsertRows();
}

void CTrafficModel::Clear()
{
    // A reset tells the view once, instead of a remove signal covering every row.
    beginResetModel();
    m_Frames.clear();
    endResetModel();
}

QString CTrafficModel::Title(int column)
{
    return column >= 0 && column < COL_COUNT ? QString::fromLatin1(TITLES[column]) : QString();
}

QString CTrafficModel::Text(int row, int column) const
{
    // Frame indexes the deque without checking, so row must be below rowCount.
    const TRAFFIC_FRAME &f = Frame(row);
    switch (column) {
    case COL_CLOCK: return CFrameMeaning::ClockText(f, m_Origin);
    case COL_TIME: return CFrameMeaning::TimeText(f, m_Origin);
    case COL_PORT: return CFrameMeaning::PortText(f);
    case COL_DIRECTION: return CFrameMeaning::DirectionText(f);
    case COL_BYTES: return CFrameMeaning::BytesText(f);
    case COL_MEANING: return m_meaning.Meaning(f);
    case COL_RESULT: return CFrameMeaning::ResultText(f);
    default: return QString();
    }
}

int CTrafficModel::SlaveOf(const TRAFFIC_FRAME &f)
{
    // A time-out's ID comes from the unanswered request. Kinds other than sent, received and
    // time-out give -1, and so does an empty frame.
    const QByteArray &frame = f.byKind == TK_TIMEOUT ? f.request : f.bytes;
    if ((f.byKind != TK_SENT && f.byKind != TK_RECEIVED && f.byKind != TK_TIMEOUT) || frame.isEmpty())
        return -1;
    return quint8(frame.at(0));
}

int CTrafficModel::FunctionOf(const TRAFFIC_FRAME &f)
{
    const QByteArray &frame = f.byKind == TK_TIMEOUT ? f.request : f.bytes;
    if ((f.byKind != TK_SENT && f.byKind != TK_RECEIVED && f.byKind != TK_TIMEOUT) || frame.size() < 2)
        return -1;
    // The mask clears the exception bit, so the exception reply 01 83 02 gives function 3, the
    // same as its request 01 03.
    return quint8(frame.at(1)) & 0x7F;
}

int CTrafficModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_Frames.size());
}

int CTrafficModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : COL_COUNT;
}

QVariant CTrafficModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_Frames.size()))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return Text(index.row(), index.column());
    case Qt::ToolTipRole:
        // Long block reads, hex runs and reasons may not fit their columns.
        if (index.column() == COL_BYTES || index.column() == COL_MEANING || index.column() == COL_RESULT)
            return Text(index.row(), index.column());
        return QVariant();
    case Qt::ForegroundRole: {
        const TRAFFIC_FRAME &f = Frame(index.row());
        // Faults are tested first, so a fault is red even if it is also an event.
        if (f.IsFault())
            return QBrush(FAULT_TEXT);
        if (f.byKind == TK_OPENED || f.byKind == TK_CLOSED || f.byVerdict == TV_SILENCE)
            return QBrush(EVENT_TEXT);
        return QVariant();
    }
    case Qt::TextAlignmentRole:
        if (index.column() == COL_TIME)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant CTrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= COL_COUNT)
        return QVariant();
    if (role == Qt::DisplayRole)
        return Title(section);
    if (role == Qt::ToolTipRole && TIPS[section])
        return QString::fromLatin1(TIPS[section]);
    return QVariant();
}

CTrafficFilter::CTrafficFilter(CTrafficModel *model, QObject *parent) : QSortFilterProxyModel(parent), m_pModel(model)
{
    // With a dynamic filter, rows appended to the source are tested as they arrive.
    setDynamicSortFilter(true);
}

void CTrafficFilter::SetFaultsOnly(bool on)
{
    // Each setter returns early when nothing changes, because invalidateFilter re-tests every
    // source row.
    if (on == m_bFaultsOnly)
        return;
    m_bFaultsOnly = on;
    invalidateFilter();
}

void CTrafficFilter::SetId(int id)
{
    if (id == m_nId)
        return;
    m_nId = id;
    invalidateFilter();
}

void CTrafficFilter::SetFunction(int function)
{
    if (function == m_nFunction)
        return;
    m_nFunction = function;
    invalidateFilter();
}

void CTrafficFilter::SetText(const QString &text)
{
    // The trimmed text is compared, so adding spaces alone does not refilter.
    const QString trimmed = text.trimmed();
    if (trimmed == m_strText)
        return;
    m_strText = trimmed;
    invalidateFilter();
}

bool CTrafficFilter::Accepts(const TRAFFIC_FRAME &f, int sourceRow) const
{
    if (m_bFaultsOnly && !f.IsFault())
        return false;
    // Port events skip the ID and function tests below.
    const bool portEvent = f.byKind == TK_OPENED || f.byKind == TK_CLOSED;
    if (m_nId != ANY && !portEvent && CTrafficModel::SlaveOf(f) != m_nId)
        return false;
    if (m_nFunction != ANY && !portEvent) {
        const QByteArray &frame = f.byKind == TK_TIMEOUT ? f.request : f.bytes;
        if (m_nFunction == EXCEPTIONS) {
            // Only received replies with 0x80 set in their second byte pass: 01 83 02 passes,
            // while its request 01 03 does not.
            if (f.byKind != TK_RECEIVED || frame.size() < 2 || !(quint8(frame.at(1)) & 0x80))
                return false;
        } else if (CTrafficModel::FunctionOf(f) != m_nFunction) {
            return false;
        }
    }
    // The text test comes last because it builds four strings per row.
    if (m_strText.isEmpty())
        return true;
    // The time and direction columns are not searched.
    for (int column : {CTrafficModel::COL_BYTES, CTrafficModel::COL_MEANING, CTrafficModel::COL_RESULT,
                       CTrafficModel::COL_PORT}) {
        if (m_pModel->Text(sourceRow, column).contains(m_strText, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool CTrafficFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // The parent is ignored because the source is a flat table.
    return Accepts(m_pModel->Frame(sourceRow), sourceRow);
}
