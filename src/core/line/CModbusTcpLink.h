#pragma once
#include "core/line/CMbapStream.h"
#include "core/line/CTcpLink.h"

// Modbus TCP to a gateway (modbus-tcp://HOST[:PORT]) behind the RTU frames the masters
// speak: each request frame goes out as an MBAP frame with a transaction identifier of its
// own and the slave address as unit identifier, and only the reply with the same
// transaction and unit comes back, as the RTU frame of that reply (CMbapStream). Others
// are dropped and reported (TakeDropped). A stream that falls out of step closes the
// connection: where the next frame starts is not known any more.
class CModbusTcpLink : public CTcpLink
{
public:
    QByteArray WireFor(const QByteArray &frame) const override;
    bool TellsRepliesApart() const override { return true; }
    QByteArray TakeWireReceived() override { return m_Stream.TakeWire(); }
    QList<LINK_DROP> TakeDropped() override { return m_Stream.TakeDropped(); }
    // The transaction identifier of the last request.
    quint16 Transaction() const { return m_nTransaction; }

protected:
    QByteArray Encode(const QByteArray &frame) override;
    QByteArray Decode(const QByteArray &wire) override;
    void ResetStream() override { m_Stream.Reset(); }
    bool HasDropped() const override { return m_Stream.HasDropped(); }

private:
    CMbapStream m_Stream;
    quint16 m_nTransaction = 0;
};
