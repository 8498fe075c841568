#include "core/line/CCommEngine.h"
#include "core/line/CModbusCodec.h"
#include "core/line/CommLog.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CWriteRule.h"
#include "core/base/ResourceIds.h"
#include "core/base/VqMessageBox.h"
#include <cstring>
#include <functional>

namespace {

constexpr int BROADCAST_TICKS = 2;  // a broadcast gets no reply; the line is free after this

bool IsRequest(quint8 kind)
{
    return kind >= REQ_WRITE16 && kind <= REQ_READ32;
}

bool IsRead(quint8 kind)
{
    return kind == REQ_READ16 || kind == REQ_READ32;
}

// An exception reply from the drive the request went to (MODBUS Application Protocol
// V1.1b3, 7: the request's function with bit 7 set). Its CRC is not looked at: the reply
// to a one-register read completes by length before the series' longer exception frame
// has fully arrived.
bool IsExceptionTo(const quint8 *frame, int len, const COMM_REQUEST &req)
{
    return len >= 3 && frame[0] == req.bySlave && frame[1] == (CModbusCodec::FunctionOf(req.byKind) | FN_EXCEPTION_BIT);
}

// Takes the first waiting record of a ring, looking at most once round it.
bool TakeFromRing(COMM_REQUEST *ring, int size, int &out, COMM_REQUEST *taken)
{
    for (int i = 0; i < size; ++i) {
        out = (out + 1) % size;
        if (IsRequest(ring[out].byKind)) {
            *taken = ring[out];
            ring[out].byKind = REQ_FREE;
            return true;
        }
    }
    return false;
}

}  // namespace

CCommEngine::CCommEngine(CDefinitionTables &defs, ISerialLink &link, ICommView &view)
    : m_defs(defs), m_link(link), m_view(view)
{
    m_link.onBytesArrived = [this] { OnCommEvent(); };
}

CCommEngine::~CCommEngine()
{
    m_link.onBytesArrived = nullptr;
}

void CCommEngine::InitComm()
{
    for (COMM_REQUEST &slot : m_Queue) {
        slot.byKind = REQ_FREE;
        slot.byPriority = PRIO_POLL;
    }
    m_nCmdRingIn = m_nCmdRingOut = 0;
    m_nPollRingIn = m_nPollRingOut = 0;
    m_nQueueIn = m_nQueueLast = 0;

    m_nTxState = TX_IDLE;
    m_bLineBusy = 0;
    m_nExpectLen = 0;
    m_nRxCount = 0;
    m_nRxFrameLen = 0;
    m_nRxAfter = 0;
    m_pReadDest = nullptr;
    m_bBroadcast = 0;
    m_nBroadcastTicks = 0;
    m_bTimeoutShown = 0;
    m_nTimeoutRearm = 0;
    m_nTimeoutTicks = 0;
    m_nQuietTicks = 0;

    m_nServoId = 1;
    m_bActiveServo = 1;
}

void CCommEngine::OnTimer()
{
    ++m_nTickCount;
    if (m_bRunnerBatch) {
        if (m_pMonitor)
            m_pMonitor->RefreshMonitor();
        RunnerTick();
        if (m_pMonitor)
            m_pMonitor->PollMonitor();
        return;
    }
    SuperviseLink();
    if (m_pMonitor)
        m_pMonitor->RefreshMonitor();
    FeedQueue();
    SendNext();
    ProcessReply();
    if (m_pMonitor)
        m_pMonitor->PollMonitor();
    QueuePendingWrite();
    CheckTimeout();
}

// ---- stores -------------------------------------------------------------------------

void CCommEngine::EnqueueCommand(const COMM_REQUEST &req)
{
    m_nCmdRingIn = (m_nCmdRingIn + 1) % CMD_RING_SIZE;
    m_CmdRing[m_nCmdRingIn] = req;
}

void CCommEngine::EnqueuePoll(const COMM_REQUEST &req)
{
    m_nPollRingIn = (m_nPollRingIn + 1) % POLL_RING_SIZE;
    m_PollRing[m_nPollRingIn] = req;
}

