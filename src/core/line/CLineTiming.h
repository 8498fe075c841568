#pragma once
#include "core/line/CSerialLink.h"
#include <QtGlobal>

// How long frames take on an RS-485 line at given settings, in nanoseconds.
class CLineTiming
{
public:
    explicit CLineTiming(const SerialLineSettings &settings = SerialLineSettings());

    qint64 CharNs() const { return m_nCharNs; }
    qint64 FrameNs(int bytes) const { return m_nCharNs * bytes; }
    // The silence that ends a frame: 3.5 characters, a fixed 1.75 ms above 19200 baud
    // (Modbus over Serial Line v1.02, 2.5.1.1).
    qint64 QuietNs() const { return m_nQuietNs; }

private:
    qint64 m_nCharNs = 0;
    qint64 m_nQuietNs = 0;
};
