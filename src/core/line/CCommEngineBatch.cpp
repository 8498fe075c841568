#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CWriteRule.h"
#include "core/base/ResourceIds.h"
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

// Read-all and download batches: the queue refilled with one parameter row a request, and
// each row's outcome kept for the read-back.

namespace {

bool IsRead(quint8 kind)
{
    return kind == REQ_READ16 || kind == REQ_READ32;
}

// The row of a table entry a request points at, or -1 when it points elsewhere.
int RowOf(const int *table, const int *p)
{
    const std::less<const int *> before;
    if (!p || before(p, table) || !before(p, table + PARAM_ROWS))
        return -1;
    return int(p - table);
}

}  // namespace

void CCommEngine::StartReadBatch()
{
    m_nCurParam = 0;
    m_bReadAll = 1;
    ArmBatch();
}

void CCommEngine::StartDownloadBatch()
{
    m_bDownloadAll = 1;
    m_nCurParam = 0;
    ArmBatch();
}

void CCommEngine::StartShadowReadBatch(const quint8 *rows)
{
    m_bReadShadow = 1;
    m_bBatchLimited = rows != nullptr;
    if (rows)
        std::memcpy(m_BatchRows, rows, sizeof m_BatchRows);
    StartReadBatch();
}

void CCommEngine::StartLimitedDownloadBatch(const quint8 *rows)
{
    m_bBatchLimited = 1;
    std::memcpy(m_BatchRows, rows, sizeof m_BatchRows);
    StartDownloadBatch();
}

// The rest of a batch start, common to both kinds: waiting requests are dropped and the
// port cannot be closed or reconfigured until the batch ends.
void CCommEngine::ArmBatch()
{
    FreeQueue();
    View().EnableControl(IDC_BTN_OPENPORT, false);
    View().EnableControl(IDC_BTN_CONFIG, false);
    m_bBatchEnd = 0;
    m_bBulkBusy = 1;
    m_nBatchProgress = 0;
    std::memset(m_BatchReply, BR_NONE, sizeof m_BatchReply);
    m_bRunnerBatch = m_pRunner && m_pRunner->TakesBatch(*this);
}

// A runner's batch: the request on the line ends as any does, then the runner has the
// line until it is done or stopped.
void CCommEngine::RunnerTick()
{
    if (!m_bLineLent) {
        ProcessReply();
        CheckTimeout();
        if (m_bBatchEnd) {
            EndBatch(true);  // stopped before it began
            return;
        }
        if (m_bLineBusy || !m_bRunnerBatch)
            return;
        m_bLineLent = 1;
        m_pRunner->Begin(*this);
        return;
    }
    m_nBatchProgress = m_pRunner->Progress();
    if (m_pRunner->Collect(*this, false)) {
        m_bLineLent = 0;
        // A drive that fell silent gets the paced batch's box; a connection lost has its own.
        const bool timedOut = std::find(std::begin(m_BatchReply), std::end(m_BatchReply), quint8(BR_TIMEOUT))
                              != std::end(m_BatchReply);
        EndBatch(false);
        if (timedOut && m_link.IsOpen())
            WarnTimeout(m_nServoId);
    }
}

// Every request on the line ends here, whatever became of it: the drive is counted as
// answering, the monitor learns how its reads fare, and a batch remembers how its request
// ended, by its row. A request left on the line from before the batch (a monitor read,
// another kind) is not the batch's.
void CCommEngine::NoteBatchReply(quint8 reply)
{
    if (reply == BR_ANSWERED || reply == BR_EXCEPTION)
        ++m_nAnswers;
    if (m_pMonitor)
        m_pMonitor->RequestEnded(m_InFlight, reply);
    const bool read = IsRead(m_InFlight.byKind);
    if (!(read ? m_bReadAll : m_bDownloadAll))
        return;
    const int row = RowOf(read && m_bReadShadow ? m_ShadowValue : Defs().m_ParamValue, m_InFlight.pDest);
    if (row >= 0)
        m_BatchReply[row] = reply;
}

void CCommEngine::FillReadBatch()
{
    FillBatch(false);
}

void CCommEngine::FillDownloadBatch()
{
    FillBatch(true);
}

void CCommEngine::FillBatch(bool download)
{
    // A batch hands out its next rows only once every request of the previous ones left.
    if (!IsQueueEmpty())
        return;
    if (m_bBatchEnd) {
        // The last row's reply is still to come: the batch ends once it is in (or given
        // up), so the list and the progress include it.
        if (!m_bLineBusy)
            EndBatch(false);
        return;
    }
    CDefinitionTables &defs = Defs();
    const int rows = qMin(defs.m_nParamCount, PARAM_ROWS);
    for (int k = 0; k < BATCH_SLOTS; ++k) {
        ++m_nCurParam;
        if (m_nCurParam >= rows) {
            m_bBatchEnd = 1;
            break;
        }
        const int r = m_nCurParam;
        const int count = BatchRequestCount(r);
        if (count == 0)
            continue;
        COMM_REQUEST &slot = m_Queue[k];
        if (download)
            slot.byKind = count == 1 ? REQ_WRITE16 : REQ_WRITE32;
        else
            slot.byKind = count == 1 ? REQ_READ16 : REQ_READ32;
        slot.byPriority = PRIO_PARAM;
        slot.bySlave = quint8(m_nServoId);
        slot.nAddr = defs.m_ParamAddr[r];
        slot.nValue = download ? defs.m_ParamValue[r] : 0;
        slot.nCount = count;
        slot.pDest = !download && m_bReadShadow ? &m_ShadowValue[r] : &defs.m_ParamValue[r];
    }
}

int CCommEngine::BatchRequestCount(int r)
{
    CDefinitionTables &defs = Defs();
    const int count = defs.RegisterCount(r);
    if (count == 0 || (m_bBatchLimited && !m_BatchRows[r]))
        return 0;
    if (m_bDownloadAll) {
        // A full download passes over the rows it never writes; rows asked for by name
        // that the rule refuses are noted as refused.
        const QString &attr = defs.m_ParamText[r][PT_ATTR];
        if (!m_bBatchLimited && (attr == MarkNever() || attr == TextNull()))
            return 0;
        if (!CWriteRule(defs).Check(r, defs.m_ParamValue[r], m_bServoRunning != 0).Allowed()) {
            m_BatchReply[r] = BR_NOT_ALLOWED;
            return 0;
        }
    }
    return count;
}

void CCommEngine::CancelBatch()
{
    m_bBatchEnd = 1;
    if (m_bLineLent) {
        m_pRunner->Stop();
        m_pRunner->Collect(*this, true);
        m_bLineLent = 0;
    }
    EndBatch(true);
}

void CCommEngine::StopBatch()
{
    if (!m_bLineLent) {
        CancelBatch();
        return;
    }
    m_bBatchEnd = 1;
    m_pRunner->Stop();
}

void CCommEngine::EndBatch(bool freeQueue)
{
    if (freeQueue)
        FreeQueue();
    const bool wasReadAll = m_bReadAll != 0;
    const bool wasShadow = m_bReadShadow != 0;
    m_bReadAll = 0;
    m_bDownloadAll = 0;
    m_bReadShadow = 0;
    m_bBatchLimited = 0;
    m_bRunnerBatch = 0;
    View().EnableControl(IDC_BTN_OPENPORT, true);
    View().EnableControl(IDC_BTN_CONFIG, true);
    m_bBatchEnd = 0;
    m_bBulkBusy = 0;
    if (wasReadAll && !wasShadow)
        View().RefreshValues(0, 0);
}
