#include "core/line/CModbusTcpLink.h"

QByteArray CModbusTcpLink::WireFor(const QByteArray &frame) const
{
    return IsOpen() ? CModbusCodec::MbapFromRtu(frame, quint16(m_nTransaction + 1)) : QByteArray();
}

QByteArray CModbusTcpLink::Encode(const QByteArray &frame)
{
    // A fresh identifier for every request, so that a reply to an earlier one can be told
    // apart (Modbus Messaging on TCP/IP Implementation Guide v1.0b, 3.1.3).
    ++m_nTransaction;
    const QByteArray wire = CModbusCodec::MbapFromRtu(frame, m_nTransaction);
    const quint8 unit = frame.isEmpty() ? 0 : quint8(frame.at(0));
    // No unit answers a broadcast (MODBUS over Serial Line V1.02, 2.1); a gateway passes
    // it on as such.
    if (unit == 0)
        m_Stream.ExpectNothing();
    else
        m_Stream.Expect(m_nTransaction, unit);
    return wire;
}

QByteArray CModbusTcpLink::Decode(const QByteArray &wire)
{
    const QByteArray rtu = m_Stream.Take(wire);
    if (!m_Stream.Error().isEmpty())
        Fail(QStringLiteral("the gateway sent %1").arg(m_Stream.Error()));
    return rtu;
}
