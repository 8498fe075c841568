// The bytes of a frame named field by field in the demo series' terms, as the traffic
// monitor's pane below its list shows them: each function's layout, both exception forms,
// the CRC checked, and frames cut short or with bytes their layout has no room for.
#include "CommTestSupport.h"
#include "DiagTestSupport.h"
#include "core/line/CModbusCodec.h"
#include "core/record/CFrameFields.h"
#include "core/record/CFrameMeaning.h"
#include <QtTest>
#include <memory>

namespace {

// A read of one holding register at 0x010A (266, P1.10) from ID 1, ending in the CRC that fields()
// expects to find right. Rows hand it over as the request that lets a reply's register be named
// P1.10.
const QByteArray READ_P1_10 = WithCrc(Hex("0103010A0001"));
// Two registers from 9, the 32-bit P0.09. A reply to it is laid out as one four-byte field rather
// than two registers.
const QByteArray READ_P0_09 = WithCrc(Hex("010300090002"));

// A field as "offset+length name: value", with " (wrong)" for one marked so.
QStringList Texts(const QVector<FRAME_FIELD> &fields)
{
    // Each field becomes one line, so a whole layout compares in one QCOMPARE. "3+4" means four
    // bytes from offset 3, and a field with bWrong set ends in " (wrong)".
    QStringList texts;
    for (const FRAME_FIELD &f : fields)
        texts << QStringLiteral("%1+%2 %3: %4%5")
                     .arg(f.nOffset)
                     .arg(f.nLength)
                     .arg(f.strName, f.strValue, f.bWrong ? QStringLiteral(" (wrong)") : QString());
    return texts;
}

}  // namespace

// Covers CFrameFields made on a CFrameMeaning of the demo series. RtuFields takes raw RTU frames,
// Fields takes log entries of every kind, and MbapFields takes frames as they went over a socket.
class tst_CFrameFields : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fields_data();
    void fields();
    void wrongCrcAndFramesCutShort();
    void entriesOfTheLog();
    void modbusTcpFrames();

private:
    // Declared in the order they are built, each from the one before. Members are destroyed in
    // reverse, so the fields go before the meaning, and the meaning before the tables.
    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<CFrameMeaning> m_pMeaning;
    std::unique_ptr<CFrameFields> m_pFields;
};

void tst_CFrameFields::initTestCase()
{
    m_pDefs = std::make_unique<CDefinitionTables>();
    // A non-empty error fails the whole test case before any row runs.
    const QString error = LoadDemoSeries(*m_pDefs);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_pMeaning = std::make_unique<CFrameMeaning>(*m_pDefs);
    m_pFields = std::make_unique<CFrameFields>(*m_pMeaning);
}

