#pragma once
#include "core/line/CBlockReader.h"
#include "core/line/CCommEngine.h"
#include "core/line/CSerialLink.h"
#include <QList>
#include <QVector>
#include <atomic>
#include <memory>

class CTrafficTap;
class QThread;

// Runs the window engine's read-all, download and read-back batches as fast as the line
// allows, when the user chose so in Communication: on a thread of its own that borrows
// the engine's link for the batch (the window stays responsive, and its tick keeps the
// monitor), with the fast master, reads in blocks of up to 125 registers and every write
// on its own. The results land where the engine's own batch puts them (the values, or the
// shadow table, and each row's BatchReply), so the progress dialogs, the read-back and the
// verdicts are the same. What a download sends passed the write rule (CWriteRule) when
// the batch began: a row it refuses is marked BR_NOT_ALLOWED and not sent.
//
// Reads are tried again after a time-out or a rejected reply, as the command line does;
// writes never. A read that fails after its tries ends the batch's reads (the rows left
// keep their values, as after a paced read of a drive that went silent); a write that
// fails is noted and the next row is written, as the paced download does.
class CFastBatchRunner : public IBatchRunner
{
public:
    static constexpr int TIMEOUT_MS = 200;  // no byte of an answer this long after the request
    static constexpr int READ_RETRIES = 2;

    // link: the engine's link; tap: the traffic tap within it, if any, whose time-out
    // follows the fast master's while the batch runs.
    explicit CFastBatchRunner(ISerialLink &link, CTrafficTap *tap = nullptr);
    // A batch under way is stopped and waited for.
    ~CFastBatchRunner() override;

    bool TakesBatch(const CCommEngine &engine) const override;
    void Begin(CCommEngine &engine) override;
    int Progress() const override { return m_nProgress.load(); }
    bool Collect(CCommEngine &engine, bool wait) override;
    void Stop() override { m_bStop = true; }

    // What each batch took, for benchmarks: requests sent and the time from Begin to the
    // thread's end.
    int Requests() const { return m_nRequests; }
    qint64 ElapsedNs() const { return m_nElapsedNs; }

private:
    void Run();

    ISerialLink &m_link;
    CTrafficTap *m_pTap;
    std::unique_ptr<QThread> m_pThread;
    QThread *m_pHome = nullptr;  // the thread the link goes back to
    std::function<void()> m_SavedArrival;
    int m_nTapTimeoutMs = 0;     // the engine's, given back with the line

    // The batch, made on the engine's thread before the worker starts.
    bool m_bWrite = false;
    int m_nSlave = 1;
    SerialLineSettings m_Line;
    bool m_bSettled = false;
    QList<int> m_Rows;         // in the order they go out
    QList<REG_ITEM> m_Items;   // their registers
    QVector<qint32> m_Values;  // a write's values; a read's results
    QVector<FAST_RESULT> m_Results;
    bool m_bUnsettled = false;  // the master gave up a request last: a late answer may come

    std::atomic_int m_nProgress{0};
    std::atomic_bool m_bStop{false};
    std::atomic_bool m_bDone{false};
    std::atomic_int m_nRequests{0};
    qint64 m_nStartNs = 0;
    qint64 m_nElapsedNs = 0;
};
