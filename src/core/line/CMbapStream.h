#pragma once
#include "core/line/CModbusCodec.h"
#include "core/line/CommTypes.h"
#include <QByteArray>
#include <QList>
#include <QString>

// The receiving side of a Modbus TCP connection, as the masters need it: the frames that
// come over the stream are cut at their MBAP length, and only the reply to the request in
// flight is passed on, turned into the RTU frame the masters check (the unit identifier as
// slave address, the PDU, a CRC). A frame with another transaction identifier or unit (a
// late reply to a request given up, a gateway's mix-up) or another protocol is dropped and
// kept for the traffic monitor. The reply is passed on as its bytes arrive, the CRC at its
// end, so a frame cut short reads as one to the masters.
//
// A length no Modbus TCP frame has leaves the stream out of step: nothing more is taken
// and Error says why (the connection must be made afresh).
class CMbapStream
{
public:
    // The request now in flight, whose reply carries this transaction and unit. A frame
    // being passed on stops being passed: the rest of it is late.
    void Expect(quint16 transaction, quint8 unit);
    // No reply is awaited any more (the port closed, a broadcast went out).
    void ExpectNothing();
    // Starts afresh, for a new connection.
    void Reset();

    // Bytes from the socket; returns the RTU bytes of the awaited reply among them.
    QByteArray Take(const QByteArray &bytes);
    // The wire bytes of the awaited reply taken since the last call.
    QByteArray TakeWire();
    QList<LINK_DROP> TakeDropped();
    bool HasDropped() const { return !m_Dropped.isEmpty(); }
    // Why the stream is out of step; empty while it is not.
    const QString &Error() const { return m_strError; }

private:
    void EndFrame();

    bool m_bAwaiting = false;
    quint16 m_nTransaction = 0;
    quint8 m_byUnit = 0;

    QByteArray m_Header;   // of the frame being read, until it is whole
    MBAP_HEADER m_Frame;   // its header, once whole
    int m_nLeft = 0;       // PDU bytes of the frame still to come; 0 between frames
    bool m_bPassing = false;  // the frame is the awaited reply and goes on to the master
    QByteArray m_Rtu;      // what was passed on of it: unit and PDU, for the CRC
    QByteArray m_Wire;     // the frame as it came
    int m_nWireShown = 0;  // bytes of it handed out by TakeWire
    QByteArray m_PassedWire;
    QList<LINK_DROP> m_Dropped;
    QString m_strError;
};
