#pragma once
#include "cli/CCliLine.h"
#include "core/line/CFastMaster.h"
#include "core/line/CPortLink.h"
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class CLineQuietRecord;

class CCliConsole;

// One bus of a command, on its own thread: the port, its link and its fast master, all
// made on that thread. With --trace every frame the master sends and receives is written
// to standard error.
//
// The first opening of the port reads what our last run on the device left the line in
// (CLineQuietRecord): after a clean end the master need not give the line a time-out to
// settle. The record is marked open at once and written clean or unclean when the job
// ends: unclean when an answer may still come or the run was interrupted.
class CBusJob
{
public:
    CBusJob(int index, const CLI_BUS &bus, const CCliLine &line, const QString &dataDir, CCliConsole &console,
            const std::atomic_bool *cancel);
    ~CBusJob();

    // Opens (or reopens) the port with a settings text and sets the master's timing. A
    // network port connects within the connect time-out.
    bool Open(const QString &settings, QString *error);
    // Opens with the command's settings; false after a failure line.
    bool Open();
    // Why the last Open failed, as the failure line says it; empty after a success.
    const QString &OpenError() const { return m_strOpenError; }

    // One line for a port that would not open because of who holds it or who may use it
    // ("in use by PID 1234 (minicom)", the dialout advice); empty for other causes.
    static QString ProblemText(const PortOpenProblem &problem);

    // The position of the bus in the command's list of ports.
    int Index() const { return m_nIndex; }
    const QString &Port() const { return m_bus.strPort; }
    // A network port whose line settings are the device server's or gateway's own
    // (socket://, modbus-tcp://): a scan has none to try.
    bool FixedLine() const;
    const QString &Settings() const { return m_strSettings; }
    CFastMaster &Master() { return m_master; }
    CCliConsole &Console() { return m_console; }
    bool Cancelled() const { return m_pCancel && m_pCancel->load(); }

    // A failure line naming the port.
    void Fail(const QString &text);
    void Progress(int done, int total, const QString &label);

    // Runs fn once per bus of line, each on its own thread, all at once, and waits for
    // them; returns the highest exit code.
    using BusFn = std::function<int(CBusJob &job)>;
    static int RunAll(const CCliLine &line, const QString &dataDir, CCliConsole &console,
                      const std::atomic_bool *cancel, const BusFn &fn);

private:
    void TraceTransaction(const FAST_TRANSACTION &t);
    // After the port's first opening: the wait the record spares, and the record marked open.
    void UseRecord();

    int m_nIndex;
    CLI_BUS m_bus;
    QString m_strSettings;
    QString m_strDataDir;
    CCliConsole &m_console;
    const std::atomic_bool *m_pCancel;
    bool m_bVerbose = false;
    QString m_strOpenError;
    CPortLink m_link;
    CFastMaster m_master;
    std::unique_ptr<CLineQuietRecord> m_pRecord;
};
