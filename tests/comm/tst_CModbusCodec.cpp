/*
 * Checks the Modbus RTU codec with data-driven Qt tests: the CRC-16 against known values, the
 * bytes built for read, single-write and two-register-write requests with the reply length each
 * expects, how read replies become stored values, and which replies each request accepts. Each
 * slot takes its rows from the matching _data slot, builds a request or reply from hex, calls one
 * static CModbusCodec function and compares the result. Output buffers are pre-filled with guard
 * values so that any write past the expected end shows up as a changed guard.
 */
#include "CommTestSupport.h"
#include "core/line/CModbusCodec.h"
#include "comm/CommTestSupport.h"
#include <QtTest>

namespace {

// Copies len bytes of a built frame into a QByteArray so that frames can be compared as hex text;
// len must not exceed the buffer.
QByteArray Bytes(const quint8 *frame, int len)
{
    return QByteArray(reinterpret_cast<const char *>(frame), len);
}

// Views the array's bytes as unsigned without copying, so the pointer stays valid only while the
// array lives and is not changed.
const quint8 *Raw(const QByteArray &bytes)
{
    return reinterpret_cast<const quint8 *>(bytes.constData());
}

// Fills the request fields the codec's checks read; priority is always PRIO_PARAM, and value stays
// 0 for reads and for writes whose value a row does not care about.
COMM_REQUEST Request(quint8 kind, quint8 slave, int addr, int count, int value = 0)
{
    COMM_REQUEST r;
    r.nValue = value;
    r.byKind = kind;
    r.byPriority = PRIO_PARAM;
    r.bySlave = slave;
    r.nAddr = addr;
    r.nCount = count;
    return r;
}

}  // namespace

// Registers COMM_REQUEST with the meta-type system so that it can be a data column and be fetched
// with QFETCH in replyCheck.
Q_DECLARE_METATYPE(COMM_REQUEST)

class tst_CModbusCodec : public QObject
{
    Q_OBJECT

private slots:
    void crc_data();
    void crc();
    void frames_data();
    void frames();
    void decode_data();
    void decode();
    void replyCheck_data();
    void replyCheck();
    void fastCheck_data();
    void fastCheck();
    void blockOf125();
};

void tst_CModbusCodec::crc_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crc");
    // The CRC-16/MODBUS check value and frames from the Modbus documents.
    QTest::newRow("123456789") << QByteArray("123456789") << 0x4B37;
    QTest::newRow("01 03 00 00 00 01") << QByteArray::fromHex("010300000001") << 0x0A84;
    QTest::newRow("11 03 00 6B 00 03") << QByteArray::fromHex("1103006B0003") << 0x8776;
    QTest::newRow("01 06 00 01 00 03") << QByteArray::fromHex("010600010003") << 0x0B98;
    // With no bytes nothing is folded in, so the CRC keeps its start value 0xFFFF.
    QTest::newRow("no bytes") << QByteArray() << 0xFFFF;
}

void tst_CModbusCodec::crc()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, crc);
    QCOMPARE(int(CModbusCodec::CalcCrc16(Raw(bytes), int(bytes.size()))), crc);
}

