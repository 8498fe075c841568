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
    enum Column { COL_CLOCK, COL_TIME, COL_PORT, COL_DIRECTION, COL_BYTES, COL_MEANING, COL_RESULT, COL_COUNT };

    CTrafficModel(const CFrameMeaning &meaning, int capacity, QObject *parent = nullptr);

    // Adds frames at the end; the oldest go beyond the capacity.
    void Append(const QVector<TRAFFIC_FRAME> &frames);
    void Clear();
    // Where the log's times start: the times of day and since the recording began.
    void SetOrigin(const TRAFFIC_ORIGIN &origin) { m_Origin = origin; }
    const TRAFFIC_ORIGIN &Origin() const { return m_Origin; }
    const TRAFFIC_FRAME &Frame(int row) const { return m_Frames[size_t(row)]; }
    QString Text(int row, int column) const;
    static QString Title(int column);

    // The servo ID a frame is about (a time-out: its request's), -1 for a port event.
    static int SlaveOf(const TRAFFIC_FRAME &f);
    // The function a frame is about, without the exception bit; -1 for a port event.
    static int FunctionOf(const TRAFFIC_FRAME &f);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const CFrameMeaning &m_meaning;
    int m_nCapacity;
    std::deque<TRAFFIC_FRAME> m_Frames;
    TRAFFIC_ORIGIN m_Origin;
};

// The rows the list shows when the user narrows it: the frames the line got wrong
// ("Errors only": every verdict past a regular reply but a scan's silence), of one servo
// ID, of one function (or the exceptions), and holding a text in their bytes, meaning or
// result (any case). Port events pass the ID and function filters, so the list still
// shows where the port opened and closed.
class CTrafficFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    static constexpr int ANY = -1;
    static constexpr int EXCEPTIONS = 0x80;  // as a function: the exception replies

    explicit CTrafficFilter(CTrafficModel *model, QObject *parent = nullptr);
    void SetFaultsOnly(bool on);
    void SetId(int id);
    void SetFunction(int function);
    void SetText(const QString &text);
    bool FaultsOnly() const { return m_bFaultsOnly; }
    int Id() const { return m_nId; }
    int Function() const { return m_nFunction; }
    QString Text() const { return m_strText; }
    // Anything is filtered out at all.
    bool IsActive() const { return m_bFaultsOnly || m_nId != ANY || m_nFunction != ANY || !m_strText.isEmpty(); }
    bool Accepts(const TRAFFIC_FRAME &f, int sourceRow) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    CTrafficModel *m_pModel;
    bool m_bFaultsOnly = false;
    int m_nId = ANY;
    int m_nFunction = ANY;
    QString m_strText;
};
