// The Modbus TCP link with the fast master on it, against two servers no one here wrote
// the protocol side of: servo-sim's libmodbus server (servo-sim --listen --protocol
// modbus-tcp) and pymodbus's; then the faults a gateway or the network can show.
#include "NetPeers.h"
#include "ServoSimProcess.h"
#include "core/line/CComPortMap.h"
#include "core/line/CFastMaster.h"
#include "core/line/CPortLink.h"
#include "core/line/CTrafficLog.h"
#include "core/line/CTrafficTap.h"
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// 266 is 0x010A, which appears as "010a" in the hex frames below. REG_P1_10 + 1 is register 267,
// which the simulator is given as 22 in lateReplyIsNotTakenForTheNext.
constexpr int REG_P1_10 = 266;  // a register of the demo series

// Holds a link and the master that talks over it. The link must stay declared first, because
// members are built in declaration order and the master is given the link when it is built. The
// defaults make a test fail fast: a blocking connect, so Open returns connected or failed, a 300
// ms reply time-out and no retries, so a request without an answer ends as a single FAST_TIMEOUT.
struct Master {
    // The empty string is where trafficMonitorSeesTheSocket passes the folder of its COM map. This
    // link is opened by address only.
    CPortLink link{QString()};
    CFastMaster master{link};
    Master(int connectTimeoutMs = 2000)
    {
        link.SetBlockingConnect(true);
        link.SetConnectTimeoutMs(connectTimeoutMs);
        link.SetSettings(QStringLiteral("115200,N,8,1"));
        master.SetTimeoutMs(300);
        master.SetRetries(0);
        master.SetQuietNs(0);
    }
    bool Open(const QString &address, QString *error = nullptr) { return link.OpenNamed(address, error); }
};

}  // namespace

class tst_CModbusTcpLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsAndWrites_data();
    void readsAndWrites();
    void replyOfAnotherTransactionIsDropped();
    void halfAFrame();
    void lateReplyIsNotTakenForTheNext();
    void peerClosesMidway();
    void connectFailures_data();
    void connectFailures();
    void connectsInTheBackground();
    void closeCancelsConnecting();
    void trafficMonitorSeesTheSocket();

private:
    // Folder the simulator program is started from, passed to every ServoSimProcess::Start.
    QString m_strProgramDir;
};

void tst_CModbusTcpLink::initTestCase()
{
    // Failing here stops the run at once, instead of every simulator test failing on its own
    // start.
    m_strProgramDir = qEnvironmentVariable("VQ_PROGRAM_DIR");
    QVERIFY2(!m_strProgramDir.isEmpty(), "VQ_PROGRAM_DIR is not set");
}

void tst_CModbusTcpLink::readsAndWrites_data()
{
    // Each row runs the same exchange against one server: false starts servo-sim, true starts
    // pymodbus.
    QTest::addColumn<bool>("pymodbus");
    QTest::newRow("servo-sim (libmodbus)") << false;
    QTest::newRow("pymodbus") << true;
}

