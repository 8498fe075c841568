/*
 * Builds Modbus RTU frames and engine requests for the engine's tests. WithCrc appends the CRC
 * with its low byte first. ReplyFor shapes a drive's regular answer from the request frame itself.
 * Req fills a COMM_REQUEST whose register count follows from its kind.
 */
#pragma once
// Frames and requests for the engine's tests and benchmark.
#include "core/line/CModbusCodec.h"
#include "core/line/CommTypes.h"
#include <QByteArray>
#include <QString>

inline QByteArray WithCrc(const QByteArray &body)
{
    const quint16 crc = CModbusCodec::CalcCrc16(reinterpret_cast<const quint8 *>(body.constData()),
                                                int(body.size()));
    return body + char(crc & 0xFF) + char(crc >> 8);
}

inline QByteArray Hex(const QString &hex)
{
    return QByteArray::fromHex(hex.toLatin1());
}

inline int FrameAddr(const QByteArray &frame)
{
    // The register address sits in bytes 2 and 3, high byte first; for a frame starting 01 03 00
    // 14 this gives 0 * 256 + 0x14 = 20.
    return quint8(frame.at(2)) * 256 + quint8(frame.at(3));
}

// The regular answer of a drive to a request frame; a read answers with value.
inline QByteArray ReplyFor(const QByteArray &frame, int value)
{
    const quint8 fn = quint8(frame.at(1));
    if (fn != FN_READ_HOLDING)
        return WithCrc(frame.left(6));  // 0x06 echoes, 0x10 repeats address and quantity
    // Only byte 5, the low byte of the quantity, is taken as the count of registers to answer.
    const int count = quint8(frame.at(5));
    QByteArray body = frame.left(2);
    body += char(2 * count);
    const quint32 v = quint32(value);
    // Two registers carry the value low word first; for 0x12345678 the data bytes are 56 78 12 34.
    // Any other count repeats the low 16 bits in every register.
    if (count == 2) {
        body += char((v >> 8) & 0xFF);
        body += char(v & 0xFF);
        body += char((v >> 24) & 0xFF);
        body += char((v >> 16) & 0xFF);
    } else {
        for (int i = 0; i < count; ++i) {
            body += char((v >> 8) & 0xFF);
            body += char(v & 0xFF);
        }
    }
    return WithCrc(body);
}

inline COMM_REQUEST Req(quint8 kind, quint8 prio, quint8 slave, int addr, int *dest = nullptr, int value = 0)
{
    COMM_REQUEST r;
    r.byKind = kind;
    r.byPriority = prio;
    r.bySlave = slave;
    r.nAddr = addr;
    r.nValue = value;
    // The 32-bit kinds span two registers; every other kind spans one.
    r.nCount = (kind == REQ_READ32 || kind == REQ_WRITE32) ? 2 : 1;
    r.pDest = dest;
    return r;
}
