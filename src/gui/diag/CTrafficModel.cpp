#include "gui/diag/CTrafficModel.h"
#include "core/record/CFrameMeaning.h"
#include <QBrush>
#include <QColor>

namespace {
const QColor FAULT_TEXT(192, 0, 0);
const QColor EVENT_TEXT(96, 96, 96);
}  // namespace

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
    const int drop = qMax(0, int(m_Frames.size()) + add - m_nCapacity);
    if (drop > 0) {
        beginRemoveRows(QModelIndex(), 0, drop - 1);
        m_Frames.erase(m_Frames.begin(), m_Frames.begin() + drop);
        endRemoveRows();
    }
    const int first = int(m_Frames.size());
    beginInsertRows(QModelIndex(), first, first + add - 1);
    for (qsizetype i = frames.size() - add; i < frames.size(); ++i)
        m_Frames.push_back(frames[i]);
    endInsertRows();
}

void CTrafficModel::Clear()
{
    beginResetModel();
    m_Frames.clear();
    endResetModel();
}

QString CTrafficModel::Text(int row, int column) const
{
    const TRAFFIC_FRAME &f = Frame(row);
    switch (column) {
    case COL_TIME: return CFrameMeaning::TimeText(f);
    case COL_PORT: return CFrameMeaning::PortText(f);
    case COL_DIRECTION: return CFrameMeaning::DirectionText(f);
    case COL_BYTES: return CFrameMeaning::BytesText(f);
    case COL_MEANING: return m_meaning.Meaning(f);
    case COL_RESULT: return CFrameMeaning::ResultText(f);
    default: return QString();
    }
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
        // Long block reads and hex runs do not fit their columns.
        if (index.column() == COL_BYTES || index.column() == COL_MEANING)
            return Text(index.row(), index.column());
        return QVariant();
    case Qt::ForegroundRole: {
        const TRAFFIC_FRAME &f = Frame(index.row());
        if (f.IsFault())
            return QBrush(FAULT_TEXT);
        if (f.byKind == TK_OPENED || f.byKind == TK_CLOSED)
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
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const char *const TITLES[COL_COUNT] = {"Time (ms)", "Port", "Direction", "Frame", "Meaning", "Result"};
    return section >= 0 && section < COL_COUNT ? QString::fromLatin1(TITLES[section]) : QVariant();
}

CFaultFilter::CFaultFilter(CTrafficModel *model, QObject *parent) : QSortFilterProxyModel(parent), m_pModel(model)
{
    setDynamicSortFilter(true);
}

void CFaultFilter::SetFaultsOnly(bool on)
{
    if (on == m_bFaultsOnly)
        return;
    m_bFaultsOnly = on;
    invalidateFilter();
}

bool CFaultFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return !m_bFaultsOnly || m_pModel->Frame(sourceRow).IsFault();
}
