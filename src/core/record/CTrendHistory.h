#pragma once
#include "core/record/TrendTypes.h"
#include <deque>
#include <memory>

// The samples of the trend, oldest first, in bounded memory: beyond its capacity, or
// older than its span before the newest, the oldest samples are dropped. Samples sit in
// blocks of fixed size, so appending never moves what is kept and can run inside the
// 20 ms tick; a block that empties at the old end is used again at the new end.
class CTrendHistory
{
public:
    static constexpr int BLOCK_SAMPLES = 4096;

    explicit CTrendHistory(int capacity = HISTORY_SAMPLES, qint64 spanMs = HISTORY_SPAN_MS);

    // A sample stamped before the newest is taken as of the newest's time, so the
    // samples stay in time order.
    void Append(const TREND_SAMPLE &sample);
    void Clear();

    int Size() const { return m_nSize; }
    bool IsEmpty() const { return m_nSize == 0; }
    const TREND_SAMPLE &At(int index) const
    {
        const int k = m_nFirst + index;
        return m_Blocks[size_t(k / BLOCK_SAMPLES)][k % BLOCK_SAMPLES];
    }
    const TREND_SAMPLE &Newest() const { return At(m_nSize - 1); }
    // Index of the first sample at or after timeMs; Size() when there is none.
    int LowerBound(qint64 timeMs) const;
    // Index of the last sample at or before timeMs; -1 when there is none.
    int AtOrBefore(qint64 timeMs) const { return LowerBound(timeMs + 1) - 1; }

    // Grows with every change, so a view can tell whether to redraw.
    quint64 Revision() const { return m_nRevision; }
    int Capacity() const { return m_nCapacity; }
    // The bytes its sample blocks take.
    qint64 MemoryBytes() const;

private:
    TREND_SAMPLE &Slot(int index)
    {
        const int k = m_nFirst + index;
        return m_Blocks[size_t(k / BLOCK_SAMPLES)][k % BLOCK_SAMPLES];
    }
    void DropOldest();

    std::deque<std::unique_ptr<TREND_SAMPLE[]>> m_Blocks;
    std::unique_ptr<TREND_SAMPLE[]> m_pSpare;  // an emptied block, kept for the next
    int m_nFirst = 0;  // place of the oldest sample in the first block
    int m_nSize = 0;
    int m_nCapacity;
    qint64 m_nSpanMs;
    quint64 m_nRevision = 0;
};
