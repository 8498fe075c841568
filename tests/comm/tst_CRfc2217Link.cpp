// RTU over TCP through ser2net, the serial device server of Debian, in front of
// servo-sim's pseudo-terminal: raw (socket://) and with RFC 2217 (rfc2217://), whose line
// settings reach the pseudo-terminal. The drive keeps a real line's pace at 19200 baud
// and hears only a request at that rate, so the RFC 2217 settings show in its answers.
#include "NetPeers.h"
#include "ServoSimProcess.h"
#include "core/line/CFastMaster.h"
#include "core/line/CPortLink.h"
#include "core/line/CRfc2217Link.h"
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {
constexpr int REG_P1_10 = 266;
}

class tst_CRfc2217Link : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void throughSer2net_data();
    void throughSer2net();
    void frameWithByte255();
    void serverWithoutComPortOption();

private:
    bool Read(const QString &address, const QString &settings, quint16 *value, QString *why);

    ServoSimProcess m_Sim;
    Ser2netProcess m_Rfc;       // rfc2217:// to the drive's pty, opened at 115200
    ServoSimProcess m_RawSim;
    Ser2netProcess m_Raw;       // socket:// to another drive's pty, at 19200
    QTemporaryDir m_Links;      // the drives' COM links, away from the build's
};

void tst_CRfc2217Link::initTestCase()
{
    if (!Ser2netProcess::Available())
        QSKIP("ser2net is not installed (./vq installs it)");
    const QString dir = qEnvironmentVariable("VQ_PROGRAM_DIR");
    QVERIFY2(!dir.isEmpty(), "VQ_PROGRAM_DIR is not set");
    const QString links = m_Links.path();
    QVERIFY(QDir().mkpath(links + "/Inverter"));
    QVERIFY(QFile::copy(dir + "/Inverter/KL850.dat", links + "/Inverter/KL850.dat"));
    QVERIFY2(m_Sim.Start(links, 9, {"--baud", "19200", "--line-timing"}), qPrintable(m_Sim.Error()));
    QVERIFY2(m_Rfc.Start(m_Sim.PtyPath(), true, QStringLiteral("115200n81")), qPrintable(m_Rfc.Error()));
    QVERIFY2(m_RawSim.Start(links, 10, {"--baud", "19200", "--line-timing"}), qPrintable(m_RawSim.Error()));
    QVERIFY2(m_Raw.Start(m_RawSim.PtyPath(), false, QStringLiteral("19200n81")), qPrintable(m_Raw.Error()));
}

void tst_CRfc2217Link::cleanupTestCase()
{
    m_Rfc.Stop();
    m_Raw.Stop();
    m_Sim.Stop();
    m_RawSim.Stop();
}

bool tst_CRfc2217Link::Read(const QString &address, const QString &settings, quint16 *value, QString *why)
{
    CPortLink link{QString()};
    link.SetBlockingConnect(true);
    link.SetSettings(settings);
    if (!link.OpenNamed(address, why))
        return false;
    CFastMaster master(link);
    master.SetTimeoutMs(200);
    master.SetRetries(0);
    const FAST_RESULT r = master.ReadRegisters(1, REG_P1_10, 1, value);
    if (why)
        *why = r.strReason;
    return r.Ok();
}

void tst_CRfc2217Link::throughSer2net_data()
{
    QTest::addColumn<bool>("rfc2217");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("answered");
    // ser2net opened the RFC 2217 drive's pty at 115200: only the link's settings bring it
    // to the drive's 19200. A raw link's settings go nowhere: the server's own count.
    QTest::newRow("raw, the server at 19200") << false << "115200,N,8,1" << true;
    QTest::newRow("rfc2217 sets 19200") << true << "19200,N,8,1" << true;
    QTest::newRow("rfc2217 sets 9600") << true << "9600,N,8,1" << false;
    QTest::newRow("rfc2217 sets 19200 again") << true << "19200,N,8,1" << true;
}

void tst_CRfc2217Link::throughSer2net()
{
    QFETCH(bool, rfc2217);
    QFETCH(QString, settings);
    QFETCH(bool, answered);
    ServoSimProcess &sim = rfc2217 ? m_Sim : m_RawSim;
    QCOMPARE(sim.Command("set 266 4321"), QStringLiteral("ok"));
    const QString address = rfc2217 ? m_Rfc.Address() : m_Raw.Address();
    quint16 value = 0;
    QString why;
    QCOMPARE(Read(address, settings, &value, &why), answered);
    if (answered)
        QCOMPARE(value, quint16(4321));
    else
        QVERIFY2(why.contains("no answer"), qPrintable(why));
}

void tst_CRfc2217Link::frameWithByte255()
{
    // A value of 0xFFFF travels as IAC IAC on the telnet connection, and comes back whole.
    CPortLink link{QString()};
    link.SetBlockingConnect(true);
    link.SetSettings(QStringLiteral("19200,N,8,1"));
    QVERIFY(link.OpenNamed(m_Rfc.Address(), nullptr));
    CFastMaster master(link);
    master.SetTimeoutMs(200);
    QVERIFY(master.WriteRegister(1, REG_P1_10, 0xFFFF).Ok());
    quint16 value = 0;
    QVERIFY(master.ReadRegisters(1, REG_P1_10, 1, &value).Ok());
    QCOMPARE(value, quint16(0xFFFF));
    QCOMPARE(m_Sim.Command("get 266"), QStringLiteral("65535"));
}

void tst_CRfc2217Link::serverWithoutComPortOption()
{
    // A telnet server that refuses the option: the connection fails, saying so.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        QTcpSocket *s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            const QByteArray in = s->readAll();
            if (in.contains(QByteArray::fromHex("fffb2c")))  // IAC WILL COM-PORT-OPTION
                s->write(QByteArray::fromHex("fffe2c"));     // IAC DONT COM-PORT-OPTION
        });
    });
    CPortLink link{QString()};
    link.SetSettings(QStringLiteral("19200,N,8,1"));
    QVERIFY(link.OpenNamed(QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.serverPort()), nullptr));
    QTRY_VERIFY(!link.IsConnecting());
    QVERIFY(!link.IsOpen());
    QVERIFY2(link.Failure().contains("does not take line settings"), qPrintable(link.Failure()));
}

QTEST_GUILESS_MAIN(tst_CRfc2217Link)
#include "tst_CRfc2217Link.moc"