void tst_CModbusTcpLink::readsAndWrites()
{
    QFETCH(bool, pymodbus);
    // Both helpers are declared for every row, but only the one the row asks for is started.
    ServoSimProcess sim;
    PymodbusProcess py;
    QString address;
    if (pymodbus) {
        if (!PymodbusProcess::Available())
            QSKIP("Debian's python3-pymodbus is not installed (./vq installs it)");
        QVERIFY2(py.Start(), qPrintable(py.Error()));
        address = py.Address();
    } else {
        // With --listen 0 the address is not fixed in advance, so the address to connect to is
        // read back from Address().
        QVERIFY2(sim.Start(m_strProgramDir, 1, {"--listen", "0", "--protocol", "modbus-tcp"}), qPrintable(sim.Error()));
        address = sim.Address();
    }
    Master m;
    QList<QByteArray> sentWire;
    QString error;
    QVERIFY2(m.Open(address, &error), qPrintable(error));
    quint16 regs[2] = {};
    // WireFor turns a frame in RTU form (unit 01, function 03, address 010a, count 0002, CRC e5f5)
    // into what is written to the socket. The comparisons below show that the CRC is dropped and
    // an MBAP header goes in front: a transaction number, protocol 0000, then length 0006 = unit 1
    // + function 1 + address 2 + count 2 bytes.
    sentWire.append(m.link.WireFor(QByteArray::fromHex("0103010a0002e5f5")));
    QVERIFY(m.master.ReadRegisters(1, REG_P1_10, 2, regs).Ok());
    // 0x007d is the 125 written next. The last two bytes are not part of the TCP form, as the
    // second comparison below shows.
    sentWire.append(m.link.WireFor(QByteArray::fromHex("0106010a007d0000")));
    QVERIFY(m.master.WriteRegister(1, REG_P1_10, 125).Ok());
    quint16 back = 0;
    QVERIFY(m.master.ReadRegisters(1, REG_P1_10, 1, &back).Ok());
    QCOMPARE(back, quint16(125));
    // 0x00020003 is split with its low word first: register 266 gets 3 and register 267 gets 2.
    // The read-back and the simulator's own "get 266" both confirm this.
    QVERIFY(m.master.WriteRegister32(1, REG_P1_10, 0x00020003).Ok());
    QVERIFY(m.master.ReadRegisters(1, REG_P1_10, 2, regs).Ok());
    QCOMPARE(regs[0], quint16(3));
    QCOMPARE(regs[1], quint16(2));
    // Each request its own transaction, the slave as unit: MBAP header, then the PDU.
    QCOMPARE(sentWire[0].toHex(), QByteArray("0001000000060103010a0002"));
    QCOMPARE(sentWire[1].toHex(), QByteArray("0002000000060106010a007d"));
    if (!pymodbus) {
        QCOMPARE(sim.Command("get 266"), QStringLiteral("3"));
        // An unknown register: the drive's exception, in the standard form, at once.
        const FAST_RESULT r = m.master.ReadRegisters(1, 0xFFF0, 1, &back);
        QCOMPARE(r.nOutcome, int(FAST_EXCEPTION));
        QCOMPARE(r.nException, 2);
    }
    // Another unit behind the gateway does not answer.
    QCOMPARE(m.master.ReadRegisters(2, REG_P1_10, 1, &back).nOutcome, int(FAST_TIMEOUT));
    QVERIFY(m.link.IsOpen());
}

// The simulator answers with a transaction number the master did not send. The master must not
// take that reply, so the read runs into its time-out, value keeps 0xBEEF, and the link reports
// one dropped frame whose reason names the transaction.
void tst_CModbusTcpLink::replyOfAnotherTransactionIsDropped()
{
    ServoSimProcess sim;
    QVERIFY2(sim.Start(m_strProgramDir, 1, {"--listen", "0", "--protocol", "modbus-tcp"}), qPrintable(sim.Error()));
    Master m;
    QVERIFY(m.Open(sim.Address()));
    QCOMPARE(sim.Command("set 266 77"), QStringLiteral("ok"));
    QCOMPARE(sim.Command("other-transaction on"), QStringLiteral("ok"));
    quint16 value = 0xBEEF;
    const FAST_RESULT r = m.master.ReadRegisters(1, REG_P1_10, 1, &value);
    QCOMPARE(r.nOutcome, int(FAST_TIMEOUT));
    QCOMPARE(value, quint16(0xBEEF));  // nothing stored
    const QList<LINK_DROP> dropped = m.link.TakeDropped();
    QCOMPARE(dropped.size(), 1);
    QVERIFY2(dropped[0].strReason.contains("transaction"), qPrintable(dropped[0].strReason));
    // The same connection goes on once the gateway answers properly.
    QCOMPARE(sim.Command("other-transaction off"), QStringLiteral("ok"));
    QVERIFY(m.master.ReadRegisters(1, REG_P1_10, 1, &value).Ok());
    QCOMPARE(value, quint16(77));
}

