#include "core/line/CModbusCodec.h"
#include <algorithm>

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

// A frame of at least four bytes whose last two are the CRC of the rest.
bool CrcGood(const quint8 *frame, int len)
{
    if (len < 4)
        return false;
    const quint16 crc = CModbusCodec::CalcCrc16(frame, len - 2);
    return frame[len - 2] == quint8(crc & 0xFF) && frame[len - 1] == quint8(crc >> 8);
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
    if (!CrcGood(frame, len))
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

int CModbusCodec::ReplyLength(const quint8 *request, int requestLen)
{
    if (requestLen < 6)
        return 0;
    switch (request[1]) {
    case FN_READ_HOLDING:
        return 2 * GetWord(request + 4) + READ_REPLY_OVERHEAD;
    case FN_WRITE_SINGLE:
    case FN_WRITE_MULTIPLE:
        return WRITE_REPLY_LEN;
    default:
        return 0;
    }
}

// MODBUS Application Protocol V1.1b3, 7: the standard exception reply is the function
// with bit 7 set and one exception code. The series pads it to 8 bytes.
int CModbusCodec::ExceptionLength(const quint8 *reply, int len)
{
    if (len < STD_EXCEPTION_LEN || !IsException(reply, len))
        return 0;
    if (CrcGood(reply, STD_EXCEPTION_LEN))
        return STD_EXCEPTION_LEN;
    if (len >= WRITE_REPLY_LEN && CrcGood(reply, WRITE_REPLY_LEN))
        return WRITE_REPLY_LEN;
    return 0;
}

int CModbusCodec::ReplyFrameLength(const quint8 *reply, int len, int expected)
{
    if (IsException(reply, len)) {
        const int frameLen = ExceptionLength(reply, len);
        // Neither form has a good CRC by the length of the longer one: it is damaged.
        if (frameLen == 0 && len >= WRITE_REPLY_LEN)
            return qMin(len, qMax(expected, WRITE_REPLY_LEN));
        return frameLen;
    }
    return expected > 0 && len >= expected ? expected : 0;
}

ReplyCheck CModbusCodec::CheckReply(const quint8 *reply, int len, const quint8 *request, int requestLen)
{
    const int expected = ReplyLength(request, requestLen);
    if (expected == 0 || len < STD_EXCEPTION_LEN)
        return REPLY_BAD_LENGTH;
    if (!CrcGood(reply, len))
        return REPLY_BAD_CRC;
    if (reply[0] != request[0])
        return REPLY_OTHER_SLAVE;
    if (reply[1] == (request[1] | FN_EXCEPTION_BIT))
        return REPLY_EXCEPTION;
    if (reply[1] != request[1])
        return REPLY_OTHER_FUNCTION;
    if (len != expected)
        return REPLY_BAD_LENGTH;
    if (request[1] == FN_READ_HOLDING)
        return int(reply[2]) == expected - READ_REPLY_OVERHEAD ? REPLY_OK : REPLY_BAD_BYTE_COUNT;
    // MODBUS Application Protocol V1.1b3, 6.6 and 6.12: 0x06 echoes the request, 0x10
    // repeats its address and quantity.
    for (int i = 2; i < 6; ++i) {
        if (reply[i] != request[i])
            return REPLY_BAD_ECHO;
    }
    return REPLY_OK;
}

QString CModbusCodec::ReplyCheckText(ReplyCheck check)
{
    switch (check) {
    case REPLY_OK: return QStringLiteral("good reply");
    case REPLY_EXCEPTION: return QStringLiteral("exception");
    case REPLY_BAD_LENGTH: return QStringLiteral("wrong length");
    case REPLY_BAD_CRC: return QStringLiteral("bad CRC");
    case REPLY_OTHER_SLAVE: return QStringLiteral("answer from another slave");
    case REPLY_OTHER_FUNCTION: return QStringLiteral("answer to another function");
    case REPLY_BAD_BYTE_COUNT: return QStringLiteral("wrong byte count");
    case REPLY_BAD_ECHO: return QStringLiteral("write not echoed");
    }
    return QString();
}

int CModbusCodec::DecodeRegisters(const quint8 *reply, int len, quint16 *dest, int capacity)
{
    if (!dest || len < READ_REPLY_OVERHEAD)
        return 0;
    const int n = qMin(int(reply[2]), len - READ_REPLY_OVERHEAD) / 2;
    const int values = qMin(n, capacity);
    for (int k = 0; k < values; ++k)
        dest[k] = quint16(GetWord(reply + 3 + 2 * k));
    return values;
}

QByteArray CModbusCodec::MbapFromRtu(const QByteArray &rtuFrame, quint16 transaction)
{
    // Slave, function, CRC at the least; the CRC stays behind (TCP checks the bytes).
    if (rtuFrame.size() < 4)
        return QByteArray();
    const int pduLen = int(rtuFrame.size()) - 3;
    QByteArray out(MBAP_HEADER_LEN + pduLen, Qt::Uninitialized);
    quint8 *at = reinterpret_cast<quint8 *>(out.data());
    PutWord(at, transaction);
    PutWord(at + 2, 0);
    PutWord(at + 4, pduLen + 1);
    at[6] = quint8(rtuFrame.at(0));
    std::copy(rtuFrame.constData() + 1, rtuFrame.constData() + 1 + pduLen, out.data() + MBAP_HEADER_LEN);
    return out;
}

MBAP_HEADER CModbusCodec::ReadMbapHeader(const quint8 *bytes)
{
    MBAP_HEADER h;
    h.nTransaction = quint16(GetWord(bytes));
    h.nProtocol = quint16(GetWord(bytes + 2));
    h.nLength = quint16(GetWord(bytes + 4));
    h.byUnit = bytes[6];
    return h;
}

QByteArray CModbusCodec::RtuFromPdu(quint8 unit, const quint8 *pdu, int len)
{
    QByteArray out(len + 3, Qt::Uninitialized);
    quint8 *at = reinterpret_cast<quint8 *>(out.data());
    at[0] = unit;
    std::copy(pdu, pdu + len, at + 1);
    AppendCrc(at, len + 1);
    return out;
}
