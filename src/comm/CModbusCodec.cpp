#include "comm/CModbusCodec.h"

namespace {

// MODBUS Application Protocol V1.1b3, 4.2: register addresses and values
// travel big-endian, high byte first.
void PutWord(quint8 *at, int word)
{
    at[0] = quint8((word >> 8) & 0xFF);
    at[1] = quint8(word & 0xFF);
}

int GetWord(const quint8 *at)
{
    return at[0] * 256 + at[1];
}

// MODBUS over Serial Line V1.02, 2.5.1.2: the CRC is appended low-order byte first.
int AppendCrc(quint8 *frame, int length)
{
    const quint16 crc = CModbusCodec::CalcCrc16(frame, length);
    frame[length] = quint8(crc & 0xFF);
    frame[length + 1] = quint8(crc >> 8);
    return length + 2;
}

constexpr int READ_REPLY_OVERHEAD = 5;  // slave, function, byte count, two CRC bytes
constexpr int WRITE_REPLY_LEN = 8;

}  // namespace

// MODBUS over Serial Line V1.02, Appendix B "CRC Generation": preset 0xFFFF, reflected
// polynomial 0xA001, no final XOR. Bit by bit, so no table sits in memory.
quint16 CModbusCodec::CalcCrc16(const quint8 *bytes, int length)
{
    quint16 crc = 0xFFFF;
    for (int i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            if (crc & 0x0001)
                crc = quint16((crc >> 1) ^ 0xA001);
            else
                crc = quint16(crc >> 1);
        }
    }
    return crc;
}

// MODBUS Application Protocol V1.1b3, 6.3 (0x03 Read Holding Registers).
// Reads go to one slave only: a broadcast gets no reply to read.
int CModbusCodec::BuildReadFrame(quint8 *frame, int slave, int reg, int count, int *expectLen)
{
    frame[0] = quint8(slave);
    frame[1] = FN_READ_HOLDING;
    PutWord(frame + 2, reg & 0xFFFF);
    frame[4] = 0x00;
    frame[5] = quint8(count & 0xFF);
    if (expectLen)
        *expectLen = 2 * count + READ_REPLY_OVERHEAD;
    return AppendCrc(frame, 6);
}

// MODBUS Application Protocol V1.1b3, 6.6 (0x06 Write Single Register): the
// reply echoes the request. Only the low 16 bits of the value fit the register.
int CModbusCodec::BuildWrite16Frame(quint8 *frame, int slave, int reg, int value, int *expectLen)
{
    frame[0] = quint8(slave);
    frame[1] = FN_WRITE_SINGLE;
    PutWord(frame + 2, reg & 0xFFFF);
    PutWord(frame + 4, value & 0xFFFF);
    if (expectLen)
        *expectLen = WRITE_REPLY_LEN;
    return AppendCrc(frame, 6);
}

// MODBUS Application Protocol V1.1b3, 6.12 (0x10 Write Multiple Registers),
// always two registers. The drive keeps the low word in the named register and the high
// word in the next one.
int CModbusCodec::BuildWrite32Frame(quint8 *frame, int slave, int reg, int value, int *expectLen)
{
    const quint32 v = quint32(value);
    frame[0] = quint8(slave);
    frame[1] = FN_WRITE_MULTIPLE;
    PutWord(frame + 2, reg & 0xFFFF);
    PutWord(frame + 4, 2);
    frame[6] = 4;
    PutWord(frame + 7, int(v & 0xFFFF));
    PutWord(frame + 9, int(v >> 16));
    if (expectLen)
        *expectLen = WRITE_REPLY_LEN;
    return AppendCrc(frame, 11);
}

int CModbusCodec::DecodeReadReply(const quint8 *frame, int frameLen, int *dest, int capacity)
{
    if (!dest || capacity <= 0 || frameLen < READ_REPLY_OVERHEAD)
        return 0;
    // Trust the byte count only as far as the bytes actually received.
    const int n = qMin(int(frame[2]), frameLen - READ_REPLY_OVERHEAD);
    const quint8 *data = frame + 3;
    if (n == 4) {
        const quint32 low = quint32(GetWord(data));
        const quint32 high = quint32(GetWord(data + 2));
        dest[0] = qint32((high << 16) | low);
        return 1;
    }
    const int values = qMin(n / 2, capacity);
    for (int k = 0; k < values; ++k)
        dest[k] = GetWord(data + 2 * k);
    return values;
}

quint8 CModbusCodec::FunctionOf(int kind)
{
    switch (kind) {
    case REQ_WRITE16:
        return FN_WRITE_SINGLE;
    case REQ_WRITE32:
        return FN_WRITE_MULTIPLE;
    case REQ_READ16:
    case REQ_READ32:
        return FN_READ_HOLDING;
    default:
        return 0;
    }
}

// MODBUS Application Protocol V1.1b3, 7: an exception reply carries the
// request's function with bit 7 set.
bool CModbusCodec::IsException(const quint8 *frame, int len)
{
    return len >= 2 && (frame[1] & FN_EXCEPTION_BIT);
}

bool CModbusCodec::IsReplyTo(const quint8 *frame, int len, const COMM_REQUEST &req)
{
    const quint8 fn = FunctionOf(req.byKind);
    if (fn == 0 || len < 4)
        return false;
    const bool isRead = fn == FN_READ_HOLDING;
    const int expected = isRead ? 2 * req.nCount + READ_REPLY_OVERHEAD : WRITE_REPLY_LEN;
    if (len != expected)
        return false;
    const quint16 crc = CalcCrc16(frame, len - 2);
    if (frame[len - 2] != quint8(crc & 0xFF) || frame[len - 1] != quint8(crc >> 8))
        return false;
    if (frame[0] != req.bySlave || frame[1] != fn)
        return false;
    if (isRead)
        return int(frame[2]) == 2 * req.nCount;
    // A write's reply names what was written: MODBUS Application Protocol V1.1b3, 6.6
    // (0x06 echoes address and value) and 6.12 (0x10 repeats address and quantity). An
    // echo of another write, such as a late one, confirms nothing.
    const int echoed = fn == FN_WRITE_SINGLE ? (req.nValue & 0xFFFF) : 2;
    return GetWord(frame + 2) == (req.nAddr & 0xFFFF) && GetWord(frame + 4) == echoed;
}