void tst_CModbusCodec::frames_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("slave");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("valueOrCount");
    QTest::addColumn<QByteArray>("frame");
    // The reply length the builder reports through its last pointer argument.
    QTest::addColumn<int>("expectLen");

    QTest::newRow("read one register")
        << int(REQ_READ16) << 1 << 0 << 1 << QByteArray::fromHex("010300000001840A") << 7;
    QTest::newRow("read two registers")
        << int(REQ_READ32) << 2 << 0xFFFF << 2 << QByteArray::fromHex("0203FFFF0002C41C") << 9;
    // 0x31000 keeps only its low 16 bits, 0x1000, which appear as 1000 right after the function
    // code.
    QTest::newRow("read sends the low 16 bits of the register")
        << int(REQ_READ16) << 1 << 0x31000 << 1 << QByteArray::fromHex("01031000000180CA") << 7;
    // 0x75678 loses its top bits and goes out as 5678.
    QTest::newRow("0x06 of a value above 65535 sends its low 16 bits")
        << int(REQ_WRITE16) << 1 << 0x2034 << 0x75678 << QByteArray::fromHex("010620345678FC46") << 8;
    QTest::newRow("0x06 broadcast")
        << int(REQ_WRITE16) << 0 << 0x10 << 100 << QByteArray::fromHex("0006001000648835") << 8;
    // 0x12345678 goes out as 5678 then 1234; every write row expects an 8-byte reply.
    QTest::newRow("0x10 of 0x12345678 to 0x1000: low word first")
        << int(REQ_WRITE32) << 1 << 0x1000 << 0x12345678
        << QByteArray::fromHex("0110100000020456781234A289") << 8;
    // -2 is 0xFFFFFFFE as 32 bits, so the low word FFFE is sent first, then FFFF.
    QTest::newRow("0x10 of -2")
        << int(REQ_WRITE32) << 1 << 0xFFFE << -2 << QByteArray::fromHex("0110FFFE000204FFFEFFFF68C7") << 8;
}

void tst_CModbusCodec::frames()
{
    QFETCH(int, kind);
    QFETCH(int, slave);
    QFETCH(int, reg);
    QFETCH(int, valueOrCount);
    QFETCH(QByteArray, frame);
    QFETCH(int, expectLen);

    // Four spare bytes past TX_FRAME_SIZE, all set to 0xEE, show whether a builder writes beyond
    // the frame buffer.
    quint8 buf[TX_FRAME_SIZE + 4];
    std::memset(buf, 0xEE, sizeof buf);
    // Starts at -1 so a builder that never sets the expected length fails the comparison.
    int expect = -1;
    int len = 0;
    // Any kind other than the two reads and REQ_WRITE16 goes to the 32-bit write builder; the rows
    // use only REQ_WRITE32 there.
    if (kind == REQ_READ16 || kind == REQ_READ32)
        len = CModbusCodec::BuildReadFrame(buf, slave, reg, valueOrCount, &expect);
    else if (kind == REQ_WRITE16)
        len = CModbusCodec::BuildWrite16Frame(buf, slave, reg, valueOrCount, &expect);
    else
        len = CModbusCodec::BuildWrite32Frame(buf, slave, reg, valueOrCount, &expect);
    QCOMPARE(Bytes(buf, len).toHex(' '), frame.toHex(' '));
    QCOMPARE(expect, expectLen);
    QCOMPARE(buf[TX_FRAME_SIZE], quint8(0xEE));  // nothing written past the frame buffer
}

void tst_CModbusCodec::decode_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QList<int>>("stored");

    // With a byte count of 2 the value is read as unsigned 16 bits, so FFFE is 65534 and not -2.
    QTest::newRow("byte count 2 is never negative")
        << QByteArray::fromHex("010302FFFE7834") << 1 << QList<int>{65534};
    QTest::newRow("byte count 4, FF FE FF FF is -2")
        << QByteArray::fromHex("010304FFFEFFFFAA67") << 1 << QList<int>{-2};
    QTest::newRow("byte count 4, low word first")
        << QByteArray::fromHex("010304000100022A32") << 1 << QList<int>{0x00020001};
    // Only the first two of the three data bytes form a value: 0x1234, and 0x56 is left out.
    QTest::newRow("byte count 3 stores the first two data bytes")
        << QByteArray::fromHex("0103031234560034E5") << 1 << QList<int>{0x1234};
    QTest::newRow("byte count 0 stores nothing")
        << QByteArray::fromHex("01030020F0") << 1 << QList<int>{};
    // Capacity bounds the count: six data bytes hold three values, but one slot takes only the
    // first, 1.
    QTest::newRow("byte count 6 into one slot stores one value")
        << QByteArray::fromHex("010306000100020003FD74") << 1 << QList<int>{1};
    QTest::newRow("byte count 6 into three slots")
        << QByteArray::fromHex("010306000100020003FD74") << 3 << QList<int>{1, 2, 3};
    // A byte count larger than the bytes received reads nothing beyond them.
    QTest::newRow("byte count 0x40 in an 11-byte reply")
        << QByteArray::fromHex("0103400007000800090000") << 8 << QList<int>{7, 8, 9};
}