// The master waits 100 ms while the simulator holds each reply back 200 ms, so the first read
// times out with its reply still on the way. If the master took whatever arrived first, the second
// read would get 11 from register 266 instead of 22 from 267.
void tst_CModbusTcpLink::lateReplyIsNotTakenForTheNext()
{
    ServoSimProcess sim;
    QVERIFY2(sim.Start(m_strProgramDir, 1, {"--listen", "0", "--protocol", "modbus-tcp"}), qPrintable(sim.Error()));
    Master m;
    m.master.SetTimeoutMs(100);
    QVERIFY(m.Open(sim.Address()));
    QCOMPARE(sim.Command("set 266 11"), QStringLiteral("ok"));
    QCOMPARE(sim.Command("set 267 22"), QStringLiteral("ok"));
    QCOMPARE(sim.Command("late 200"), QStringLiteral("ok"));
    quint16 value = 0;
    QCOMPARE(m.master.ReadRegisters(1, REG_P1_10, 1, &value).nOutcome, int(FAST_TIMEOUT));
    QCOMPARE(sim.Command("late 0"), QStringLiteral("ok"));
    // The next request goes out while the answer to the first is still to come; only its
    // own answer is taken, whichever comes first.
    QVERIFY(m.master.ReadRegisters(1, REG_P1_10 + 1, 1, &value).Ok());
    QCOMPARE(value, quint16(22));
    // The late answer, when it comes, is dropped by its transaction.
    QList<LINK_DROP> dropped;
    // Waits up to 40 × 25 ms = 1 s for the late reply to arrive and be dropped, stopping as soon
    // as one drop is seen.
    for (int i = 0; i < 40 && dropped.isEmpty(); ++i) {
        m.link.WaitForBytes(25);
        dropped += m.link.TakeDropped();
    }
    QCOMPARE(dropped.size(), 1);
    // The dropped frame starts with transaction 0001, the first request's. An empty ReadAll shows
    // it was not left in the receive buffer either.
    QCOMPARE(dropped[0].wire.left(2).toHex(), QByteArray("0001"));
    QVERIFY(m.link.ReadAll().isEmpty());
}

// The simulator sends only part of the reply to a four-register read. The master rejects it with a
// reason naming it incomplete and copies nothing, so regs[0] keeps its 1.
void tst_CModbusTcpLink::halfAFrame()
{
    ServoSimProcess sim;
    QVERIFY2(sim.Start(m_strProgramDir, 1, {"--listen", "0", "--protocol", "modbus-tcp"}), qPrintable(sim.Error()));
    Master m;
    QVERIFY(m.Open(sim.Address()));
    QCOMPARE(sim.Command("half-frame on"), QStringLiteral("ok"));
    quint16 regs[4] = {1, 2, 3, 4};
    const FAST_RESULT r = m.master.ReadRegisters(1, REG_P1_10, 4, regs);
    QCOMPARE(r.nOutcome, int(FAST_REJECTED));
    QVERIFY2(r.strReason.contains("incomplete"), qPrintable(r.strReason));
    QCOMPARE(regs[0], quint16(1));
    QCOMPARE(sim.Command("half-frame off"), QStringLiteral("ok"));
    // A fresh connection is in step again.
    QVERIFY(m.Open(sim.Address()));
    QVERIFY(m.master.ReadRegisters(1, REG_P1_10, 4, regs).Ok());
}

// With hangup-after 3 the first two reads still succeed and the third meets the closed connection.
// The 5 s time-out is long enough for the elapsed-time check to tell the closed socket apart from
// a time-out.
void tst_CModbusTcpLink::peerClosesMidway()
{
    ServoSimProcess sim;
    QVERIFY2(sim.Start(m_strProgramDir, 1, {"--listen", "0", "--protocol", "modbus-tcp"}), qPrintable(sim.Error()));
    Master m;
    m.master.SetTimeoutMs(5000);
    QVERIFY(m.Open(sim.Address()));
    QCOMPARE(sim.Command("hangup-after 3"), QStringLiteral("ok"));
    quint16 value = 0;
    QVERIFY(m.master.ReadRegisters(1, REG_P1_10, 1, &value).Ok());
    QVERIFY(m.master.ReadRegisters(1, REG_P1_10, 1, &value).Ok());
    value = 0xBEEF;
    QElapsedTimer t;
    t.start();
    const FAST_RESULT r = m.master.ReadRegisters(1, REG_P1_10, 1, &value);
    // The closed connection ends the wait at once, not after the 5 s time-out.
    QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(r.nOutcome != FAST_OK);
    QVERIFY2(r.strReason.contains("lost the connection to 127.0.0.1"), qPrintable(r.strReason));
    QCOMPARE(value, quint16(0xBEEF));
    QVERIFY(!m.link.IsOpen());
    // The next request is not sent, and says why.
    QCOMPARE(m.master.ReadRegisters(1, REG_P1_10, 1, &value).nOutcome, int(FAST_NO_PORT));
    // Opened again, it works.
    QVERIFY(m.Open(sim.Address()));
    QVERIFY(m.master.ReadRegisters(1, REG_P1_10, 1, &value).Ok());
}

