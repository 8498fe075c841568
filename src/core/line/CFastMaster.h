#pragma once
#include "core/base/VqClock.h"
#include "core/line/CLineTiming.h"
#include "core/line/CommTypes.h"
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

// What became of a request on the line.
enum FastOutcome {
    FAST_OK,         // the regular reply, checked
    FAST_TIMEOUT,    // no reply within the time-out
    FAST_REJECTED,   // a reply that failed a check or stopped short; the reason says which
    FAST_EXCEPTION,  // the slave answered with an exception code
    FAST_CANCELLED,  // not sent: the user cancelled
    FAST_NO_PORT,    // not sent: the port is closed
    FAST_SKIPPED,    // not sent: an earlier request of the same job failed
};

// One attempt of a request, as the master reports it to whoever watches the line.
struct FAST_TRANSACTION {
    QByteArray request;    // the frame sent
    QByteArray reply;      // every byte received for it, whole or not
    QByteArray discarded;  // input thrown away before sending: a late answer, noise
    int nOutcome = FAST_OK;
    QString strReason;     // why it did not succeed, empty when it did
    int nException = 0;    // the exception code of FAST_EXCEPTION
    int nAttempt = 1;      // 1 for the first try, 2.. for the retries
    qint64 nSentNs = 0;    // frame handed to the port, on VqClock
    qint64 nDoneNs = 0;    // reply complete, rejected or given up, on VqClock
};

// What became of a request after its retries.
struct FAST_RESULT {
    int nOutcome = FAST_SKIPPED;
    QString strReason;  // "no answer within 100 ms", "bad CRC", "exception 02 (illegal data address)"
    int nException = 0;
    int nAttempts = 0;
    bool Ok() const { return nOutcome == FAST_OK; }
};

// A Modbus RTU master that blocks on its link and keeps the line as busy as the line
// allows: the next request goes out as soon as the reply is complete and the line has
// been quiet for 3.5 characters. Every reply is checked against its request (CRC, slave,
// function, byte count, the echo of a write); both exception forms, the series' 8 bytes
// and the standard 5, end a transaction at once. After a time-out or a rejected reply the
// request is sent again up to the set number of retries; after an exception never.
//
// A drive may still answer a request given up, late. A read reply names no register, so
// such an answer would pass for the reply to the next read of the same length. After a
// time-out, a rejected or a cut-short reply the master therefore sends nothing until the
// line has been quiet for one more time-out, counted from the last byte seen, and throws
// away what arrives meanwhile (reported with the next attempt, in its discarded bytes). A
// new master, and one whose port has just been opened, starts the same way: the line may
// carry the late answer to a request of the program that used the port before.
//
// It runs on the thread that owns its link (a bus per thread); it is not shared between
// threads, except for the cancel flag.
class CFastMaster
{
public:
    using Clock = VqClock;

    explicit CFastMaster(ISerialLink &link);

    // The port has just been opened, or opened again: what waits in its input is thrown
    // away and the line must be quiet for a time-out before the first request.
    void LineOpened();
    // Waits until the line has settled after a failure or an opening, throwing away what
    // arrives; at once when it has. Every request does this first; a caller may do it
    // sooner. False when cancelled or the port closed meanwhile.
    bool Settle();
    bool IsSettled() const { return !m_bSettle; }

    // Line settings of the open port: character time and quiet time between frames.
    void SetLineSettings(const SerialLineSettings &settings);
    // A drive that has not begun its reply this long after the request left the line, or
    // pauses this long within it, has timed out. The line is then given this long again.
    void SetTimeoutMs(int ms) { m_nTimeoutMs = qMax(ms, 1); }
    void SetRetries(int retries) { m_nRetries = qMax(retries, 0); }
    // Checked before every attempt; may be set from any thread.
    void SetCancelFlag(const std::atomic_bool *flag) { m_pCancel = flag; }
    // The quiet time between frames in ns, instead of the settings' 3.5 characters;
    // a negative value goes back to the settings. For benchmarks of the software alone.
    void SetQuietNs(qint64 ns) { m_nQuietOverrideNs = ns; }

    const CLineTiming &Timing() const { return m_Timing; }
    qint64 QuietNs() const;

    // Function 0x03 of 1..125 registers into dest.
    FAST_RESULT ReadRegisters(int slave, int addr, int count, quint16 *dest);
    // Function 0x06.
    FAST_RESULT WriteRegister(int slave, int addr, int value);
    // Function 0x10 of a 32-bit value in two registers, low word first, as the series
    // keeps it.
    FAST_RESULT WriteRegister32(int slave, int addr, qint32 value);
    // Any request frame the codec builds; *reply gets the checked reply on success.
    FAST_RESULT Transact(const QByteArray &request, QByteArray *reply = nullptr);

    // For the thread a master runs on: the 3.5-character silence is slept, and the kernel
    // need not stretch each sleep by its usual 50 us.
    static void PreciseSleeps();

    // Called after every attempt, whatever became of it.
    std::function<void(const FAST_TRANSACTION &)> onTransaction;

    // Exception code as text: "exception 02 (illegal data address)".
    static QString ExceptionText(int code);
    static QString OutcomeName(int outcome);

private:
    FAST_TRANSACTION Attempt(const QByteArray &request, int attempt);
    bool Cancelled() const { return m_pCancel && m_pCancel->load(); }

    ISerialLink &m_link;
    CLineTiming m_Timing;
    int m_nTimeoutMs = 100;
    int m_nRetries = 2;
    qint64 m_nQuietOverrideNs = -1;
    const std::atomic_bool *m_pCancel = nullptr;
    Clock::time_point m_tQuietFrom;  // the last byte on the line, either way
    // A late answer may still come: the line must be quiet for a time-out from
    // m_tSettleFrom, or from the last byte after it, before the next request.
    bool m_bSettle = true;
    Clock::time_point m_tSettleFrom;
    QByteArray m_Discarded;  // thrown away while settling, not yet reported
};
