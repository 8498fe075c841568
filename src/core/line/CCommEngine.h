#pragma once
#include "core/line/CommTypes.h"
#include "core/series/CDefinitionTables.h"

constexpr int CMD_RING_SIZE = 20;
constexpr int POLL_RING_SIZE = 50;
constexpr int QUEUE_SIZE = 100;
constexpr int BATCH_SLOTS = 90;       // queue slots a batch refill writes (0..89)
constexpr int RX_RAW_SIZE = 32768;
constexpr int RX_FRAME_SIZE = 70;
constexpr int TIMEOUT_TICKS = 100;    // a request is dropped on the 101st tick
constexpr int TIMEOUT_REARM = 20;     // answered requests before the next warning

enum TxState { TX_IDLE = 0, TX_SENT = 1, TX_COMPLETE = 2, TX_PROCESSED = 3 };

// How the request a batch sent for a row ended (m_BatchReply).
enum BatchReply : quint8 {
    BR_NONE = 0,       // not sent (passed over, or the batch was stopped first)
    BR_ANSWERED = 1,   // the drive's regular reply; a read's value is stored
    BR_EXCEPTION = 2,  // the drive refused the request
    BR_REJECTED = 3,   // a reply that did not belong to the request
    BR_TIMEOUT = 4,    // no reply in time
    BR_NOT_ALLOWED = 5,  // not sent: the value, the mark or the run state forbids it (CWriteRule)
};

class CCommEngine;

// Runs the engine's batches off its tick, as fast as the line allows (CFastBatchRunner):
// the engine arms a batch as always, then lends the runner the line once the request on
// it has ended, and takes it back, with the batch's results, when the runner is done.
class IBatchRunner
{
public:
    virtual ~IBatchRunner() = default;
    // Whether the batch being armed is the runner's.
    virtual bool TakesBatch(const CCommEngine &engine) const = 0;
    // The line is free: the runner takes it and runs the engine's armed batch.
    virtual void Begin(CCommEngine &engine) = 0;
    // Rows done so far, for the progress.
    virtual int Progress() const = 0;
    // Once the runner has given the line back: stores the batch's results in the engine's
    // tables and returns true. With wait it waits for that; otherwise it returns false
    // while the runner still has the line.
    virtual bool Collect(CCommEngine &engine, bool wait) = 0;
    // The runner stops before its next request; from any thread.
    virtual void Stop() = 0;
};

// The communication engine: request stores, the eight steps of the 20 ms tick, reply
// reception and link supervision. It runs without a window: the port is an ISerialLink,
// the main window an ICommView, and every message box goes through VqMessageBox.
// Its state is plain public data, read and written directly by the dialogs.
class CCommEngine
{
public:
    CCommEngine(CDefinitionTables &defs, ISerialLink &link, ICommView &view);
    ~CCommEngine();

    void SetMonitor(IMonitorSteps *monitor) { m_pMonitor = monitor; }
    void SetBatchRunner(IBatchRunner *runner) { m_pRunner = runner; }
    CDefinitionTables &Defs() { return m_defs; }
    const CDefinitionTables &Defs() const { return m_defs; }
    ISerialLink &Link() { return m_link; }
    ICommView &View() { return m_view; }

    void InitComm();
    // One 20 ms tick: the eight steps in their order.
    void OnTimer();
    void SuperviseLink();      // step 1
    void FeedQueue();          // step 3
    void SendNext();           // step 4
    void ProcessReply();       // step 5
    void QueuePendingWrite();  // step 7
    void CheckTimeout();       // step 8

    // Receive handler: bytes arrived on the port.
    void OnCommEvent();
    // Open port / Close port button.
    void OnOpenPort();

    void EnqueueCommand(const COMM_REQUEST &req);
    void EnqueuePoll(const COMM_REQUEST &req);
    // Reads asked for earlier into dest store nothing any more: the waiting ones are
    // dropped and one already on the line keeps its reply to itself. Used when the user
    // confirms a new value, so the answer to an older read cannot put the old one back.
    void ForgetReadsInto(const int *dest);