// The reason column holds a part of the error text. The "300 ms" matches the connect time-out that
// Master(300) sets in the test.
void tst_CModbusTcpLink::connectFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refused") << "refused" << "the connection was refused";
    QTest::newRow("never answers") << "blackhole" << "no answer within 300 ms";
    QTest::newRow("unknown host") << "unknown" << "the host is not known";
}

void tst_CModbusTcpLink::connectFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // The listener is made for every row but used only by the blackhole row, where a connect to it
    // gets no answer in time.
    BlackholeListener hole;
    QString address;
    if (kind == QLatin1String("refused"))
        address = QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(NetPeers::FreePort());
    else if (kind == QLatin1String("blackhole")) {
        QVERIFY(hole.IsValid());
        address = QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(hole.Port());
    } else {
        // The .invalid top-level name is reserved and never resolves, so the host lookup fails.
        address = QStringLiteral("modbus-tcp://no-such-gateway.invalid");
    }
    Master m(300);
    QString error;
    QVERIFY(!m.Open(address, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // Only a host that resolved gives an address to name. The unknown-host row has none.
    if (kind != QLatin1String("unknown"))
        QVERIFY2(error.contains("127.0.0.1 port"), qPrintable(error));
    // Failure() keeps the same text Open returned. After a failed connect the link is neither open
    // nor still connecting, so requests end as FAST_NO_PORT.
    QCOMPARE(m.link.Failure(), error);
    QVERIFY(!m.link.IsOpen() && !m.link.IsConnecting());
    quint16 value = 0;
    QCOMPARE(m.master.ReadRegisters(1, REG_P1_10, 1, &value).nOutcome, int(FAST_NO_PORT));
}

// Without SetBlockingConnect(true), OpenNamed returns true at once while the connection is still
// being made. QTRY_VERIFY turns the event loop until the link is open.
void tst_CModbusTcpLink::connectsInTheBackground()
{
    ServoSimProcess sim;
    QVERIFY2(sim.Start(m_strProgramDir, 1, {"--listen", "0", "--protocol", "modbus-tcp"}), qPrintable(sim.Error()));
    CPortLink link{QString()};
    bool arrived = false;
    // The callback is set before opening, so the arrival of the reply is seen through it.
    link.onBytesArrived = [&arrived] { arrived = true; };
    QVERIFY(link.OpenNamed(sim.Address(), nullptr));
    QVERIFY(link.IsConnecting());
    QVERIFY(!link.IsOpen());
    QTRY_VERIFY(link.IsOpen());
    // A read of P1.10 from unit 1, as the engine writes it.
    link.Write(QByteArray::fromHex("0103010a0001a5f4"));
    QTRY_VERIFY(arrived);
    // The reply comes back in RTU form as well: unit 01, function 03, byte count 02. The MBAP
    // header is gone by the time ReadAll hands the bytes over.
    QCOMPARE(link.ReadAll().left(3).toHex(), QByteArray("010302"));
}

// The 60 s connect time-out keeps the attempt pending towards a listener that does not answer.
// Close must end it at once, and an empty Failure() shows that a cancelled attempt is not reported
// as a failure.
void tst_CModbusTcpLink::closeCancelsConnecting()
{
    BlackholeListener hole;
    QVERIFY(hole.IsValid());
    CPortLink link{QString()};
    link.SetConnectTimeoutMs(60000);
    QVERIFY(link.OpenNamed(QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(hole.Port()), nullptr));
    QVERIFY(link.IsConnecting());
    link.Close();
    QVERIFY(!link.IsConnecting() && !link.IsOpen());
    QVERIFY(link.Failure().isEmpty());
}

void tst_CModbusTcpLink::trafficMonitorSeesTheSocket()
{
    ServoSimProcess sim;
    QVERIFY2(sim.Start(m_strProgramDir, 1, {"--listen", "0", "--protocol", "modbus-tcp"}), qPrintable(sim.Error()));
    // The gateway kept as COM5, opened through the tap as the window and the scan do.
    QTemporaryDir dir;
    // SetNetworkPort returns an empty string on success. The link is built on the same folder, so
    // tap.Open(5) reaches the simulator as COM5.
    QCOMPARE(CComPortMap(dir.path()).SetNetworkPort(5, sim.Address()), QString());
    CPortLink link{dir.path()};
    link.SetBlockingConnect(true);
    CTrafficLog log;
    log.SetRecording(true);
    CTrafficTap tap(link, log);
    tap.SetTimeoutMs(300);
    CFastMaster master(tap);
    master.SetTimeoutMs(300);
    master.SetRetries(0);
    QVERIFY(tap.Open(5, nullptr));
    quint64 next = 0;
    // Moves next past what the log holds so far, so the later Since calls see only the frames of
    // the requests below.
    log.Since(0, &next);
    quint16 value = 0;
    QVERIFY(master.ReadRegisters(1, REG_P1_10, 1, &value).Ok());
    QCOMPARE(sim.Command("other-transaction on"), QStringLiteral("ok"));
    master.ReadRegisters(1, REG_P1_10, 1, &value);
    QCOMPARE(sim.Command("other-transaction off"), QStringLiteral("ok"));
    QVERIFY(master.ReadRegisters(1, REG_P1_10, 1, &value).Ok());
    const QVector<TRAFFIC_FRAME> frames = log.Since(next, &next);
    QList<QByteArray> sentWire, replyWire;
    int dropped = 0;
    for (const TRAFFIC_FRAME &f : frames) {
        if (f.byKind == TK_SENT)
            sentWire.append(f.wire);
        if (f.byKind == TK_RECEIVED && f.byVerdict == TV_REPLY)
            replyWire.append(f.wire);
        if (f.byVerdict == TV_OTHER_TRANSACTION)
            ++dropped;
    }
    // The MBAP frames as they went over the socket: transaction, protocol, length, unit.
    QCOMPARE(sentWire.size(), 3);
    QVERIFY2(sentWire[0].startsWith(QByteArray::fromHex("0001000000060103")), qPrintable(sentWire[0].toHex()));
    // Transaction 0003 on the third request shows that the request whose reply was dropped still
    // used up 0002.
    QVERIFY2(sentWire[2].startsWith(QByteArray::fromHex("0003000000060103")), qPrintable(sentWire[2].toHex()));
    QCOMPARE(replyWire.size(), 2);
    // Length 0005 counts the unit, function, byte count and the two data bytes of one register.
    // The dropped reply is not a TV_REPLY, so only two replies are collected.
    QVERIFY2(replyWire[1].startsWith(QByteArray::fromHex("000300000005010302")), qPrintable(replyWire[1].toHex()));
    QCOMPARE(dropped, 1);
    // The connection drops, and is made again: noted, and counted as a reconnect.
    QCOMPARE(sim.Command("hangup-after 1"), QStringLiteral("ok"));
    master.ReadRegisters(1, REG_P1_10, 1, &value);
    tap.Close();
    QVERIFY(tap.Open(5, nullptr));
    QVERIFY(master.ReadRegisters(1, REG_P1_10, 1, &value).Ok());
    bool lost = false, again = false;
    for (const TRAFFIC_FRAME &f : log.Since(next, &next)) {
        lost = lost || (f.byKind == TK_LOST && QString::fromUtf8(f.bytes).contains("lost the connection"));
        again = again || f.byKind == TK_RECONNECTED;
    }
    QVERIFY(lost);
    QVERIFY(again);
    // Only the reopening after the lost connection counts. The first open does not, so the counter
    // stands at 1.
    QCOMPARE(log.Counters().nReconnects, qint64(1));
}

QTEST_GUILESS_MAIN(tst_CModbusTcpLink)
#include "tst_CModbusTcpLink.moc"