void tst_CModbusCodec::decode()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, capacity);
    QFETCH(QList<int>, stored);

    // Every slot is set to the guard first, so any slot beyond the stored values must still hold
    // it; capacities in the rows stay below the array's 10.
    constexpr int GUARD = 0x5A5A5A5A;
    int dest[10];
    std::fill(std::begin(dest), std::end(dest), GUARD);
    const int n = CModbusCodec::DecodeReadReply(Raw(reply), int(reply.size()), dest, capacity);
    // The return value is the number of values stored and must match the row exactly.
    QCOMPARE(n, int(stored.size()));
    for (int i = 0; i < 10; ++i)
        QCOMPARE(dest[i], i < stored.size() ? stored[i] : GUARD);
}

void tst_CModbusCodec::replyCheck_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<COMM_REQUEST>("request");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("exception");

    // read16 asks slave 1 for one register at 5, read32 for two; acceptance depends on the byte
    // count matching the registers asked for.
    const COMM_REQUEST read16 = Request(REQ_READ16, 1, 5, 1);
    const COMM_REQUEST read32 = Request(REQ_READ32, 1, 5, 2);
    QTest::newRow("read reply") << QByteArray::fromHex("010302002A399B") << read16 << true << false;
    QTest::newRow("read reply, bad CRC") << QByteArray::fromHex("010302002A399C") << read16 << false << false;
    QTest::newRow("read reply from another slave") << QByteArray::fromHex("020302002A7D9B") << read16 << false << false;
    QTest::newRow("reply of another function") << QByteArray::fromHex("010402002A38EF") << read16 << false << false;
    // Four data bytes answer a one-register request, so the reply is refused even though its CRC
    // and slave match.
    QTest::newRow("two registers answered for one")
        << QByteArray::fromHex("0103040000002A7BEC") << read16 << false << false;
    QTest::newRow("byte count 4 in a one-register reply")
        << QByteArray::fromHex("010304002AD99A") << read16 << false << false;
    QTest::newRow("one register answered for two") << QByteArray::fromHex("010302002A399B") << read32 << false << false;
    QTest::newRow("32-bit read reply") << QByteArray::fromHex("0103040000002A7BEC") << read32 << true << false;
    // Function 0x83 is 0x03 with its high bit set: the reply is an exception, and IsReplyTo still
    // refuses it.
    QTest::newRow("exception to a read") << QByteArray::fromHex("018302027091") << read16 << false << true;
    QTest::newRow("0x06 echo") << QByteArray::fromHex("010600050007D809")
                               << Request(REQ_WRITE16, 1, 5, 1, 7) << true << false;
    QTest::newRow("0x06 echo of a negative value") << WithCrc(QByteArray::fromHex("01060005FF9C"))
                                                   << Request(REQ_WRITE16, 1, 5, 1, -100) << true << false;
    // A late echo of an earlier write must not confirm this one.
    QTest::newRow("0x06 echo of another value") << QByteArray::fromHex("010600050007D809")
                                                << Request(REQ_WRITE16, 1, 5, 1, 8) << false << false;
    QTest::newRow("0x06 echo of another register") << QByteArray::fromHex("010600050007D809")
                                                   << Request(REQ_WRITE16, 1, 6, 1, 7) << false << false;
    QTest::newRow("0x10 reply") << QByteArray::fromHex("01100005000251C9")
                                << Request(REQ_WRITE32, 1, 5, 2, 123456) << true << false;
    QTest::newRow("0x10 reply for another register") << QByteArray::fromHex("01100005000251C9")
                                                     << Request(REQ_WRITE32, 1, 7, 2) << false << false;
    QTest::newRow("0x10 reply with another quantity") << WithCrc(QByteArray::fromHex("011000050001"))
                                                      << Request(REQ_WRITE32, 1, 5, 2) << false << false;
    QTest::newRow("0x10 reply to a 0x06 request") << QByteArray::fromHex("01100005000251C9")
                                                  << Request(REQ_WRITE16, 1, 5, 1) << false << false;
    // Three bytes are too few to hold data and a CRC, so the reply is refused without being read
    // further.
    QTest::newRow("short reply") << QByteArray::fromHex("010302") << read16 << false << false;
}

