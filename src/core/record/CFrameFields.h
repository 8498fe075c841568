#pragma once
#include "core/line/CTrafficLog.h"
#include <QByteArray>
#include <QString>
#include <QVector>

class CFrameMeaning;

// One field of a frame: where its bytes are and what they say.
struct FRAME_FIELD {
    int nOffset = 0;
    int nLength = 0;
    QString strName;      // "Starting address"
    QString strValue;     // "266 (0x010A) P1.10 Gain switching delay"
    bool bWrong = false;  // a CRC that does not match, a field cut short, bytes the layout has no room for
};

// The bytes of a frame named one field at a time, in the series' terms: the address, the
// function, each field of the request or reply with the parameters its registers hold, and
// the CRC with whether it is right. The protocol data unit (function code and data) is
// read apart from the bytes that carry it on the line, so another carrier (a Modbus TCP
// header in place of the address and CRC) uses the same reading.
class CFrameFields
{
public:
    explicit CFrameFields(const CFrameMeaning &meaning) : m_meaning(meaning) {}

    // The fields of an entry of the traffic log: a frame sent or received; for a time-out
    // those of the request that got no answer; for a port event its line settings.
    QVector<FRAME_FIELD> Fields(const TRAFFIC_FRAME &f) const;

    // A Modbus RTU frame: address, PDU, CRC (MODBUS over Serial Line V1.02, 2.5.1). A reply
    // is read against the request it answers, which may be empty.
    QVector<FRAME_FIELD> RtuFields(const QByteArray &frame, bool reply, const QByteArray &request) const;

    // A Modbus TCP frame: transaction, protocol, length, unit (the MBAP header), then the PDU.
    QVector<FRAME_FIELD> MbapFields(const QByteArray &frame, bool reply, const QByteArray &request) const;

    // The PDU in frame from offset up to end: the function code and its data (MODBUS
    // Application Protocol V1.1b3, 6.3, 6.6, 6.12 and 7). requestPdu: the PDU of the
    // request a reply answers, or empty.
    void PduFields(const QByteArray &frame, int offset, int end, bool reply, const QByteArray &requestPdu,
                   QVector<FRAME_FIELD> *fields) const;

    // "03 read holding registers"
    static QString FunctionText(int fn);

private:
    // The registers of a read reply or a write request, item by item, from addr.
    void ValueFields(const QByteArray &frame, int offset, int end, int addr, QVector<FRAME_FIELD> *fields) const;
    QString AddressText(int addr) const;

    const CFrameMeaning &m_meaning;
};
