// The trend's hook on the monitor: one sample for each poll cycle the monitor completes,
// holding that cycle's values, stamped by the feed's clock; nothing asked of the line.
#include "FakeSerialLink.h"
#include "MessageRecorder.h"
#include "core/line/CCommEngine.h"
#include "core/line/CModbusCodec.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CMonitor.h"
#include "core/series/COperationCommands.h"
#include "core/record/CTrendFeed.h"
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

constexpr int REG_BASE = 0x1000;
int Reg(int row) { return REG_BASE + row * 4; }

}  // namespace

class tst_CTrendFeed : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void oneSamplePerCycle();
    void cycleWithoutItsLastReplyGivesNoSample();
    void listensOnlyWhileItLives();
    void staleValuesAreNoPoints();

private:
    // One tick; a request sent in it is answered from m_Regs unless m_nSilentAddr names it.
    void Tick();
    // Sets every polled register of the cycle from a base value.
    void SetRegisters(int base);

    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<FakeSerialLink> m_pLink;
    std::unique_ptr<FakeCommView> m_pView;
    std::unique_ptr<CCommEngine> m_pEngine;
    std::unique_ptr<CMonitor> m_pMonitor;
    QMap<int, quint16> m_Regs;
    int m_nSilentAddr = -1;
    int m_nRefusedAddr = -1;  // answered with an exception
    qint64 m_nNowMs = 0;
};

void tst_CTrendFeed::init()
{
    m_pDefs = std::make_unique<CDefinitionTables>();
    for (int row = 1; row <= OP_CODE_STOP; ++row)
        m_pDefs->m_OperationValue[row] = Reg(row);
    m_pDefs->m_ParamText[2][PT_DEFAULT] = QStringLiteral("3");  // set speed in row 14
    m_pDefs->m_nExcFrameLen = 8;
    m_pLink = std::make_unique<FakeSerialLink>();
    m_pView = std::make_unique<FakeCommView>();
    m_pEngine = std::make_unique<CCommEngine>(*m_pDefs, *m_pLink, *m_pView);
    m_pEngine->InitComm();
    m_pMonitor = std::make_unique<CMonitor>(*m_pEngine);
    m_pEngine->SetMonitor(m_pMonitor.get());
    m_pLink->m_bOpen = true;
    m_pEngine->m_bPortWanted = 1;
    m_pEngine->m_bPortOpen = 1;
    m_Regs.clear();
    m_nSilentAddr = -1;
    m_nRefusedAddr = -1;
    m_pDefs->m_nComPort = 1;
    m_nNowMs = 1000000;
}

void tst_CTrendFeed::cleanup()
{
    m_pEngine->SetMonitor(nullptr);
    m_pMonitor.reset();
    m_pEngine.reset();
    m_pView.reset();
    m_pLink.reset();
    m_pDefs.reset();
}

void tst_CTrendFeed::Tick()
{
    m_nNowMs += 20;
    const qsizetype sent = m_pLink->m_Written.size();
    m_pEngine->OnTimer();
    if (m_pLink->m_Written.size() == sent)
        return;
    const QByteArray &frame = m_pLink->m_Written.last();
    const int addr = quint8(frame[2]) * 256 + quint8(frame[3]);
    if (addr == m_nRefusedAddr) {
        // The series' exception frame: slave, function with bit 7, code, padded to 8 bytes.
        m_pLink->Deliver(QByteArray(1, frame[0]) + char(quint8(frame[1]) | FN_EXCEPTION_BIT) + char(2) + QByteArray(5, '\0'));
        return;
    }
    if (addr != m_nSilentAddr)
        m_pLink->Deliver(FakeSerialLink::RegisterReply(frame, m_Regs));
}

void tst_CTrendFeed::SetRegisters(int base)
{
    m_Regs[Reg(OP_SPEED)] = quint16(base);
    m_Regs[Reg(OP_VOLTAGE)] = quint16(base + 1);
    m_Regs[Reg(OP_CURRENT)] = quint16(base + 2);
    m_Regs[Reg(OP_RUN_STATE)] = quint16(base + 3);
    m_Regs[Reg(OP_ALARM)] = quint16(base + 4);
    m_Regs[Reg(OP_GIVEN)] = quint16(base + 5);  // low word first
    m_Regs[Reg(OP_GIVEN) + 1] = 1;
    m_Regs[Reg(OP_FEEDBACK)] = quint16(base + 6);
    m_Regs[Reg(OP_FEEDBACK) + 1] = 0xFFFF;
    m_Regs[Reg(OP_SPEED_SET_B)] = quint16(base + 7);
}

