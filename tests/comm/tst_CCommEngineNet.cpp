// The window's engine on a network port kept as COM7: it connects in the background while
// the ticks go on, says once why a connection failed or dropped, stops waiting at once
// when it drops, and connects again on the next Open port. The peer is servo-sim's
// Modbus TCP server.
#include "FakeSerialLink.h"
#include "MessageRecorder.h"
#include "NetPeers.h"
#include "ServoSimProcess.h"
#include "core/base/ResourceIds.h"
#include "core/line/CComPortMap.h"
#include "core/line/CCommEngine.h"
#include "core/line/CPortLink.h"
#include "core/series/CDefinitionTables.h"
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>

namespace {

constexpr int COM = 7;
// A value put in a destination before a read, so a test can tell that nothing was stored from any
// value the engine stores.
constexpr int UNTOUCHED = 0x5A5A5A5A;
// The register the tests read; connectsInTheBackground first sets it to 321 in the simulator.
constexpr int REG_P1_10 = 266;

// Each rig owns a temporary directory; the port map is written there first, and the link is built
// from the same path, so the link finds COM7's network address. Members are destroyed in reverse
// order, so eng, declared last and built from *defs and *link, goes before them.
struct NetRig {
    QTemporaryDir dir;
    std::unique_ptr<CDefinitionTables> defs = std::make_unique<CDefinitionTables>();
    std::unique_ptr<CPortLink> link;
    FakeCommView view;
    MessageRecorder boxes;
    std::unique_ptr<CCommEngine> eng;

    explicit NetRig(const QString &address, int connectTimeoutMs = 2000)
    {
        CComPortMap map(dir.path());
        // The returned text is empty on success, and Q_ASSERT checks this only in debug builds.
        const QString bad = map.SetNetworkPort(COM, address);
        Q_ASSERT(bad.isEmpty());
        link = std::make_unique<CPortLink>(dir.path());
        // connectFailureIsOneBox passes 300, so the never-answering case fails with the "no answer
        // within 300 ms" reason it expects.
        link->SetConnectTimeoutMs(connectTimeoutMs);
        defs->m_nComPort = COM;
        defs->m_strCommSettings = QStringLiteral("115200,N,8,1");
        // gatewayExceptionEndsTheRequest expects a 5-byte exception from the gateway to still end
        // a request, although this length is 8.
        defs->m_nExcFrameLen = 8;
        eng = std::make_unique<CCommEngine>(*defs, *link, view);
        eng->InitComm();
    }

    // One tick of the window: the socket's events, then the engine's steps.
    void Tick(int n = 1)
    {
        // Socket events are processed before each OnTimer, so the engine sees connects, data and
        // drops as they happen.
        for (int i = 0; i < n; ++i) {
            QCoreApplication::processEvents();
            eng->OnTimer();
        }
    }
    // Ticks until cond holds, at most limit ticks a millisecond or so apart; the ticks taken, or -1.
    template <typename F>
    int TickUntil(F cond, int limit = 3000)
    {
        // The condition is checked only after a tick, so a condition already true costs one tick
        // and a success returns at least 1.
        for (int t = 1; t <= limit; ++t) {
            Tick();
            if (cond())
                return t;
            // Real time must pass for network events; with the default limit, a wait gives up with
            // -1 after about 1.5 s of sleeping alone.
            QThread::usleep(500);
        }
        return -1;
    }
    QString State() const { return view.m_Texts.value(IDC_STATIC_PORTSTATE); }
    QString Button() const { return view.m_Texts.value(IDC_BTN_OPENPORT); }
    void Read(int addr, int *dest)
    {
        // A read of one 16-bit register from drive 1 at parameter priority; the answer lands in
        // *dest, so dest must outlive the request.
        COMM_REQUEST r;
        r.byKind = REQ_READ16;
        r.byPriority = PRIO_PARAM;
        r.bySlave = 1;
        r.nAddr = addr;
        r.nCount = 1;
        r.pDest = dest;
        eng->EnqueueCommand(r);
    }
};

}  // namespace

class tst_CCommEngineNet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void connectsInTheBackground();
    void connectFailureIsOneBox_data();
    void connectFailureIsOneBox();
    void closePortCancelsConnecting();
    void dropEndsTheWaitAtOnce();
    void replyOfAnotherTransactionStoresNothing();
    void gatewayExceptionEndsTheRequest();

