#pragma once
#include "core/line/CTrafficLog.h"
#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <deque>

class CFrameMeaning;

// The traffic monitor's list: the frames taken from the log, newest last, at most as many
// as the log keeps. The texts are made when a row is shown.
class CTrafficModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { COL_TIME, COL_PORT, COL_DIRECTION, COL_BYTES, COL_MEANING, COL_RESULT, COL_COUNT };

    CTrafficModel(const CFrameMeaning &meaning, int capacity, QObject *parent = nullptr);

    // Adds frames at the end; the oldest go beyond the capacity.
    void Append(const QVector<TRAFFIC_FRAME> &frames);
    void Clear();
    const TRAFFIC_FRAME &Frame(int row) const { return m_Frames[size_t(row)]; }
    QString Text(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const CFrameMeaning &m_meaning;
    int m_nCapacity;
    std::deque<TRAFFIC_FRAME> m_Frames;
};

// "Errors only": the rows of frames the line got wrong (every verdict past a regular reply)
// of model, once it is set as the source.
class CFaultFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit CFaultFilter(CTrafficModel *model, QObject *parent = nullptr);
    void SetFaultsOnly(bool on);
    bool FaultsOnly() const { return m_bFaultsOnly; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    CTrafficModel *m_pModel;
    bool m_bFaultsOnly = false;
};
