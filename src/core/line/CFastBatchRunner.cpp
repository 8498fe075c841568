#include "core/line/CFastBatchRunner.h"
#include "core/base/VqClock.h"
#include "core/line/CTrafficTap.h"
#include "core/series/CDefinitionTables.h"
#include <QThread>

namespace {

quint8 BatchReplyOf(int outcome)
{
    switch (outcome) {
    case FAST_OK: return BR_ANSWERED;
    case FAST_EXCEPTION: return BR_EXCEPTION;
    case FAST_REJECTED: return BR_REJECTED;
    case FAST_TIMEOUT: return BR_TIMEOUT;
    default: return BR_NONE;  // not sent: stopped, the port closed, an earlier read failed
    }
}

}  // namespace

CFastBatchRunner::CFastBatchRunner(ISerialLink &link, CTrafficTap *tap) : m_link(link), m_pTap(tap) {}

CFastBatchRunner::~CFastBatchRunner()
{
    if (!m_pThread)
        return;
    Stop();
    m_pThread->wait();
    m_link.onBytesArrived = std::move(m_SavedArrival);
}

bool CFastBatchRunner::TakesBatch(const CCommEngine &engine) const
{
    return engine.Defs().m_bFastTransfers && m_link.CanMoveToThread();
}

void CFastBatchRunner::Begin(CCommEngine &engine)
{
    const CDefinitionTables &defs = engine.Defs();
    m_bWrite = engine.m_bDownloadAll != 0;
    m_nSlave = engine.m_nServoId;
    m_Line = SerialLineSettings();
    CSerialLink::ParseSettings(defs.m_strCommSettings, &m_Line);
    // After a time-out the engine keeps the line quiet for a late answer; so does the master.
    m_bSettled = engine.m_nQuietTicks == 0;
    m_Rows.clear();
    m_Items.clear();
    m_Values.clear();
    m_Results.clear();
    // The rows the engine's own batch would ask for, in table order.
    const int rows = qMin(defs.m_nParamCount, PARAM_ROWS);
    for (int r = 1; r < rows; ++r) {
        const int count = engine.BatchRequestCount(r);
        if (count == 0)
            continue;
        m_Rows.append(r);
        m_Items.append(REG_ITEM{defs.m_ParamAddr[r], count});
        if (m_bWrite)
            m_Values.append(defs.m_ParamValue[r]);
    }

    m_nProgress = 0;
    m_nRequests = 0;
    m_bStop = false;
    m_bDone = false;
    m_bUnsettled = false;
    m_nStartNs = VqNowNs();
    m_pHome = QThread::currentThread();
    // The engine hears nothing of the line while it is lent.
    m_SavedArrival = std::move(m_link.onBytesArrived);
    m_link.onBytesArrived = nullptr;
    if (m_pTap) {
        m_nTapTimeoutMs = m_pTap->TimeoutMs();
        m_pTap->SetTimeoutMs(TIMEOUT_MS);
    }
    m_pThread.reset(QThread::create([this] { Run(); }));
    m_link.MoveToThread(m_pThread.get());
    m_pThread->start();
}

void CFastBatchRunner::Run()
{
    CFastMaster::PreciseSleeps();
    {
        CFastMaster master(m_link);
        master.SetLineSettings(m_Line);
        master.SetTimeoutMs(TIMEOUT_MS);
        master.SetCancelFlag(&m_bStop);
        // The engine's last request has ended (none was given up lately, or it would
        // keep the line quiet): the line is quiet from now on.
        if (m_bSettled)
            master.LineQuietSince(CFastMaster::Clock::now());
        else
            master.LineOpened();
        master.onTransaction = [this](const FAST_TRANSACTION &) { ++m_nRequests; };
        if (!m_bWrite) {
            master.SetRetries(READ_RETRIES);
            CBlockReader reader(master);
            reader.onProgress = [this](int done, int) { m_nProgress = done; };
            reader.Read(m_nSlave, m_Items, false, &m_Values, &m_Results);
        } else {
            // A write is sent once: a drive that took it but whose answer was lost must
            // not be written twice.
            master.SetRetries(0);
            m_Results.fill(FAST_RESULT(), m_Rows.size());
            for (int i = 0; i < m_Rows.size(); ++i) {
                const REG_ITEM &item = m_Items[i];
                const FAST_RESULT r = item.nCount == 2 ? master.WriteRegister32(m_nSlave, item.nAddr, m_Values[i])
                                                       : master.WriteRegister(m_nSlave, item.nAddr, m_Values[i]);
                m_Results[i] = r;
                if (r.nOutcome == FAST_CANCELLED || r.nOutcome == FAST_NO_PORT)
                    break;
                m_nProgress = i + 1;
            }
        }
        m_bUnsettled = !master.IsSettled();
    }
    m_link.MoveToThread(m_pHome);
    m_nElapsedNs = VqNowNs() - m_nStartNs;
    m_bDone = true;
}

bool CFastBatchRunner::Collect(CCommEngine &engine, bool wait)
{
    if (!m_pThread)
        return true;
    if (!wait && !m_bDone)
        return false;
    m_pThread->wait();
    m_pThread.reset();
    m_link.onBytesArrived = std::move(m_SavedArrival);
    if (m_pTap)
        m_pTap->SetTimeoutMs(m_nTapTimeoutMs);

    CDefinitionTables &defs = engine.Defs();
    int *dest = engine.m_bReadShadow ? engine.m_ShadowValue : defs.m_ParamValue;
    int answered = 0;
    for (int i = 0; i < m_Rows.size(); ++i) {
        const int r = m_Rows[i];
        const quint8 reply = i < m_Results.size() ? BatchReplyOf(m_Results[i].nOutcome) : quint8(BR_NONE);
        engine.m_BatchReply[r] = reply;
        if (reply == BR_ANSWERED) {
            ++answered;
            if (!m_bWrite)
                dest[r] = m_Values[i];
        }
        if (reply == BR_ANSWERED || reply == BR_EXCEPTION)
            ++engine.m_nAnswers;
    }
    engine.m_nBatchProgress = answered;
    // A late answer to the last request given up must not pass for the engine's next; a
    // line the master left settled is quiet already.
    engine.m_nQuietTicks = m_bUnsettled ? TIMEOUT_TICKS : 0;
    return true;
}
