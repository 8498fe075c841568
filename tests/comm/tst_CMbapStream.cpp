#include "core/line/CMbapStream.h"
#include "core/line/CModbusCodec.h"
#include <QtTest>

namespace {

QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// An RTU frame with its CRC.
QByteArray Rtu(const char *hex)
{
    const QByteArray b = Hex(hex);
    return CModbusCodec::RtuFromPdu(quint8(b.at(0)), reinterpret_cast<const quint8 *>(b.constData()) + 1, int(b.size()) - 1);
}

}  // namespace

class tst_CMbapStream : public QObject
{
    Q_OBJECT
private slots:
    void requestFrame();
    void replyInPieces_data();
    void replyInPieces();
    void dropped_data();
    void dropped();
    void lateRestOfAReply();
    void outOfStep();
};

void tst_CMbapStream::requestFrame()
{
    // Read 2 registers at 0x0100 from slave 7, transaction 0x1234: the CRC stays behind.
    const QByteArray rtu = Rtu("0703010000 02");
    QCOMPARE(CModbusCodec::MbapFromRtu(rtu, 0x1234).toHex(), QByteArray("123400000006070301000002"));
    QVERIFY(CModbusCodec::MbapFromRtu(Hex("0703"), 1).isEmpty());
}

void tst_CMbapStream::replyInPieces_data()
{
    QTest::addColumn<QList<int>>("cuts");  // where the wire bytes are cut into arrivals
    QTest::newRow("whole") << QList<int>{};
    QTest::newRow("inside the header") << QList<int>{3};
    QTest::newRow("after the header") << QList<int>{7};
    QTest::newRow("byte by byte") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
}

void tst_CMbapStream::replyInPieces()
{
    QFETCH(QList<int>, cuts);
    const QByteArray wire = Hex("002a 0000 0007 07 03 04 0001 0002");
    CMbapStream s;
    s.Expect(0x2a, 7);
    QByteArray rtu, wireSeen;
    int from = 0;
    QList<int> ends = cuts;
    ends.append(int(wire.size()));
    for (int end : ends) {
        rtu += s.Take(wire.mid(from, end - from));
        wireSeen += s.TakeWire();
        from = end;
    }
    QCOMPARE(rtu.toHex(), Rtu("070304 0001 0002").toHex());
    QCOMPARE(wireSeen.toHex(), wire.toHex());
    QVERIFY(s.TakeDropped().isEmpty());
    QVERIFY(s.Error().isEmpty());
}

void tst_CMbapStream::dropped_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("reason");
    QTest::newRow("another transaction") << Hex("002b00000005070302002a") << "transaction 43, not 42";
    QTest::newRow("another unit") << Hex("002a00000005080302002a") << "unit 8, not 7";
    QTest::newRow("not Modbus") << Hex("002a00010005070302002a") << "protocol identifier 1";
}

void tst_CMbapStream::dropped()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, reason);
    CMbapStream s;
    s.Expect(0x2a, 7);
    // The frame that does not belong comes first, then the reply, in one arrival.
    const QByteArray reply = Hex("002a00000005070302 0063");
    const QByteArray rtu = s.Take(wire + reply);
    QCOMPARE(rtu.toHex(), Rtu("0703020063").toHex());
    const QList<LINK_DROP> d = s.TakeDropped();
    QCOMPARE(d.size(), 1);
    QCOMPARE(d[0].wire.toHex(), wire.toHex());
    QVERIFY2(d[0].strReason.contains(reason), qPrintable(d[0].strReason));
    // A second reply of the same transaction is not passed on either.
    QVERIFY(s.Take(reply).isEmpty());
    QCOMPARE(s.TakeDropped().size(), 1);
}

void tst_CMbapStream::lateRestOfAReply()
{
    CMbapStream s;
    s.Expect(5, 1);
    // Half of the reply comes, then the master gives up and asks again.
    const QByteArray wire = Hex("0005000000070103040001 0002");
    const QByteArray first = s.Take(wire.left(9));
    QCOMPARE(first.toHex(), QByteArray("010304"));
    s.Expect(6, 1);
    // The rest belongs to the old transaction: nothing of it reaches the master.
    QVERIFY(s.Take(wire.mid(9)).isEmpty());
    QCOMPARE(s.TakeDropped().size(), 1);
    // The new reply follows in step.
    QCOMPARE(s.Take(Hex("00060000000501030200 09")).toHex(), Rtu("0103020009").toHex());
}

void tst_CMbapStream::outOfStep()
{
    CMbapStream s;
    s.Expect(1, 1);
    // Length 300: no Modbus TCP frame has it, and where the next one starts is unknown.
    QVERIFY(s.Take(Hex("00010000012c0103")).isEmpty());
    QVERIFY(s.Error().contains("300"));
    QVERIFY(s.Take(Hex("000100000005010302 0001")).isEmpty());
    s.Reset();
    s.Expect(1, 1);
    QVERIFY(s.Error().isEmpty());
    QCOMPARE(s.Take(Hex("0001000000050103020001")).toHex(), Rtu("0103020001").toHex());
}

QTEST_GUILESS_MAIN(tst_CMbapStream)
#include "tst_CMbapStream.moc"
