#pragma once
#include "comm/CommTypes.h"
#include <QtGlobal>

constexpr int TX_FRAME_SIZE = 13;  // the longest request: function 0x10 with one 32-bit value

constexpr quint8 FN_READ_HOLDING = 0x03;
constexpr quint8 FN_WRITE_SINGLE = 0x06;
constexpr quint8 FN_WRITE_MULTIPLE = 0x10;
constexpr quint8 FN_EXCEPTION_BIT = 0x80;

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
};