bool CCommEngine::IsQueueEmpty() const
{
    for (const COMM_REQUEST &slot : m_Queue) {
        if (slot.byKind != REQ_FREE)
            return false;
    }
    return true;
}

void CCommEngine::FreeQueue()
{
    for (COMM_REQUEST &slot : m_Queue)
        slot.byKind = REQ_FREE;
}

// ---- scheduler ----------------------------------------------------------------------

void CCommEngine::FeedQueue()
{
    if (m_bReadAll) {
        FillReadBatch();
        return;
    }
    if (m_bDownloadAll) {
        FillDownloadBatch();
        return;
    }
    COMM_REQUEST taken;
    // Commands of the user go before the monitor's polls.
    if (!TakeFromRing(m_CmdRing, CMD_RING_SIZE, m_nCmdRingOut, &taken)
        && !TakeFromRing(m_PollRing, POLL_RING_SIZE, m_nPollRingOut, &taken))
        return;
    m_nQueueIn = (m_nQueueIn + 1) % QUEUE_SIZE;
    m_Queue[m_nQueueIn] = taken;
}

void CCommEngine::SendNext()
{
    if (!m_bPortOpen || m_bLineBusy || !m_bPortWanted)
        return;
    if (m_nQuietTicks > 0) {
        --m_nQuietTicks;
        return;
    }
    // Most urgent first; within a priority, round robin from the slot after the last sent
    // so that no slot starves.
    for (int prio = PRIO_PARAM; prio >= PRIO_POLL; --prio) {
        for (int i = 1; i <= QUEUE_SIZE; ++i) {
            const int slot = (m_nQueueLast + i) % QUEUE_SIZE;
            COMM_REQUEST &req = m_Queue[slot];
            if (req.byPriority != prio || !IsRequest(req.byKind))
                continue;
            const COMM_REQUEST sending = req;
            req.byKind = REQ_FREE;
            m_nQueueLast = slot;
            SendRequest(sending);
            return;
        }
    }
}

void CCommEngine::SendRequest(const COMM_REQUEST &req)
{
    quint8 frame[TX_FRAME_SIZE];
    int expect = 0;
    int len = 0;
    switch (req.byKind) {
    case REQ_READ16:
    case REQ_READ32:
        len = CModbusCodec::BuildReadFrame(frame, req.bySlave, req.nAddr, req.nCount, &expect);
        break;
    case REQ_WRITE16:
        len = CModbusCodec::BuildWrite16Frame(frame, req.bySlave, req.nAddr, req.nValue, &expect);
        break;
    case REQ_WRITE32:
        len = CModbusCodec::BuildWrite32Frame(frame, req.bySlave, req.nAddr, req.nValue, &expect);
        break;
    default:
        return;
    }

    // Whatever is still in the input (a late answer to a request already given up) must
    // not be taken for the reply to this one.
    const QByteArray stale = Link().ReadAll();
    if (!stale.isEmpty())
        qCDebug(lcComm) << "discarded before sending:" << stale.toHex(' ');

    // The transaction is armed before the frame leaves, so a reply arriving at once belongs
    // to it.
    m_InFlight = req;
    m_nExpectLen = expect;
    m_bLineBusy = 1;
    m_nTxState = TX_SENT;
    m_nRxCount = 0;
    m_nRxFrameLen = 0;
    m_nRxAfter = 0;
    m_nTimeoutTicks = 0;
    m_pReadDest = IsRead(req.byKind) ? req.pDest : nullptr;
    // MODBUS over Serial Line V1.02, 2.1: slave address 0 is a broadcast, which no slave
    // answers.
    if (!IsRead(req.byKind) && req.bySlave == 0) {
        m_bBroadcast = 1;
        m_nBroadcastTicks = BROADCAST_TICKS;
    }
    Link().Write(QByteArray(reinterpret_cast<const char *>(frame), len));
}

