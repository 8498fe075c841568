/*
 * Derives the time of one character and the quiet gap between frames from the line settings.
 */
#include "comm/CLineTiming.h"
#include <cmath>

CLineTiming::CLineTiming(const SerialLineSettings &s)
{
    const double stop = s.nStopTenths / 10.0;
    m_dBits = 1 + s.nDataBits + (s.cParity == 'N' ? 0 : 1) + stop;
    const int baud = qMax(s.nBaud, 1);
    m_nCharNs = qint64(std::llround(m_dBits * 1e9 / baud));
    // Above 19200 baud the gap is fixed at 1.75 ms. At 9600 baud, 8N1 (10 bits), it is 3.5 × 10 ×
    // 1e9 / 9600 ≈ 3,645,833 ns.
    m_nQuietNs = baud > 19200 ? 1750000 : qint64(std::llround(3.5 * m_dBits * 1e9 / baud));
}
