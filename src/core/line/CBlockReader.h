#pragma once
#include "core/line/CFastMaster.h"
#include "core/line/CModbusCodec.h"
#include <QList>
#include <QVector>
#include <functional>

// One value to read: a 16-bit register, or a 32-bit value in two registers, low word
// first, as the series keeps it.
struct REG_ITEM {
    int nAddr = 0;
    int nCount = 1;  // 1 or 2
};

// One read request: a run of registers and the items it holds (indexes into the list
// the plan was made for).
struct REG_BLOCK {
    int nAddr = 0;
    int nCount = 0;
    QList<int> items;
};

// Reads many values with as few requests as the drive allows: contiguous runs of the
// registers the items hold, at most 125 a request, never across a register no item holds
// (a drive answers such a block with an exception), never splitting a 32-bit value.
class CBlockReader
{
public:
    explicit CBlockReader(CFastMaster &master) : m_master(master) {}

    static QList<REG_BLOCK> Plan(const QList<REG_ITEM> &items, int maxRegisters = MAX_READ_REGISTERS);

    // Reads every item from slave, block by block, or one request an item when single is
    // set. A block answered with an exception is read again one item at a time. A
    // time-out or rejected reply (after the master's retries) ends the read: the items
    // left are FAST_SKIPPED. values and results get one entry per item; returns true
    // when every item was read.
    bool Read(int slave, const QList<REG_ITEM> &items, bool single, QVector<qint32> *values,
              QVector<FAST_RESULT> *results);

    // Items done so far (read or failed) of the total, after every request.
    std::function<void(int done, int total)> onProgress;

private:
    CFastMaster &m_master;
};