void CCommEngine::QueuePendingWrite()
{
    if (!m_bWritePending)
        return;
    // Cleared first: the box below runs ticks of its own.
    m_bWritePending = 0;
    if (!m_bPortOpen) {
        ShowWarning(QStringLiteral("Please open COM port!"), MB_ICONERROR);
        return;
    }
    if (m_nCurParam < 0 || m_nCurParam >= PARAM_ROWS)
        return;
    const int count = Defs().RegisterCount(m_nCurParam);
    if (count == 0)
        return;
    // The last gate of a single write: whoever handed it over, a value the row may not
    // take does not leave.
    const WRITE_VERDICT verdict = CWriteRule(Defs()).Check(m_nCurParam, m_nWriteValue, m_bServoRunning != 0);
    if (!verdict.Allowed()) {
        ShowWarning(verdict.strReason + QStringLiteral(". Nothing was written."), MB_ICONERROR);
        return;
    }
    COMM_REQUEST req;
    req.byKind = count == 1 ? REQ_WRITE16 : REQ_WRITE32;
    req.byPriority = PRIO_PARAM;
    req.bySlave = quint8(m_nServoId);
    req.nAddr = m_nWriteAddr;
    req.nValue = m_nWriteValue;
    req.nCount = req.byKind == REQ_WRITE16 ? 1 : 2;
    EnqueueCommand(req);
}

void CCommEngine::ForgetReadsInto(const int *dest)
{
    auto forget = [dest](COMM_REQUEST *store, int size) {
        for (int i = 0; i < size; ++i)
            if ((store[i].byKind == REQ_READ16 || store[i].byKind == REQ_READ32) && store[i].pDest == dest)
                store[i].byKind = REQ_FREE;
    };
    forget(m_CmdRing, CMD_RING_SIZE);
    forget(m_PollRing, POLL_RING_SIZE);
    forget(m_Queue, QUEUE_SIZE);
    if (m_pReadDest == dest) {
        m_pReadDest = nullptr;
        m_InFlight.pDest = nullptr;
    }
}

// ---- reception ----------------------------------------------------------------------

void CCommEngine::OnCommEvent()
{
    const QByteArray bytes = Link().ReadAll();
    if (bytes.isEmpty())
        return;
    if (m_bLineBusy && !m_bBroadcast && m_nTxState == TX_COMPLETE) {
        NoteBytesAfterReply(bytes);
        return;
    }
    // Only the reply to a request on the line is collected; anything else (a late answer,
    // noise, an answer to a broadcast) would otherwise be taken for the next reply.
    if (!m_bLineBusy || m_bBroadcast || m_nTxState != TX_SENT) {
        qCDebug(lcComm) << "discarded, no reply awaited:" << bytes.toHex(' ');
        return;
    }
    const int excLen = Defs().m_nExcFrameLen;
    // A Modbus TCP gateway answers an exception in the standard form (MODBUS Application
    // Protocol V1.1b3, 7), which its link hands over as a 5-byte frame.
    const bool standardExceptions = Link().IsNetwork();
    for (int i = 0; i < bytes.size(); ++i) {
        m_RxRaw[m_nRxCount] = quint8(bytes.at(i));
        ++m_nRxCount;
        const int got = m_nRxCount;
        const bool exception = got >= 2 && (m_RxRaw[1] & FN_EXCEPTION_BIT);
        const bool complete = got >= m_nExpectLen || (exception && got >= excLen)
            || (exception && standardExceptions && got == STD_EXCEPTION_LEN
                && CModbusCodec::ExceptionLength(m_RxRaw, got) == STD_EXCEPTION_LEN);
        if (complete) {
            m_nRxFrameLen = got;
            m_nTxState = TX_COMPLETE;
            m_nRxCount = 0;
            if (i + 1 < bytes.size())
                NoteBytesAfterReply(bytes.mid(i + 1));
            return;
        }
    }
}