void tst_CModbusCodec::replyCheck()
{
    QFETCH(QByteArray, reply);
    QFETCH(COMM_REQUEST, request);
    QFETCH(bool, accepted);
    QFETCH(bool, exception);
    QCOMPARE(CModbusCodec::IsReplyTo(Raw(reply), int(reply.size()), request), accepted);
    // Both checks run on every row, so ordinary replies must not be taken as exceptions and
    // exceptions must not be taken as replies.
    QCOMPARE(CModbusCodec::IsException(Raw(reply), int(reply.size())), exception);
}

// The fast master's checks: any request, a reason for every refusal, both exception forms.
void tst_CModbusCodec::fastCheck_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("exceptionLen");

    // Reads three registers at 5 from slave 1; writes of 7 to register 5 and of two registers at 5
    // follow.
    const QByteArray read3 = WithCrc(Hex("010300050003"));
    const QByteArray write = WithCrc(Hex("010600050007"));
    const QByteArray write32 = WithCrc(Hex("011000050002040001FFFF"));
    QTest::newRow("three registers") << read3 << WithCrc(Hex("010306000100020003")) << int(REPLY_OK) << 0;
    QTest::newRow("bad CRC") << read3 << Hex("010306000100020003FD75") << int(REPLY_BAD_CRC) << 0;
    QTest::newRow("another slave") << read3 << WithCrc(Hex("020306000100020003")) << int(REPLY_OTHER_SLAVE) << 0;
    QTest::newRow("another function") << read3 << WithCrc(Hex("010406000100020003")) << int(REPLY_OTHER_FUNCTION) << 0;
    QTest::newRow("byte count 4 in a 6-byte body") << read3 << WithCrc(Hex("010304000100020003"))
                                                   << int(REPLY_BAD_BYTE_COUNT) << 0;
    QTest::newRow("two registers for three") << read3 << WithCrc(Hex("01030400010002")) << int(REPLY_BAD_LENGTH) << 0;
    QTest::newRow("0x06 echo") << write << write << int(REPLY_OK) << 0;
    QTest::newRow("0x06 echo of another value") << write << WithCrc(Hex("010600050008")) << int(REPLY_BAD_ECHO) << 0;
    QTest::newRow("0x06 echo of another register") << write << WithCrc(Hex("010600060007")) << int(REPLY_BAD_ECHO) << 0;
    QTest::newRow("0x10 address and quantity") << write32 << WithCrc(Hex("011000050002")) << int(REPLY_OK) << 0;
    QTest::newRow("0x10 of another quantity") << write32 << WithCrc(Hex("011000050001")) << int(REPLY_BAD_ECHO) << 0;
    // ExceptionLength reports 5 bytes for the standard form and 8 for the longer series form, and
    // 0 where the reply is not an exception.
    QTest::newRow("standard exception") << read3 << WithCrc(Hex("018302")) << int(REPLY_EXCEPTION) << 5;
    QTest::newRow("series exception") << read3 << WithCrc(Hex("018302000000")) << int(REPLY_EXCEPTION) << 8;
    QTest::newRow("series exception to a write") << write32 << WithCrc(Hex("019004000000")) << int(REPLY_EXCEPTION) << 8;
    QTest::newRow("exception of another function") << read3 << WithCrc(Hex("018602")) << int(REPLY_OTHER_FUNCTION) << 5;
    // The CRC is checked before the exception form, so this reply is refused as a bad CRC and its
    // length is reported as 0.
    QTest::newRow("exception with a bad CRC") << read3 << Hex("0183020000000000") << int(REPLY_BAD_CRC) << 0;
}

