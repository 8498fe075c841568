// The cost of one engine tick in steady polling, with a drive that answers at once: on the
// plain link (the yardstick), through the traffic monitor's tap while it does not record,
// and while it records into a full ring (every frame replaces the oldest).
// Run by hand for the figures: bench_CCommEngine -minimumvalue 1000
#include "CommTestSupport.h"
#include "FakeSerialLink.h"
#include "MessageRecorder.h"
#include "core/line/CCommEngine.h"
#include "core/line/CTrafficTap.h"
#include "core/series/CDefinitionTables.h"
#include <QtTest>
#include <memory>

namespace {

// A drive that answers every request the moment it is written.
class InstantLink : public FakeSerialLink
{
public:
    void Write(const QByteArray &frame) override
    {
        ++m_nFrames;
        Deliver(ReplyFor(frame, m_nFrames));
    }
    int m_nFrames = 0;
};

// The monitor's poll: one read every third tick, cycling over five registers.
class PollingMonitor : public IMonitorSteps
{
public:
    explicit PollingMonitor(CCommEngine &e) : m_e(e) {}
    void RefreshMonitor() override {}
    void PollMonitor() override
    {
        if (m_nTicks > 0 && --m_nTicks > 0)
            return;
        m_nTicks = 3;
        COMM_REQUEST r = Req(REQ_READ16, PRIO_POLL, 1, 0x100 + m_nStep, &m_Values[m_nStep]);
        m_e.EnqueuePoll(r);
        m_nStep = (m_nStep + 1) % 5;
    }
    CCommEngine &m_e;
    int m_nTicks = 3;
    int m_nStep = 0;
    int m_Values[5] = {};
};

enum Mode { PLAIN, TAP_IDLE, TAP_RECORDING };

}  // namespace

class bench_CCommEngine : public QObject
{
    Q_OBJECT

private slots:
    void steadyPollingTick_data();
    void steadyPollingTick();
};

void bench_CCommEngine::steadyPollingTick_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("plain link") << int(PLAIN);
    QTest::newRow("traffic tap, not recording") << int(TAP_IDLE);
    QTest::newRow("traffic tap, recording into a full ring") << int(TAP_RECORDING);
}

void bench_CCommEngine::steadyPollingTick()
{
    QFETCH(int, mode);
    auto defs = std::make_unique<CDefinitionTables>();
    defs->m_nComPort = 1;
    defs->m_nExcFrameLen = 8;
    InstantLink link;
    CTrafficLog log;
    CTrafficTap tap(link, log);
    tap.SetTimeoutMs(2000);
    log.SetRecording(mode == TAP_RECORDING);
    FakeCommView view;
    MessageRecorder boxes;
    CCommEngine eng(*defs, mode == PLAIN ? static_cast<ISerialLink &>(link) : tap, view);
    eng.InitComm();
    PollingMonitor monitor(eng);
    eng.SetMonitor(&monitor);
    eng.m_bPortWanted = 1;
    eng.m_bPortOpen = 1;
    link.m_bOpen = true;
    for (int i = 0; i < 30; ++i)  // into steady polling
        eng.OnTimer();
    // A full ring: every frame noted from now on replaces one that holds its own bytes.
    while (mode == TAP_RECORDING && log.NextSeq() < quint64(log.Capacity())) {
        TRAFFIC_FRAME old;
        old.byKind = TK_SENT;
        old.bytes = WithCrc(Hex("010301000001"));
        log.Add(old);
    }
    const qint64 prefilled = log.Counters().nRequests;
    const int framesBefore = link.m_nFrames;

    QBENCHMARK {
        eng.OnTimer();
    }
    eng.SetMonitor(nullptr);
    QVERIFY(framesBefore > 0);
    for (int v : monitor.m_Values)
        QVERIFY(v > 0);
    QVERIFY(boxes.m_Shown.isEmpty());
    const TRAFFIC_COUNTERS c = log.Counters();
    if (mode == TAP_RECORDING) {
        // Every request noted with its regular reply, and the ring full.
        QCOMPARE(c.nRequests - prefilled, qint64(link.m_nFrames - framesBefore));
        QCOMPARE(c.nReplies, qint64(link.m_nFrames));
        QCOMPARE(log.Size(), log.Capacity());
    } else {
        QCOMPARE(c.nRequests, 0);
    }
}

QTEST_GUILESS_MAIN(bench_CCommEngine)
#include "bench_CCommEngine.moc"
