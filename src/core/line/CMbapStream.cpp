/*
 * Cuts the socket byte stream into Modbus TCP frames by the length in each header and rebuilds the
 * awaited reply as RTU bytes: the unit, the PDU as it arrives, then a CRC once the frame is whole.
 * Expect and ExpectNothing set which reply is awaited; Take feeds bytes, and EndFrame closes each
 * frame as passed or dropped. TakeWire and TakeDropped drain what has piled up for the monitor.
 * Partial headers and frames carry over between Take calls.
 */
#include "core/line/CMbapStream.h"

void CMbapStream::Expect(quint16 transaction, quint8 unit)
{
    m_bAwaiting = true;
    m_nTransaction = transaction;
    m_byUnit = unit;
    // m_nLeft is kept, so the frame under way is still read to its end and the stream stays in
    // step; it is just no longer passed.
    m_bPassing = false;
}

void CMbapStream::ExpectNothing()
{
    m_bAwaiting = false;
    m_bPassing = false;
}

void CMbapStream::Reset()
{
    *this = CMbapStream();
}

QByteArray CMbapStream::Take(const QByteArray &bytes)
{
    QByteArray out;
    int i = 0;
    const int n = int(bytes.size());
    // Once an error is set, no more bytes are taken and Take returns nothing.
    while (i < n && m_strError.isEmpty()) {
        if (m_nLeft == 0) {
            // The header of the next frame.
            const int want = MBAP_HEADER_LEN - int(m_Header.size());
            // A header split across socket reads waits in m_Header for the next call.
            const int take = qMin(want, n - i);
            m_Header += bytes.mid(i, take);
            i += take;
            if (m_Header.size() < MBAP_HEADER_LEN)
                break;
            m_Frame = CModbusCodec::ReadMbapHeader(reinterpret_cast<const quint8 *>(m_Header.constData()));
            m_Wire = m_Header;
            m_nWireShown = 0;
            m_Header.clear();
            if (!CModbusCodec::MbapLengthValid(m_Frame.nLength)) {
                // Where the next frame starts cannot be known any more.
                m_strError = QStringLiteral("a frame with the length %1, which no Modbus TCP frame has").arg(m_Frame.nLength);
                LINK_DROP d{m_Wire, m_strError};
                m_Dropped.append(d);
                break;
            }
            // The length field counts the unit identifier, which was already read with the header.
            m_nLeft = m_Frame.nLength - 1;
            // Modbus Messaging on TCP/IP Implementation Guide v1.0b, 4.4.1: the reply must
            // carry the transaction and unit of the request.
            m_bPassing = m_bAwaiting && m_Frame.nProtocol == 0 && m_Frame.nTransaction == m_nTransaction
                         && m_Frame.byUnit == m_byUnit;
            if (m_bPassing) {
                // The RTU frame begins with the unit in the place of the slave address.
                m_Rtu = QByteArray(1, char(m_Frame.byUnit));
                out += m_Rtu;
            }
            continue;
        }
        const int take = qMin(m_nLeft, n - i);
        const QByteArray part = bytes.mid(i, take);
        i += take;
        m_nLeft -= take;
        m_Wire += part;
        if (m_bPassing) {
            m_Rtu += part;
            out += part;
        }
        if (m_nLeft == 0) {
            if (m_bPassing) {
                const QByteArray whole = CModbusCodec::RtuFromPdu(m_Frame.byUnit,
                                                                  reinterpret_cast<const quint8 *>(m_Rtu.constData()) + 1,
                                                                  int(m_Rtu.size()) - 1);
                // Only the last two bytes, the CRC, are added: the unit and PDU went out already.
                out += whole.right(2);
            }
            EndFrame();
        }
    }
    return out;
}

void CMbapStream::EndFrame()
{
    if (m_bPassing) {
        // Only the bytes TakeWire has not yet handed out, so each wire byte is reported once.
        m_PassedWire += m_Wire.mid(m_nWireShown);
        // One reply to one request: a second frame of the same transaction is not passed.
        m_bAwaiting = false;
    } else {
        QString why;
        if (m_Frame.nProtocol != 0)
            why = QStringLiteral("protocol identifier %1 is not Modbus").arg(m_Frame.nProtocol);
        else if (!m_bAwaiting)
            why = QStringLiteral("transaction %1 while no reply was awaited").arg(m_Frame.nTransaction);
        else if (m_Frame.nTransaction != m_nTransaction)
            why = QStringLiteral("transaction %1, not %2: a late reply or another's").arg(m_Frame.nTransaction).arg(m_nTransaction);
        else
            why = QStringLiteral("unit %1, not %2").arg(m_Frame.byUnit).arg(m_byUnit);
        m_Dropped.append(LINK_DROP{m_Wire, why});
    }
    m_bPassing = false;
    m_Wire.clear();
    m_nWireShown = 0;
    m_Rtu.clear();
}

QByteArray CMbapStream::TakeWire()
{
    // A reply being passed shows its wire bytes so far, each byte once.
    QByteArray out = m_PassedWire;
    m_PassedWire.clear();
    // A reply still arriving shows its bytes so far; m_nWireShown then marks them as shown.
    if (m_bPassing && m_nLeft > 0) {
        out += m_Wire.mid(m_nWireShown);
        m_nWireShown = int(m_Wire.size());
    }
    return out;
}

QList<LINK_DROP> CMbapStream::TakeDropped()
{
    QList<LINK_DROP> out;
    // The swap also empties m_Dropped.
    out.swap(m_Dropped);
    return out;
}