void tst_CFrameFields::fields_data()
{
    QTest::addColumn<QByteArray>("frame");
    // Tells RtuFields whether to lay the frame out as a reply or as a request, since a read's
    // request and reply differ after the function byte.
    QTest::addColumn<bool>("reply");
    // The request a reply answers, used to name the registers of a read reply. It is empty where
    // there is none.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("expected");  // every field but the CRC, which must be right

    // Shared by every row addressed to ID 1, and the read line by every function-03 row.
    const QString address = QStringLiteral("0+1 Address: 1");
    const QString read = QStringLiteral("1+1 Function: 03 read holding registers");
    QTest::newRow("read request") << READ_P1_10 << false << QByteArray()
                                  << QStringList{address, read,
                                                 "2+2 Starting address: 266 (0x010A) P1.10 Gain switching delay",
                                                 "4+2 Quantity: 1 register"};
    // Low word first: 0x0080 × 65536 + 0x0000 = 8388608, one field of four bytes named by the
    // request's P0.09.
    QTest::newRow("read reply, a 32-bit value") << WithCrc(Hex("01030400000080")) << true << READ_P0_09
                                                << QStringList{address, read, "2+1 Byte count: 4 bytes",
                                                               "3+4 P0.09: 8388608 pulse (0x0000 0x0080, low word first)"};
    // Each two-byte value is named in turn from the request's start of 256 (P1.00, P1.01, P1.02)
    // and scaled by its own decimals, e.g. 0x0190 = 400 gives 40.0 Hz.
    QTest::newRow("block reply") << WithCrc(Hex("010306019000C801E0")) << true << WithCrc(Hex("010301000003"))
                                 << QStringList{address, read, "2+1 Byte count: 6 bytes", "3+2 P1.00: 40.0 Hz (0x0190)",
                                                "5+2 P1.01: 2.00 ms (0x00C8)", "7+2 P1.02: 48.0 Hz (0x01E0)"};
    // With no request the register cannot be named, so it is numbered within the reply and shown
    // both raw and in decimal.
    QTest::newRow("reply without its request") << WithCrc(Hex("010302007D")) << true << QByteArray()
                                               << QStringList{address, read, "2+1 Byte count: 2 bytes",
                                                              "3+2 Register 1 of the reply: 0x007D (125)"};
    // The value is scaled by the register the frame names: 0x007D = 125 with P1.10's one decimal
    // gives 12.5 ms.
    QTest::newRow("write single") << WithCrc(Hex("0106010A007D")) << false << QByteArray()
                                  << QStringList{address, "1+1 Function: 06 write single register",
                                                 "2+2 Register address: 266 (0x010A) P1.10 Gain switching delay",
                                                 "4+2 Value: 0x007D: 12.5 ms"};
    // Address 0 is shown as all drives, and 0x1010 = 4112 is the command register, whose value 2
    // is named.
    QTest::newRow("command to all drives") << WithCrc(Hex("000610100002")) << false << QByteArray()
                                           << QStringList{"0+1 Address: 0 (all drives)",
                                                          "1+1 Function: 06 write single register",
                                                          "2+2 Register address: 4112 (0x1010) Command register",
                                                          "4+2 Value: 0x0002: 2 (Forward Run command code)"};
    // Low word first: 0x1000 × 65536 + 0x0080 = 268435456 + 128 = 268435584.
    QTest::newRow("write multiple, a 32-bit value")
        << WithCrc(Hex("0110020500020400801000")) << false << QByteArray()
        << QStringList{address, "1+1 Function: 10 write multiple registers",
                       "2+2 Starting address: 517 (0x0205) P2.05 Electronic gear numerator 1",
                       "4+2 Quantity: 2 registers", "6+1 Byte count: 4 bytes",
                       "7+4 P2.05: 268435584 (0x0080 0x1000, low word first)"};
    // The echo of a write multiple holds only address and quantity, with no byte count and no
    // values.
    QTest::newRow("write multiple's echo") << WithCrc(Hex("011002050002")) << true << QByteArray()
                                           << QStringList{address, "1+1 Function: 10 write multiple registers",
                                                          "2+2 Starting address: 517 (0x0205) P2.05 Electronic gear numerator 1",
                                                          "4+2 Quantity: 2 registers"};
    // The series' exception form carries three data bytes after the code, and 0x83 is read as an
    // exception to 03. The standard form below ends right after the code.
    QTest::newRow("the series' exception frame") << WithCrc(Hex("018302000000")) << true << READ_P1_10
                                                 << QStringList{address, "1+1 Function: 83: exception to 03 read holding registers",
                                                                "2+1 Exception code: exception 02 (illegal data address)",
                                                                "3+3 Series' exception data: 00 00 00"};
    QTest::newRow("the standard exception frame") << WithCrc(Hex("018602")) << true << QByteArray()
                                                  << QStringList{address, "1+1 Function: 86: exception to 06 write single register",
                                                                 "2+1 Exception code: exception 02 (illegal data address)"};
    // Register 5000 is outside the series, so the address stands with no name.
    QTest::newRow("unknown register") << WithCrc(Hex("010313880001")) << false << QByteArray()
                                      << QStringList{address, read, "2+2 Starting address: 5000 (0x1388)",
                                                     "4+2 Quantity: 1 register"};
    // With no layout for function 04, every byte between the function and the CRC goes into one
    // Data field.
    QTest::newRow("function the tool does not send") << WithCrc(Hex("01040000000A")) << false << QByteArray()
                                                     << QStringList{address, "1+1 Function: 04", "2+4 Data: 00 00 00 0A"};
    // The byte count says 2 but four bytes follow. The two extra bytes get a field of their own,
    // marked wrong, and the CRC is still read from the last two bytes.
    QTest::newRow("bytes past the byte count") << WithCrc(Hex("010302007D1234")) << true << READ_P1_10
                                               << QStringList{address, read, "2+1 Byte count: 2 bytes",
                                                              "3+2 P1.10: 12.5 ms (0x007D)",
                                                              "5+2 Bytes past the byte count: 2 bytes (wrong)"};
    // The byte count says 4 but only 2 come. The one whole value is read, and then a zero-length
    // field at offset 5, marked wrong, says how much of the count came.
    QTest::newRow("a byte count past the frame") << WithCrc(Hex("010304007D")) << true << READ_P1_10
                                                 << QStringList{address, read, "2+1 Byte count: 4 bytes",
                                                                "3+2 P1.10: 12.5 ms (0x007D)",
                                                                "5+0 Values: cut short: 2 of 4 bytes (wrong)"};
}