void tst_CModbusCodec::fastCheck()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(int, check);
    QFETCH(int, exceptionLen);
    QCOMPARE(int(CModbusCodec::CheckReply(Raw(reply), int(reply.size()), Raw(request), int(request.size()))), check);
    QCOMPARE(CModbusCodec::ExceptionLength(Raw(reply), int(reply.size())), exceptionLen);
    // Every check value used here, success included, must have non-empty text.
    QVERIFY(!CModbusCodec::ReplyCheckText(ReplyCheck(check)).isEmpty());
}

// The longest read a request may ask for: 125 registers, a 255-byte reply.
void tst_CModbusCodec::blockOf125()
{
    quint8 frame[TX_FRAME_SIZE];
    int expect = 0;
    // 125 registers need 3 header bytes, 250 data bytes and 2 CRC bytes, so the expected reply is
    // 3 + 250 + 2 = 255 bytes.
    const int len = CModbusCodec::BuildReadFrame(frame, 7, 0x1000, MAX_READ_REGISTERS, &expect);
    QCOMPARE(Bytes(frame, len), WithCrc(Hex("07031000007D")));
    QCOMPARE(expect, 255);
    QCOMPARE(CModbusCodec::ReplyLength(frame, len), 255);

    // The byte count FA is 250, two bytes for each of the 125 registers.
    QByteArray body = Hex("0703FA");
    // Register i holds i >> 8, then 0x80 + i, so register 0 is 0x0080 and register 124 is 0x00FC.
    for (int i = 0; i < MAX_READ_REGISTERS; ++i)
        body.append(char(i >> 8)).append(char(0x80 + i));
    const QByteArray reply = WithCrc(body);
    QCOMPARE(int(CModbusCodec::CheckReply(Raw(reply), int(reply.size()), frame, len)), int(REPLY_OK));
    quint16 regs[MAX_READ_REGISTERS + 1];
    // One extra slot holds 0xABCD, so decoding must stop at MAX_READ_REGISTERS values and leave it
    // unchanged.
    regs[MAX_READ_REGISTERS] = 0xABCD;
    QCOMPARE(CModbusCodec::DecodeRegisters(Raw(reply), int(reply.size()), regs, MAX_READ_REGISTERS), MAX_READ_REGISTERS);
    QCOMPARE(int(regs[0]), 0x0080);
    QCOMPARE(int(regs[124]), 0x00FC);
    QCOMPARE(int(regs[MAX_READ_REGISTERS]), 0xABCD);
    // Two registers are two values here, not one 32-bit value.
    const QByteArray two = WithCrc(Hex("010304FFFEFFFF"));
    // FFFE and FFFF stay two separate 16-bit values here, where DecodeReadReply would combine them
    // into -2.
    QCOMPARE(CModbusCodec::DecodeRegisters(Raw(two), int(two.size()), regs, 2), 2);
    QCOMPARE(int(regs[0]), 0xFFFE);
    QCOMPARE(int(regs[1]), 0xFFFF);
    // The engine still takes no more than its own reads.
    COMM_REQUEST r = Request(REQ_READ16, 7, 0x1000, 1);
    // The request asks for one register, so a reply carrying 125 registers is refused.
    QVERIFY(!CModbusCodec::IsReplyTo(Raw(reply), int(reply.size()), r));
}

QTEST_GUILESS_MAIN(tst_CModbusCodec)
#include "tst_CModbusCodec.moc"
