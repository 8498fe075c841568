#include "core/line/CLineTiming.h"
#include <cmath>

CLineTiming::CLineTiming(const SerialLineSettings &s)
{
    // Bits a character takes: start, data, parity, stop (8N1: 10, 8E1: 11).
    const double bits = 1 + s.nDataBits + (s.cParity == 'N' ? 0 : 1) + s.nStopTenths / 10.0;
    const int baud = qMax(s.nBaud, 1);
    m_nCharNs = qint64(std::llround(bits * 1e9 / baud));
    m_nQuietNs = baud > 19200 ? 1750000 : qint64(std::llround(3.5 * bits * 1e9 / baud));
}
