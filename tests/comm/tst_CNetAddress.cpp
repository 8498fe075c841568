#include "core/line/CNetAddress.h"
#include <QtTest>

class tst_CNetAddress : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void refused_data();
    void refused();
};

void tst_CNetAddress::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("socket") << "socket://10.0.0.5:4001" << int(NET_RAW) << "10.0.0.5" << 4001 << "socket://10.0.0.5:4001";
    QTest::newRow("rfc2217 with a host name") << "rfc2217://plant-ds1.local:7000" << int(NET_RFC2217)
                                              << "plant-ds1.local" << 7000 << "rfc2217://plant-ds1.local:7000";
    // Only modbus-tcp has a port of its own, 502. socket and rfc2217 addresses without a port are
    // refused below.
    QTest::newRow("modbus-tcp takes 502 by itself") << "modbus-tcp://10.0.0.6" << int(NET_MODBUS_TCP) << "10.0.0.6" << 502
                                                    << "modbus-tcp://10.0.0.6:502";
    // The scheme is matched regardless of case, and surrounding blanks and a trailing slash are
    // dropped. Text() writes the scheme in lower case.
    QTest::newRow("scheme in capitals, blanks around") << "  MODBUS-TCP://gw:1502/ " << int(NET_MODBUS_TCP) << "gw" << 1502
                                                       << "modbus-tcp://gw:1502";
    QTest::newRow("IPv6 in brackets") << "modbus-tcp://[fe80::1]:5020" << int(NET_MODBUS_TCP) << "fe80::1" << 5020
                                      << "modbus-tcp://[fe80::1]:5020";
    // A bare IPv6 host is taken when no port follows. Text() puts it in brackets so that the port
    // it adds can be told apart.
    QTest::newRow("bare IPv6 without port") << "modbus-tcp://::1" << int(NET_MODBUS_TCP) << "::1" << 502
                                            << "modbus-tcp://[::1]:502";
}

void tst_CNetAddress::parse()
{
    QFETCH(QString, text);
    QFETCH(int, protocol);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, canonical);
    CNetAddress a;
    QCOMPARE(CNetAddress::Parse(text, &a), QString());
    QCOMPARE(int(a.Protocol()), protocol);
    QCOMPARE(a.Host(), host);
    QCOMPARE(int(a.Port()), port);
    QCOMPARE(a.Text(), canonical);
    // The written form reads back as the same address.
    CNetAddress again;
    QCOMPARE(CNetAddress::Parse(a.Text(), &again), QString());
    QVERIFY(again == a);
}

void tst_CNetAddress::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");  // a part of the error text
    QTest::newRow("unknown scheme") << "tcp://10.0.0.5:502" << "not a network port";
    QTest::newRow("device server without port") << "socket://10.0.0.5" << "needs a port";
    QTest::newRow("rfc2217 without port") << "rfc2217://ds" << "needs a port";
    QTest::newRow("port 0") << "modbus-tcp://gw:0" << "1 to 65535";
    QTest::newRow("port too large") << "socket://gw:65536" << "1 to 65535";
    QTest::newRow("port not a number") << "socket://gw:modbus" << "1 to 65535";
    QTest::newRow("no host") << "modbus-tcp://:502" << "names no host";
    QTest::newRow("blank in the host") << "modbus-tcp://my gw" << "not a host name";
    QTest::newRow("bracket not closed") << "modbus-tcp://[::1:502" << "no closing bracket";
    QTest::newRow("brackets round IPv4") << "modbus-tcp://[10.0.0.1]:502" << "not an IPv6";
    // With a port the bare form is refused, since in "fe80::1:x" nothing shows where the host
    // ends.
    QTest::newRow("bare IPv6 with port") << "modbus-tcp://fe80::1:x" << "in brackets";
}

void tst_CNetAddress::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    CNetAddress a;
    const QString error = CNetAddress::Parse(text, &a);
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(!a.IsValid());
}

QTEST_GUILESS_MAIN(tst_CNetAddress)
#include "tst_CNetAddress.moc"
