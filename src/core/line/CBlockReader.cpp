/*
 * Reads a drive's register values in as few requests as it can. Plan sorts the items by address
 * and groups touching or overlapping items into blocks no longer than a limit. Read sends one
 * request per block and unpacks each item's 16- or 32-bit value from the reply. A block answered
 * with an exception is read again one item at a time, while any other failure ends the read. Each
 * item's result and the progress count go through one shared step.
 */
#include "core/line/CBlockReader.h"
#include <algorithm>
#include <numeric>

QList<REG_BLOCK> CBlockReader::Plan(const QList<REG_ITEM> &items, int maxRegisters)
{
    // Indexes are sorted rather than the items themselves, so blocks name positions in the
    // caller's list; the stable sort keeps items at the same address in input order.
    QList<int> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&items](int a, int b) { return items[a].nAddr < items[b].nAddr; });
    QList<REG_BLOCK> blocks;
    int end = 0;  // one past the last register of the open block
    for (int i : order) {
        const REG_ITEM &item = items[i];
        // A count of 0 still takes one register. An item at 10 with count 2 ends at 12.
        const int itemEnd = item.nAddr + qMax(item.nCount, 1);
        // With maxRegisters 125, an open block at 100 ending at 102 takes an item at 102 with
        // count 2, since 104 - 100 = 4 fits.
        const bool joins = !blocks.isEmpty() && item.nAddr <= end
                           && qMax(end, itemEnd) - blocks.last().nAddr <= maxRegisters;
        if (!joins) {
            blocks.append(REG_BLOCK{item.nAddr, 0, {}});
            // Resetting end to the new start lets the next line set it to this item's end.
            end = item.nAddr;
        }
        end = qMax(end, itemEnd);
        blocks.last().nCount = end - blocks.last().nAddr;
        blocks.last().items.append(i);
    }
    return blocks;
}

bool CBlockReader::Read(int slave, const QList<REG_ITEM> &items, bool single, QVector<qint32> *values,
                        QVector<FAST_RESULT> *results)
{
    // Items the read never reaches keep 0 and a default FAST_RESULT.
    values->fill(0, items.size());
    results->fill(FAST_RESULT(), items.size());
    const QList<REG_BLOCK> blocks = Plan(items, single ? 1 : MAX_READ_REGISTERS);
    const int total = int(items.size());
    int done = 0;
    quint16 regs[MAX_READ_REGISTERS];

    // Reads one block; on success stores its items' values.
    auto readBlock = [&](const REG_BLOCK &b) {
        const FAST_RESULT r = m_master.ReadRegisters(slave, b.nAddr, b.nCount, regs);
        if (r.Ok()) {
            for (int i : b.items) {
                const int at = items[i].nAddr - b.nAddr;
                const quint32 low = regs[at];
                // Low word first: regs[at] 0x0001 and regs[at+1] 0x0002 give 0x00020001.
                const quint32 high = items[i].nCount == 2 ? regs[at + 1] : 0;
                (*values)[i] = qint32((high << 16) | low);
            }
        }
        return r;
    };
    auto settle = [&](const QList<int> &which, const FAST_RESULT &r) {
        for (int i : which)
            (*results)[i] = r;
        done += int(which.size());
        if (onProgress)
            onProgress(done, total);
    };

    bool all = true;
    for (const REG_BLOCK &b : blocks) {
        FAST_RESULT r = readBlock(b);
        if (r.nOutcome == FAST_EXCEPTION && b.items.size() > 1) {
            // Some register of the run is one the drive does not have: each on its own.
            for (int i : b.items) {
                const REG_ITEM &item = items[i];
                const FAST_RESULT one = readBlock(REG_BLOCK{item.nAddr, item.nCount, {i}});
                settle({i}, one);
                if (!one.Ok())
                    all = false;
                // A time-out or rejected reply stops the whole read, but an exception on one item
                // lets the read go on.
                if (one.nOutcome != FAST_OK && one.nOutcome != FAST_EXCEPTION)
                    return false;
            }
            continue;
        }
        settle(b.items, r);
        if (r.Ok())
            continue;
        all = false;
        // An exception on a one-item block marks it failed and moves on to the next block.
        if (r.nOutcome != FAST_EXCEPTION)
            return false;
    }
    return all;
}
