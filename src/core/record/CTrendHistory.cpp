/*
 * Keeps trend samples in a deque of fixed-size blocks, addressed as m_nFirst plus an index. Append
 * grows the history at the new end. DropOldest advances m_nFirst and keeps an emptied front block
 * as the spare. LowerBound binary-searches the time-ordered samples, and every change bumps the
 * revision.
 */
#include "core/record/CTrendHistory.h"

CTrendHistory::CTrendHistory(int capacity, qint64 spanMs)
    : m_nCapacity(qMax(1, capacity)), m_nSpanMs(spanMs)
{
}

void CTrendHistory::Append(const TREND_SAMPLE &sample)
{
    const int end = m_nFirst + m_nSize;
    // A new block is needed only when the slot after the newest lies past the last block, and the
    // spare is reused before any allocation.
    if (end == int(m_Blocks.size()) * BLOCK_SAMPLES) {
        if (m_pSpare)
            m_Blocks.push_back(std::move(m_pSpare));
        else
            m_Blocks.push_back(std::unique_ptr<TREND_SAMPLE[]>(new TREND_SAMPLE[BLOCK_SAMPLES]));
    }
    TREND_SAMPLE &added = Slot(m_nSize);
    added = sample;
    // Clamping keeps nTimeMs non-decreasing, which LowerBound's binary search relies on.
    if (m_nSize > 0 && added.nTimeMs < At(m_nSize - 1).nTimeMs)
        added.nTimeMs = At(m_nSize - 1).nTimeMs;
    ++m_nSize;
    while (m_nSize > m_nCapacity)
        DropOldest();
    const qint64 oldestKept = added.nTimeMs - m_nSpanMs;
    while (m_nSize > 1 && At(0).nTimeMs < oldestKept)
        DropOldest();
    ++m_nRevision;
}

void CTrendHistory::DropOldest()
{
    ++m_nFirst;
    --m_nSize;
    if (m_nFirst == BLOCK_SAMPLES) {
        m_pSpare = std::move(m_Blocks.front());
        m_Blocks.pop_front();
        m_nFirst = 0;
    }
}

void CTrendHistory::Clear()
{
    m_Blocks.clear();
    m_pSpare.reset();
    m_nFirst = 0;
    m_nSize = 0;
    ++m_nRevision;
}

int CTrendHistory::LowerBound(qint64 timeMs) const
{
    int lo = 0;
    int hi = m_nSize;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (At(mid).nTimeMs < timeMs)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

qint64 CTrendHistory::MemoryBytes() const
{
    const qint64 blocks = qint64(m_Blocks.size()) + (m_pSpare ? 1 : 0);
    return blocks * BLOCK_SAMPLES * qint64(sizeof(TREND_SAMPLE));
}