private:
    bool StartSim(ServoSimProcess &sim);
    QString m_strProgramDir;
};

void tst_CCommEngineNet::initTestCase()
{
    // Every test that starts the simulator needs this directory, so initTestCase fails the run
    // when the variable is unset.
    m_strProgramDir = qEnvironmentVariable("VQ_PROGRAM_DIR");
    QVERIFY2(!m_strProgramDir.isEmpty(), "VQ_PROGRAM_DIR is not set");
}

bool tst_CCommEngineNet::StartSim(ServoSimProcess &sim)
{
    // Port 0 lets the system choose a free port; sim.Address() then hands the real one to the rig.
    return sim.Start(m_strProgramDir, 1, {"--listen", "0", "--protocol", "modbus-tcp"});
}

void tst_CCommEngineNet::connectsInTheBackground()
{
    ServoSimProcess sim;
    QVERIFY2(StartSim(sim), qPrintable(sim.Error()));
    QCOMPARE(sim.Command("set 266 321"), QStringLiteral("ok"));
    NetRig rig(sim.Address());
    // Opening only flips the button here; the connection is begun by the timer ticks.
    rig.eng->OnOpenPort();
    QCOMPARE(rig.Button(), QStringLiteral("Close port"));
    // The supervision's first run starts the connection and says so; the ticks go on.
    rig.eng->OnTimer();
    rig.eng->OnTimer();
    rig.eng->OnTimer();
    rig.eng->OnTimer();
    rig.eng->OnTimer();
    QCOMPARE(rig.State(), QStringLiteral("COM7 port is connecting..."));
    QVERIFY(!rig.eng->m_bPortOpen);
    QVERIFY(rig.TickUntil([&] { return rig.eng->m_bPortOpen == 1; }) > 0);
    QCOMPARE(rig.State(), QStringLiteral("COM7 port is connected!"));
    int value = UNTOUCHED;
    rig.Read(REG_P1_10, &value);
    QVERIFY(rig.TickUntil([&] { return value != UNTOUCHED; }) > 0);
    QCOMPARE(value, 321);
    QVERIFY(rig.boxes.m_Shown.isEmpty());
}

void tst_CCommEngineNet::connectFailureIsOneBox_data()
{
    QTest::addColumn<bool>("blackhole");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refused") << false << "the connection was refused";
    QTest::newRow("never answers") << true << "no answer within 300 ms";
}

void tst_CCommEngineNet::connectFailureIsOneBox()
{
    QFETCH(bool, blackhole);
    QFETCH(QString, reason);
    BlackholeListener hole;
    // A free port has no listener, so the connection is refused; the hole's port gives the case
    // where the peer never answers.
    const int port = blackhole ? hole.Port() : NetPeers::FreePort();
    NetRig rig(QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(port), 300);
    rig.eng->OnOpenPort();
    // m_bPortWanted clears once the engine gives up on the port; the 20 extra ticks check that no
    // second box follows.
    QVERIFY(rig.TickUntil([&] { return !rig.eng->m_bPortWanted; }) > 0);
    rig.Tick(20);
    QCOMPARE(rig.boxes.Texts(), QStringList{QStringLiteral("COM7 could not connect to 127.0.0.1 port %1: %2.").arg(port).arg(reason)});
    QCOMPARE(rig.State(), QStringLiteral("COM7 port is invaild!"));
    QCOMPARE(rig.Button(), QStringLiteral("Open port"));
    QVERIFY(!rig.link->IsConnecting() && !rig.link->IsOpen());
}

void tst_CCommEngineNet::closePortCancelsConnecting()
{
    BlackholeListener hole;
    NetRig rig(QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(hole.Port()), 60000);
    rig.eng->OnOpenPort();
    // With a 60-second connect time-out, the attempt is surely still running when the button is
    // pressed again.
    QVERIFY(rig.TickUntil([&] { return rig.link->IsConnecting(); }, 10) > 0);
    // Pressing the button again acts as Close port and must stop the attempt at once, without
    // another tick.
    rig.eng->OnOpenPort();  // Close port
    QVERIFY(!rig.link->IsConnecting());
    QCOMPARE(rig.State(), QStringLiteral("COM7 port is close!"));
    // Ticks after the cancel prove the abandoned attempt raises no box later.
    rig.Tick(20);
    QVERIFY(rig.boxes.m_Shown.isEmpty());
}