// Bytes that follow a complete reply before it is decoded: their first two are kept.
void CCommEngine::NoteBytesAfterReply(const QByteArray &bytes)
{
    qCDebug(lcComm) << "discarded after the reply:" << bytes.toHex(' ');
    for (const char c : bytes) {
        if (m_nRxAfter < 2)
            m_RxAfter[m_nRxAfter++] = quint8(c);
    }
}

// A stray byte after the reply is let go; but a second frame from the addressed slave for
// the same function means two answers came to one request, one of them a late answer to
// an earlier request: a read reply names no register, so neither can be trusted and the
// reply is not used.
bool CCommEngine::TwoAnswers() const
{
    return m_nRxAfter == 2 && m_RxAfter[0] == m_InFlight.bySlave
           && (m_RxAfter[1] & ~FN_EXCEPTION_BIT) == CModbusCodec::FunctionOf(m_InFlight.byKind);
}

void CCommEngine::ProcessReply()
{
    if (m_nTxState != TX_COMPLETE)
        return;
    const int len = m_nRxFrameLen;
    if (TwoAnswers()) {
        NoteBatchReply(BR_REJECTED);
        qCDebug(lcComm) << "rejected, two answers to one request";
    } else if (len > 0 && len < RX_FRAME_SIZE) {
        std::memcpy(m_RxFrame, m_RxRaw, size_t(len));
        if (CModbusCodec::IsReplyTo(m_RxFrame, len, m_InFlight)) {
            NoteBatchReply(BR_ANSWERED);
            switch (m_RxFrame[1]) {
            case FN_READ_HOLDING:
                if (m_pReadDest) {
                    // One or two registers make one value, so never more than one slot.
                    const int capacity = m_InFlight.nCount <= 2 ? 1 : m_InFlight.nCount;
                    CModbusCodec::DecodeReadReply(m_RxFrame, len, m_pReadDest, capacity);
                    if (m_bReadAll)
                        ++m_nBatchProgress;
                }
                break;
            case FN_WRITE_SINGLE:
            case FN_WRITE_MULTIPLE:
                if (m_bDownloadAll)
                    ++m_nBatchProgress;
                break;
            default:
                break;
            }
        } else if (CModbusCodec::IsException(m_RxFrame, len)) {
            NoteBatchReply(IsExceptionTo(m_RxFrame, len, m_InFlight) ? BR_EXCEPTION : BR_REJECTED);
        } else {
            NoteBatchReply(BR_REJECTED);
            qCDebug(lcComm) << "rejected, not the reply to the request:"
                            << QByteArray(reinterpret_cast<const char *>(m_RxFrame), len).toHex(' ');
        }
    }
    // An exception or a rejected reply ends the request as well; it is not repeated.
    m_pReadDest = nullptr;
    m_nTimeoutTicks = 0;
    m_nTxState = TX_PROCESSED;
    if (m_nTimeoutRearm > 0 && --m_nTimeoutRearm == 0)
        m_bTimeoutShown = 0;
}

void CCommEngine::DropTransaction()
{
    m_nTimeoutTicks = 0;
    m_nExpectLen = 0;
    m_bLineBusy = 0;
    m_pReadDest = nullptr;
    m_nTxState = TX_IDLE;
    m_nRxCount = 0;
}

void CCommEngine::CheckTimeout()
{
    if (m_bLineBusy && ++m_nTimeoutTicks > TIMEOUT_TICKS) {
        NoteBatchReply(BR_TIMEOUT);
        DropTransaction();
        // The drive may still answer, late: the line stays quiet for one more time-out so
        // that such an answer is thrown away and cannot pass for the next request's (a read
        // reply names no register).
        m_nQuietTicks = TIMEOUT_TICKS;
        WarnTimeout(m_InFlight.bySlave);
    }
    if (m_nTxState == TX_PROCESSED && m_bLineBusy) {
        m_bLineBusy = 0;
        m_nTxState = TX_IDLE;
    }
    if (m_bBroadcast) {
        if (m_nBroadcastTicks > 0)
            --m_nBroadcastTicks;
        if (m_nBroadcastTicks == 0) {
            m_bBroadcast = 0;
            DropTransaction();
        }
    }
}