void tst_CFrameFields::fields()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, reply);
    QFETCH(QByteArray, request);
    QFETCH(QStringList, expected);
    const QStringList texts = Texts(m_pFields->RtuFields(frame, reply, request));
    // Every field but the last is compared with the row's list. The last must be the CRC.
    QCOMPARE(texts.mid(0, texts.size() - 1), expected);
    const int n = int(frame.size());
    // << binds tighter than |, so the last byte becomes the high byte: READ_P1_10 ends A5 F4 and
    // its CRC shows as F4A5.
    const QString crc = QStringLiteral("%1").arg(quint8(frame.at(n - 2)) | quint8(frame.at(n - 1)) << 8, 4, 16, QLatin1Char('0')).toUpper();
    QCOMPARE(texts.last(), QStringLiteral("%1+2 CRC: %2, right").arg(n - 2).arg(crc));
}

void tst_CFrameFields::wrongCrcAndFramesCutShort()
{
    // The CRC as sent against the one the bytes give.
    const QByteArray bad = Hex("010302007DFFFF");
    // The CRC computed over the five bytes before the FFFF that was sent, for the text to quote.
    const quint16 right = CModbusCodec::CalcCrc16(reinterpret_cast<const quint8 *>(bad.constData()), 5);
    const QVector<FRAME_FIELD> fields = m_pFields->RtuFields(bad, true, READ_P1_10);
    QCOMPARE(fields.last().strValue,
             QStringLiteral("FFFF, wrong: the bytes give ") + QStringLiteral("%1").arg(right, 4, 16, QLatin1Char('0')).toUpper());
    QVERIFY(fields.last().bWrong);
    // Address, function, byte count, the P1.10 value and the CRC.
    QCOMPARE(fields.size(), 5);
    // A reply the line cut after its function: no byte count, and its last two bytes are
    // no CRC of it.
    const QStringList cut = Texts(m_pFields->RtuFields(Hex("01030200"), true, READ_P1_10));
    QCOMPARE(cut.size(), 3);
    QCOMPARE(cut[1], QStringLiteral("1+1 Function: 03 read holding registers"));
    QVERIFY2(cut[2].startsWith(QStringLiteral("2+2 CRC: 0002, wrong")), qPrintable(cut[2]));
    // Shorter than a CRC: the bytes there are.
    QCOMPARE(Texts(m_pFields->RtuFields(Hex("0103"), true, READ_P1_10)),
             (QStringList{"0+1 Address: 1", "1+1 Function: 03 read holding registers"}));
    // A request of three bytes: no CRC field, and the starting address has one of its two bytes.
    QCOMPARE(Texts(m_pFields->RtuFields(Hex("01030A"), false, QByteArray())),
             (QStringList{"0+1 Address: 1", "1+1 Function: 03 read holding registers",
                          "2+1 Starting address: cut short: 1 of 2 bytes (wrong)"}));
    // An empty frame gives no fields at all.
    QVERIFY(m_pFields->RtuFields(QByteArray(), true, READ_P1_10).isEmpty());
    // A reply of 125 registers, the most a read may ask for, without a register named.
    QByteArray block = Hex("0103FA");
    for (int i = 0; i < 125; ++i)
        block += Hex("1234");
    const QVector<FRAME_FIELD> many = m_pFields->RtuFields(WithCrc(block), true, WithCrc(Hex("01031388007D")));
    // Address, function and byte count, then one field per register, then the CRC: 129 fields. The
    // last register sits at offset 3 + 2 × 124 = 251.
    QCOMPARE(many.size(), 3 + 125 + 1);
    QCOMPARE(many[3 + 124].nOffset, 3 + 2 * 124);
    QVERIFY(!many.last().bWrong);
}

