#pragma once
#include "core/line/CommTypes.h"
#include <QString>
#include <QtGlobal>

constexpr int TX_FRAME_SIZE = 13;  // the longest request: function 0x10 with one 32-bit value

constexpr quint8 FN_READ_HOLDING = 0x03;
constexpr quint8 FN_WRITE_SINGLE = 0x06;
constexpr quint8 FN_WRITE_MULTIPLE = 0x10;
constexpr quint8 FN_EXCEPTION_BIT = 0x80;
constexpr int MAX_READ_REGISTERS = 125;  // registers one 0x03 request may ask for
constexpr int STD_EXCEPTION_LEN = 5;     // slave, function | 0x80, code, CRC

// Modbus Messaging on TCP/IP Implementation Guide v1.0b, 3.1.3: the MBAP header before
// each PDU: transaction identifier, protocol identifier (0 for Modbus), length of what
// follows (the unit identifier and the PDU), unit identifier.
constexpr int MBAP_HEADER_LEN = 7;
constexpr int MBAP_MAX_LENGTH = 254;  // the unit identifier and a PDU of at most 253 bytes

struct MBAP_HEADER {
    quint16 nTransaction = 0;
    quint16 nProtocol = 0;
    quint16 nLength = 0;  // bytes after the length field: unit identifier and PDU
    quint8 byUnit = 0;
};

// What a received frame is, held against the request it should answer.
enum ReplyCheck {
    REPLY_OK,              // the regular reply
    REPLY_EXCEPTION,       // an exception reply from the addressed slave
    REPLY_BAD_LENGTH,      // too short or too long for the request
    REPLY_BAD_CRC,
    REPLY_OTHER_SLAVE,
    REPLY_OTHER_FUNCTION,
    REPLY_BAD_BYTE_COUNT,  // a read reply whose byte count is not twice the registers asked
    REPLY_BAD_ECHO,        // a write reply that does not repeat the request
};

// Modbus RTU frames of the three functions the tool sends, and the checks of their replies.
// Builders fill a buffer of TX_FRAME_SIZE bytes and return the frame length; *expectLen
// receives the length of the regular reply.
class CModbusCodec
{
public:
    // CRC-16/MODBUS, computed bit by bit.
    static quint16 CalcCrc16(const quint8 *bytes, int length);

    static int BuildReadFrame(quint8 *frame, int slave, int reg, int count, int *expectLen = nullptr);
    static int BuildWrite16Frame(quint8 *frame, int slave, int reg, int value, int *expectLen = nullptr);
    static int BuildWrite32Frame(quint8 *frame, int slave, int reg, int value, int *expectLen = nullptr);

    // Stores the values of a function 0x03 reply of frameLen bytes at dest, never more than
    // capacity values; returns how many were stored. Two data bytes give one 16-bit value,
    // four data bytes one 32-bit value (low word first), other counts one 16-bit value per
    // register.
    static int DecodeReadReply(const quint8 *frame, int frameLen, int *dest, int capacity);

    // The function code a request kind is sent with (0 for a free slot).
    static quint8 FunctionOf(int kind);
    static bool IsException(const quint8 *frame, int len);
    // True when frame is the regular reply to req: right length, CRC, slave address and
    // function, and for a read a byte count of twice the registers asked for.
    static bool IsReplyTo(const quint8 *frame, int len, const COMM_REQUEST &req);

    // Checks of the fast master, for any request frame the tool builds (reads of up to
    // MAX_READ_REGISTERS registers, 0x06, 0x10). The length of the regular reply to a
    // request; 0 for a function the tool does not send.
    static int ReplyLength(const quint8 *request, int requestLen);
    // The length of an exception frame at the start of reply: 5 for the standard form,
    // 8 for the series' form (code, three more bytes, CRC), 0 while neither has a good
    // CRC yet.
    static int ExceptionLength(const quint8 *reply, int len);
    // Where a reply ends, once enough of it has arrived: an exception frame at its length
    // (5 or 8 bytes, by its CRC; a damaged one at the longer of expected and 8), any other
    // frame at expected, the length of the regular reply. 0 while more may come.
    static int ReplyFrameLength(const quint8 *reply, int len, int expected);
    // A whole received frame against its request: CRC, slave, function, then for a read
    // the byte count and for a write the echo of address and value (0x06) or address and
    // quantity (0x10).
    static ReplyCheck CheckReply(const quint8 *reply, int len, const quint8 *request, int requestLen);
    static QString ReplyCheckText(ReplyCheck check);
    // The registers of a good read reply, as sent, never more than capacity; returns
    // how many were stored.
    static int DecodeRegisters(const quint8 *reply, int len, quint16 *dest, int capacity);

    // Modbus TCP. The request of an RTU frame (slave, PDU, CRC): the MBAP header with the
    // transaction identifier and the slave as unit identifier, then the PDU; empty for a
    // frame too short to hold a PDU.
    static QByteArray MbapFromRtu(const QByteArray &rtuFrame, quint16 transaction);
    // The header at the start of bytes (at least MBAP_HEADER_LEN of them).
    static MBAP_HEADER ReadMbapHeader(const quint8 *bytes);
    // A header's length field that no Modbus TCP frame carries (below 2: no function code;
    // above MBAP_MAX_LENGTH), after which the stream cannot be read on.
    static bool MbapLengthValid(int length) { return length >= 2 && length <= MBAP_MAX_LENGTH; }
    // A PDU from a unit as the RTU frame the masters check: the unit as slave address, the
    // PDU, its CRC.
    static QByteArray RtuFromPdu(quint8 unit, const quint8 *pdu, int len);
};