void tst_CCommEngineNet::dropEndsTheWaitAtOnce()
{
    ServoSimProcess sim;
    QVERIFY2(StartSim(sim), qPrintable(sim.Error()));
    NetRig rig(sim.Address());
    rig.eng->OnOpenPort();
    QVERIFY(rig.TickUntil([&] { return rig.eng->m_bPortOpen == 1; }) > 0);
    int first = UNTOUCHED, second = UNTOUCHED;
    rig.Read(REG_P1_10, &first);
    QVERIFY(rig.TickUntil([&] { return first != UNTOUCHED; }) > 0);
    // The gateway goes away on the next request.
    QCOMPARE(sim.Command("hangup-after 1"), QStringLiteral("ok"));
    rig.Read(REG_P1_10, &second);
    const int ticks = rig.TickUntil([&] { return !rig.eng->m_bPortWanted; });
    QVERIFY(ticks > 0);
    // Ending within half the time-out shows the drop ended the wait, not the time-out.
    QVERIFY2(ticks < TIMEOUT_TICKS / 2, qPrintable(QString::number(ticks)));
    QVERIFY(!rig.eng->m_bLineBusy);
    QCOMPARE(second, UNTOUCHED);
    QCOMPARE(rig.boxes.m_Shown.size(), 1);
    QVERIFY2(rig.boxes.m_Shown[0].text.startsWith(QStringLiteral("COM7 lost the connection to 127.0.0.1 port")),
             qPrintable(rig.boxes.m_Shown[0].text));
    QCOMPARE(rig.State(), QStringLiteral("COM7 port is disconnected!"));
    QCOMPARE(rig.Button(), QStringLiteral("Open port"));
    // Shown once: no time-out box follows.
    rig.Tick(TIMEOUT_TICKS + 10);
    QCOMPARE(rig.boxes.m_Shown.size(), 1);
    // Open port connects again.
    rig.eng->OnOpenPort();
    QVERIFY(rig.TickUntil([&] { return rig.eng->m_bPortOpen == 1; }) > 0);
    rig.Read(REG_P1_10, &second);
    QVERIFY(rig.TickUntil([&] { return second != UNTOUCHED; }) > 0);
    // After reconnecting, the register reads the same value as before the drop.
    QCOMPARE(second, first);
}

void tst_CCommEngineNet::replyOfAnotherTransactionStoresNothing()
{
    ServoSimProcess sim;
    QVERIFY2(StartSim(sim), qPrintable(sim.Error()));
    NetRig rig(sim.Address());
    rig.eng->OnOpenPort();
    QVERIFY(rig.TickUntil([&] { return rig.eng->m_bPortOpen == 1; }) > 0);
    // The simulator now answers with another transaction's id; such a reply stores nothing, the
    // request ends by time-out and the port stays open.
    QCOMPARE(sim.Command("other-transaction on"), QStringLiteral("ok"));
    int value = UNTOUCHED;
    rig.Read(REG_P1_10, &value);
    QVERIFY(rig.TickUntil([&] { return rig.boxes.m_Shown.size() > 0; }) > 0);
    QCOMPARE(rig.boxes.Texts(), QStringList{QStringLiteral("Communication time out!")});
    QCOMPARE(value, UNTOUCHED);
    QVERIFY(rig.eng->m_bPortOpen);
}

void tst_CCommEngineNet::gatewayExceptionEndsTheRequest()
{
    ServoSimProcess sim;
    QVERIFY2(StartSim(sim), qPrintable(sim.Error()));
    NetRig rig(sim.Address());
    rig.eng->OnOpenPort();
    QVERIFY(rig.TickUntil([&] { return rig.eng->m_bPortOpen == 1; }) > 0);
    int value = UNTOUCHED;
    rig.Read(0xFFF0, &value);  // no such register: exception 02 in the standard 5 bytes
    // Waiting first for the request to be on the line makes the next wait measure only how soon
    // the exception reply ends it.
    QVERIFY(rig.TickUntil([&] { return rig.eng->m_bLineBusy == 1; }) > 0);
    // Done with the answer, long before the time-out.
    QVERIFY(rig.TickUntil([&] { return rig.eng->m_bLineBusy == 0; }, TIMEOUT_TICKS / 2) > 0);
    QCOMPARE(value, UNTOUCHED);
    QVERIFY(rig.boxes.m_Shown.isEmpty());
}

QTEST_GUILESS_MAIN(tst_CCommEngineNet)
#include "tst_CCommEngineNet.moc"