void tst_CFrameFields::entriesOfTheLog()
{
    TRAFFIC_FRAME timeout;
    // A time-out has no bytes, so its request is laid out instead, and value(2) is the request's
    // starting address.
    timeout.byKind = TK_TIMEOUT;
    timeout.request = READ_P1_10;
    QCOMPARE(Texts(m_pFields->Fields(timeout)).value(2),
             QStringLiteral("2+2 Starting address: 266 (0x010A) P1.10 Gain switching delay"));
    TRAFFIC_FRAME opened;
    opened.byKind = TK_OPENED;
    opened.bytes = "19200,E,8,1";
    // The opened entry's bytes are its line settings, shown as one zero-length field.
    QCOMPARE(Texts(m_pFields->Fields(opened)), QStringList{QStringLiteral("0+0 Line settings: 19200,E,8,1")});
    TRAFFIC_FRAME closed;
    closed.byKind = TK_CLOSED;
    // A closed entry gives no fields.
    QVERIFY(m_pFields->Fields(closed).isEmpty());
    TRAFFIC_FRAME received;
    received.byKind = TK_RECEIVED;
    received.bytes = WithCrc(Hex("010302007D"));
    received.request = READ_P1_10;
    // A received entry is laid out as a reply to its request, and value(3) is its first register.
    QCOMPARE(Texts(m_pFields->Fields(received)).value(3), QStringLiteral("3+2 P1.10: 12.5 ms (0x007D)"));
}

// A network port's frames are read as they went over the socket: the MBAP header, then
// the same PDU reading as on the serial line.
void tst_CFrameFields::modbusTcpFrames()
{
    TRAFFIC_FRAME sent;
    sent.byKind = TK_SENT;
    sent.bytes = READ_P1_10;
    // The wire holds the MBAP header: transaction 0x002A = 42, protocol 0, and length 6, counting
    // the unit and five PDU bytes. The unit byte follows, then the PDU. Offsets are those of the
    // wire, so the function sits at 7, and the fields end with the quantity, with no CRC.
    sent.wire = Hex("002A00000006 01 03010A0001");
    QCOMPARE(Texts(m_pFields->Fields(sent)),
             (QStringList{"0+2 Transaction: 42", "2+2 Protocol: 0 (Modbus)", "4+2 Length: 6 bytes follow", "6+1 Unit: 1",
                          "7+1 Function: 03 read holding registers",
                          "8+2 Starting address: 266 (0x010A) P1.10 Gain switching delay", "10+2 Quantity: 1 register"}));
    TRAFFIC_FRAME reply;
    reply.byKind = TK_RECEIVED;
    reply.byVerdict = TV_REPLY;
    reply.bytes = WithCrc(Hex("010302007D"));
    reply.wire = Hex("002A00000005 01 0302007D");
    reply.request = READ_P1_10;
    const QStringList texts = Texts(m_pFields->Fields(reply));
    QCOMPARE(texts.value(3), QStringLiteral("6+1 Unit: 1"));
    QCOMPARE(texts.last(), QStringLiteral("9+2 P1.10: 12.5 ms (0x007D)"));
    // BytesText shows the wire bytes, header included, not the RTU bytes.
    QCOMPARE(CFrameMeaning::BytesText(reply), QStringLiteral("00 2A 00 00 00 05 01 03 02 00 7D"));
    // Another protocol, and a frame cut inside its PDU.
    QVERIFY(m_pFields->MbapFields(Hex("002A00070005010302007D"), true, READ_P1_10).at(1).bWrong);
    // The length says 5 but the PDU stops after its function, and the function is still named at
    // offset 7.
    QCOMPARE(Texts(m_pFields->MbapFields(Hex("002A000000050103"), true, READ_P1_10)).value(4),
             QStringLiteral("7+1 Function: 03 read holding registers"));
    // A reply the link dropped: another transaction.
    TRAFFIC_FRAME dropped;
    dropped.byKind = TK_RECEIVED;
    dropped.byVerdict = TV_OTHER_TRANSACTION;
    // Transaction 0x0029 = 41, not the 42 the request would carry, so the monitor named it
    // dropped.
    dropped.bytes = dropped.wire = Hex("002900000005010302007D");
    QCOMPARE(m_pMeaning->Meaning(dropped), QStringLiteral("Modbus TCP transaction 41, unit 1"));
    QCOMPARE(CFrameMeaning::ResultText(dropped), QStringLiteral("not the transaction or unit awaited: dropped"));
    TRAFFIC_FRAME lost;
    lost.byKind = TK_LOST;
    lost.nCom = 7;
    lost.bytes = "lost the connection to 10.0.0.5 port 502: the remote host closed the connection";
    // A lost entry's bytes are the reason as text, prefixed with its port.
    QCOMPARE(m_pMeaning->Meaning(lost), QStringLiteral("COM7 lost the connection to 10.0.0.5 port 502: the remote host closed the connection"));
}

// No window is needed: only the fields are checked.
QTEST_GUILESS_MAIN(tst_CFrameFields)
#include "tst_CFrameFields.moc"
