/*
 * Fakes a serial link for tests. Write records each frame and queues the chunks m_Responder
 * returns in m_Later, WaitForBytes moves those chunks one at a time into m_Pending, and ReadAll
 * empties m_Pending. Deliver and Stash fill m_Pending directly, and RegisterReply builds a Modbus
 * RTU answer with its CRC for a responder to return.
 */
#include "FakeSerialLink.h"
#include "core/line/CModbusCodec.h"
#include <QThread>

bool FakeSerialLink::Open(int comPort, QString *error)
{
    ++m_nOpenCalls;
    if (m_bFailOpen) {
        if (error)
            *error = QStringLiteral("no such port");
        return false;
    }
    m_nOpenedPort = comPort;
    m_bOpen = true;
    return true;
}

QByteArray FakeSerialLink::ReadAll()
{
    QByteArray out;
    // Swapping leaves m_Pending empty, so each received byte is read only once.
    out.swap(m_Pending);
    return out;
}

void FakeSerialLink::Deliver(const QByteArray &bytes)
{
    m_Pending += bytes;
    if (onBytesArrived)
        onBytesArrived();
}

void FakeSerialLink::Write(const QByteArray &frame)
{
    m_Written.append(frame);
    if (m_Responder)
        m_Later += m_Responder(frame);
}

bool FakeSerialLink::WaitForBytes(int msecs)
{
    // A responder chunk is moved only into an empty buffer, so bytes already stashed or delivered
    // are read before it.
    if (m_Pending.isEmpty() && !m_Later.isEmpty())
        m_Pending += m_Later.takeFirst();
    if (!m_Pending.isEmpty())
        return true;
    // A negative msecs sleeps zero.
    QThread::msleep(ulong(qMax(msecs, 0)));
    return false;
}

QByteArray FakeSerialLink::RegisterReply(const QByteArray &request, const QMap<int, quint16> &regs)
{
    const auto *q = reinterpret_cast<const quint8 *>(request.constData());
    QByteArray r;
    r.append(char(q[0])).append(char(q[1]));
    if (q[1] == FN_READ_HOLDING) {
        // The register address is big-endian in bytes 2 and 3, e.g. 0x01 0x00 gives 256; the count
        // is taken from byte 5.
        const int addr = q[2] * 256 + q[3];
        const int count = q[5];
        r.append(char(2 * count));
        for (int i = 0; i < count; ++i) {
            const quint16 v = regs.value(addr + i);
            r.append(char(v >> 8)).append(char(v & 0xFF));
        }
    } else {
        // For any other function code, bytes 2 to 5 of the request (address and value) are echoed.
        r.append(request.mid(2, 4));
    }
    const quint16 crc = CModbusCodec::CalcCrc16(reinterpret_cast<const quint8 *>(r.constData()), int(r.size()));
    // The CRC goes low byte first, as Modbus RTU sends it.
    r.append(char(crc & 0xFF)).append(char(crc >> 8));
    return r;
}
