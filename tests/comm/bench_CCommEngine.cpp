// The cost of one engine tick in steady polling, with a drive that answers at once.
// Run by hand for the figure: bench_CCommEngine -minimumvalue 1000
#include "CommTestSupport.h"
#include "FakeSerialLink.h"
#include "MessageRecorder.h"
#include "comm/CCommEngine.h"
#include "definitions/CDefinitionTables.h"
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

}  // namespace

class bench_CCommEngine : public QObject
{
    Q_OBJECT

private slots:
    void steadyPollingTick();
};

void bench_CCommEngine::steadyPollingTick()
{
    auto defs = std::make_unique<CDefinitionTables>();
    defs->m_nComPort = 1;
    defs->m_nExcFrameLen = 8;
    InstantLink link;
    FakeCommView view;
    MessageRecorder boxes;
    CCommEngine eng(*defs, link, view);
    eng.InitComm();
    PollingMonitor monitor(eng);
    eng.SetMonitor(&monitor);
    eng.m_bPortWanted = 1;
    eng.m_bPortOpen = 1;
    link.m_bOpen = true;
    for (int i = 0; i < 30; ++i)  // into steady polling
        eng.OnTimer();
    const int framesBefore = link.m_nFrames;

    QBENCHMARK {
        eng.OnTimer();
    }
    eng.SetMonitor(nullptr);
    QVERIFY(framesBefore > 0);
    for (int v : monitor.m_Values)
        QVERIFY(v > 0);
    QVERIFY(boxes.m_Shown.isEmpty());
}

QTEST_GUILESS_MAIN(bench_CCommEngine)
#include "bench_CCommEngine.moc"
