/*
 * Keeps the traffic log as a fixed-size ring in which each frame sits in the slot of its running
 * number modulo the capacity, with m_nFirst and m_nNext bounding the frames held. One mutex guards
 * the ring, the counters and the origin, while the recording flag is an atomic that Add checks
 * before it takes the lock.
 */
#include "core/line/CTrafficLog.h"
#include "core/base/VqClock.h"
#include <QDateTime>

void TRAFFIC_COUNTERS::Count(const TRAFFIC_FRAME &frame)
{
    // Only sent frames, time-outs, reconnections and received frames are counted; received frames
    // with TV_NONE count nowhere.
    switch (frame.byKind) {
    case TK_SENT:
        ++nRequests;
        return;
    case TK_TIMEOUT:
        if (frame.byVerdict == TV_SILENCE)
            ++nSilences;
        else
            ++nTimeouts;
        return;
    case TK_RECONNECTED:
        ++nReconnects;
        return;
    case TK_RECEIVED:
        break;
    default:
        return;
    }
    switch (frame.byVerdict) {
    case TV_NONE: return;
    case TV_REPLY: ++nReplies; break;
    case TV_EXCEPTION: ++nExceptions; break;
    case TV_BAD_CRC: ++nCrcErrors; break;
    // Every other fault falls here, including other slave, late, unexpected and other transaction.
    default: ++nRejected; break;
    }
    if ((frame.byVerdict == TV_REPLY || frame.byVerdict == TV_EXCEPTION) && frame.nLatencyNs >= 0) {
        ++nLatencyCount;
        nLatencySumNs += frame.nLatencyNs;
        nLatencyMaxNs = qMax(nLatencyMaxNs, frame.nLatencyNs);
    }
}

double TRAFFIC_COUNTERS::MeanLatencyMs() const
{
    // Three replies taking 45,000,000 ns in total give a mean of 15.0 ms; with no replies the mean
    // is 0.
    return nLatencyCount > 0 ? double(nLatencySumNs) / double(nLatencyCount) / 1e6 : 0.0;
}

double TRAFFIC_COUNTERS::MaxLatencyMs() const
{
    return double(nLatencyMaxNs) / 1e6;
}

// The capacity is at least 1, so the modulo never divides by zero.
CTrafficLog::CTrafficLog(int capacity) : m_nCapacity(qMax(capacity, 1)) {}

void CTrafficLog::SetRecording(bool on)
{
    if (on) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The ring and the origin are made only once; switching recording off and on again keeps
        // both.
        if (m_Ring.empty()) {
            m_Ring.resize(size_t(m_nCapacity));
            m_Origin.nClockNs = VqNowNs();
            m_Origin.nWallMs = QDateTime::currentMSecsSinceEpoch();
        }
    }
    m_bRecording.store(on);
}

void CTrafficLog::Add(TRAFFIC_FRAME frame)
{
    if (!IsRecording())
        return;
    if (frame.nClockNs == 0)
        frame.nClockNs = VqNowNs();
    std::lock_guard<std::mutex> lock(m_mutex);
    frame.nSeq = m_nNext++;
    m_Counters.Count(frame);
    // With capacity 3, adding number 3 moves m_nFirst to 1, and slot 3 % 3 = 0 overwrites frame 0.
    if (m_nNext - m_nFirst > quint64(m_nCapacity))
        ++m_nFirst;
    m_Ring[size_t(frame.nSeq % quint64(m_nCapacity))] = std::move(frame);
}

QVector<TRAFFIC_FRAME> CTrafficLog::Since(quint64 seq, quint64 *next) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QVector<TRAFFIC_FRAME> out;
    // An older number is clamped to the oldest frame held, so asking for 0 when m_nFirst is 5
    // starts at 5.
    const quint64 from = qMax(seq, m_nFirst);
    if (from < m_nNext) {
        out.reserve(int(m_nNext - from));
        for (quint64 s = from; s < m_nNext; ++s)
            out.append(m_Ring[size_t(s % quint64(m_nCapacity))]);
    }
    if (next)
        *next = m_nNext;
    return out;
}

TRAFFIC_ORIGIN CTrafficLog::Origin() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Origin;
}

TRAFFIC_COUNTERS CTrafficLog::Counters() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Counters;
}

void CTrafficLog::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Emptying the slots frees their bytes, while the numbers go on, so a reader's next number
    // stays valid.
    for (quint64 s = m_nFirst; s < m_nNext; ++s)
        m_Ring[size_t(s % quint64(m_nCapacity))] = TRAFFIC_FRAME();
    m_nFirst = m_nNext;
    m_Counters = TRAFFIC_COUNTERS();
}

quint64 CTrafficLog::NextSeq() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nNext;
}

int CTrafficLog::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_nNext - m_nFirst);
}