    // Batches: the starters arm the scheduler (flag, cursor, queue freed, Open port and
    // Config disabled, busy); the refills run in step 3; EndBatch closes the batch.
    void StartReadBatch();
    void StartDownloadBatch();
    void FillReadBatch();
    void FillDownloadBatch();
    void EndBatch(bool freeQueue);
    // The user stopped the batch: waiting requests are dropped at once; one already on
    // the line ends by its reply or time-out. A runner's batch is waited for: it stops
    // before its next request, and what it did until then is kept.
    void CancelBatch();
    // The same without waiting: a runner's batch ends at a later tick, once the runner has
    // given the line back; any other ends at once.
    void StopBatch();
    // Checked transfers: a read-all that stores into m_ShadowValue instead of the
    // parameter values (the list keeps what it shows), and batches limited to the rows
    // flagged in rows (PARAM_ROWS flags; null: every row). A limited download also writes
    // the rows without a mark, which a full download passes over. No download sends a
    // value CWriteRule refuses ("●" rows never, "★" rows not while the drive runs, nothing
    // outside the row's range): such a row's reply is BR_NOT_ALLOWED.
    void StartShadowReadBatch(const quint8 *rows = nullptr);
    void StartLimitedDownloadBatch(const quint8 *rows);
    // The registers the armed batch asks for at parameter row r (1 or 2), or 0 when it
    // passes the row over; a download row the write rule refuses is marked BR_NOT_ALLOWED.
    int BatchRequestCount(int r);
    bool IsQueueEmpty() const;
    void FreeQueue();

    // Stores
    COMM_REQUEST m_CmdRing[CMD_RING_SIZE];
    int m_nCmdRingIn = 0, m_nCmdRingOut = 0;
    COMM_REQUEST m_PollRing[POLL_RING_SIZE];
    int m_nPollRingIn = 0, m_nPollRingOut = 0;
    COMM_REQUEST m_Queue[QUEUE_SIZE];
    int m_nQueueIn = 0, m_nQueueLast = 0;

    // Addressing
    int m_nServoId = 1;
    int m_bActiveServo = 1;

    // Transaction in flight
    int m_bLineBusy = 0;
    int m_nExpectLen = 0;
    int *m_pReadDest = nullptr;
    quint8 m_nRxCount = 0;
    int m_nRxFrameLen = 0;    // bytes of the reply that completed, copied into m_RxFrame
    int m_nTxState = TX_IDLE;
    int m_bBroadcast = 0;
    int m_nBroadcastTicks = 0;
    COMM_REQUEST m_InFlight;  // the request on the line, to check its reply against
    quint8 m_RxAfter[2] = {};  // the first bytes that followed the complete reply
    int m_nRxAfter = 0;

    // Batches and the single-parameter write hand-over
    int m_bReadAll = 0, m_bDownloadAll = 0, m_bBatchEnd = 0;
    int m_nCurParam = 0;
    int m_nBatchProgress = 0;
    int m_bWritePending = 0, m_nWriteAddr = 0, m_nWriteValue = 0;

    // Checked transfers. The flags hold from the starter to EndBatch; m_BatchReply tells,
    // row by row, how the requests of the last batch ended and stays until the next one.
    int m_bReadShadow = 0;
    int m_bBatchLimited = 0;
    quint8 m_BatchRows[PARAM_ROWS] = {};
    quint8 m_BatchReply[PARAM_ROWS] = {};
    int m_ShadowValue[PARAM_ROWS] = {};
    // The batch is the runner's (IBatchRunner); the runner has the line. The tick then
    // keeps the monitor and watches the batch, and touches neither the line nor the queue.
    int m_bRunnerBatch = 0;
    int m_bLineLent = 0;

    // Link supervision (main window flags)
    int m_bPortOpen = 0, m_bPortWanted = 0, m_bBulkBusy = 0;
    int m_nLinkTicks = 0, m_bPortValid = 0, m_bInvalidShown = 0;
    int m_nTimeoutTicks = 0, m_bTimeoutShown = 0, m_nTimeoutRearm = 0;
    int m_nQuietTicks = 0;  // after a time-out: ticks the line stays quiet for a late answer
    int m_bConnecting = 0;  // a network port is being connected in the background

    // Kept by the monitor: the drive reports a running state and no alarm
    int m_bServoRunning = 0;

    // Replies of the drive (regular or exceptions) processed so far: it answers again.
    int m_nAnswers = 0;

    // Ticks run so far, for diagnostics and tests.
    int m_nTickCount = 0;

    quint8 m_RxRaw[RX_RAW_SIZE] = {};
    quint8 m_RxFrame[RX_FRAME_SIZE] = {};

private:
    void SendRequest(const COMM_REQUEST &req);
    void DropTransaction();
    void NoteBytesAfterReply(const QByteArray &bytes);
    bool TwoAnswers() const;
    void FillBatch(bool download);
    void RunnerTick();
    void ArmBatch();
    void NoteBatchReply(quint8 reply);
    // A network port's connection was made or failed (the link is no longer connecting).
    void Connected();
    // A network port's connection dropped while open.
    void LinkLost();
    void ShowWarning(const QString &text, int icon);
    // The time-out box, once until the drive answers again; slave is the silent drive.
    void WarnTimeout(int slave);
    void ShowTimeoutWarning(int slave);
    void SetPortStateText(const QString &text);

    CDefinitionTables &m_defs;
    ISerialLink &m_link;
    ICommView &m_view;
    IMonitorSteps *m_pMonitor = nullptr;
    IBatchRunner *m_pRunner = nullptr;
};