void tst_CTrendFeed::oneSamplePerCycle()
{
    CTrendFeed feed(*m_pMonitor, *m_pDefs);
    feed.SetClock([this] { return m_nNowMs; });
    QList<qint64> completedAt;
    // Each cycle's registers hold their own values; they change the moment a cycle ends.
    SetRegisters(100);
    for (int tick = 0; tick < 5 * 24 + 2; ++tick) {
        const int before = feed.History().Size();
        Tick();
        if (feed.History().Size() > before) {
            completedAt << m_nNowMs;
            SetRegisters(100 * (feed.History().Size() + 1));
        }
    }
    const int frames = int(m_pLink->m_Written.size());
    QCOMPARE(feed.History().Size(), 5);
    QCOMPARE(frames, 5 * 8);  // the trend asked for nothing of its own
    for (int k = 0; k < 5; ++k) {
        const TREND_SAMPLE &s = feed.History().At(k);
        const int base = 100 * (k + 1);
        QCOMPARE(s.nTimeMs, completedAt[k]);
        QCOMPARE(s.nRaw[TC_SPEED], base);
        QCOMPARE(s.nRaw[TC_VOLTAGE], base + 1);
        QCOMPARE(s.nRaw[TC_CURRENT], base + 2);
        QCOMPARE(s.nState, base + 3);
        QCOMPARE(s.nAlarm, base + 4);
        QCOMPARE(s.nRaw[TC_GIVEN], 0x10000 + base + 5);
        QCOMPARE(s.nRaw[TC_FEEDBACK], -0x10000 + base + 6);
        QCOMPARE(s.nRaw[TC_SET_SPEED], base + 7);
    }
    // A cycle is 24 ticks of 20 ms.
    QCOMPARE(completedAt[4] - completedAt[3], qint64(24 * 20));
}

void tst_CTrendFeed::cycleWithoutItsLastReplyGivesNoSample()
{
    MessageRecorder boxes;
    CTrendFeed feed(*m_pMonitor, *m_pDefs);
    SetRegisters(100);
    auto runUntil = [this, &feed](int samples, int ticks) {
        for (int i = 0; i < ticks && feed.History().Size() < samples; ++i)
            Tick();
    };
    runUntil(1, 100);
    QCOMPARE(feed.History().Size(), 1);

    // The drive gives no answer to the set speed: that cycle never completes. While the
    // line waits out the time-out nothing is read afresh: the trend marks a gap, once.
    m_nSilentAddr = Reg(OP_SPEED_SET_B);
    SetRegisters(200);
    runUntil(3, 24 + 3 + TIMEOUT_TICKS + 2);
    QCOMPARE(feed.History().Size(), 2);
    QCOMPARE(int(feed.History().At(1).byMissing), int(TREND_NOTHING));
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("Communication time out!")});

    // Once the drive answers again, the next cycle completes with what it read.
    m_nSilentAddr = -1;
    SetRegisters(300);
    runUntil(3, 300);
    QCOMPARE(feed.History().Size(), 3);
    QVERIFY(feed.History().At(2).Has(TC_SET_SPEED));
    QCOMPARE(feed.History().At(2).nRaw[TC_SET_SPEED], 307);
}

// A value the drive stops giving (an exception for its register) is missing from the
// samples once it is two cycles old, the others go on; closing the port leaves one gap.
void tst_CTrendFeed::staleValuesAreNoPoints()
{
    MessageRecorder boxes;
    CTrendFeed feed(*m_pMonitor, *m_pDefs);
    feed.SetClock([this] { return m_nNowMs; });
    SetRegisters(100);
    for (int i = 0; i < 3 * 24; ++i)
        Tick();
    QCOMPARE(int(feed.History().Newest().byMissing), 0);

    m_nRefusedAddr = Reg(OP_VOLTAGE);
    for (int i = 0; i < 3 * 24; ++i)
        Tick();
    const TREND_SAMPLE &s = feed.History().Newest();
    QVERIFY(!s.Has(TC_VOLTAGE));
    QCOMPARE(int(s.byMissing), 1 << TC_VOLTAGE);

    const int before = feed.History().Size();
    m_pEngine->OnOpenPort();  // Close port
    for (int i = 0; i < 5 * 24; ++i)
        Tick();
    QCOMPARE(feed.History().Size(), before + 1);
    QCOMPARE(int(feed.History().Newest().byMissing), int(TREND_NOTHING));
    QVERIFY(boxes.m_Shown.isEmpty());
}

void tst_CTrendFeed::listensOnlyWhileItLives()
{
    SetRegisters(100);
    CTrendFeed staying(*m_pMonitor, *m_pDefs);
    {
        CTrendFeed leaving(*m_pMonitor, *m_pDefs);
        for (int i = 0; i < 30; ++i)
            Tick();
        QCOMPARE(leaving.History().Size(), 1);
    }
    // The monitor no longer calls the feed that went (which would crash here).
    for (int i = 0; i < 24; ++i)
        Tick();
    QCOMPARE(staying.History().Size(), 2);
}

QTEST_GUILESS_MAIN(tst_CTrendFeed)
#include "tst_CTrendFeed.moc"
