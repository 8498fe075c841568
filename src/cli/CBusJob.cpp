/*
 * Runs one bus of a command on its own thread, holding its own port link and fast master. RunAll
 * starts one thread per bus of the line. Each thread builds a job, calls the command's function
 * with it and keeps its exit code. Open parses the settings and opens the port by COM number or by
 * name. It then gives the master the line's timing, and on the first success reads the quiet
 * record. The destructor writes that record clean or unclean, then closes the link. With tracing
 * on, every transaction of the master is written through the console with its time stamps.
 */
#include "cli/CBusJob.h"
#include "cli/CCliArgs.h"
#include "cli/CCliConsole.h"
#include "cli/CliText.h"
#include "core/line/CComPortMap.h"
#include "core/line/CLineQuietRecord.h"
#include <QThread>
#include <memory>
#include <vector>

// m_master is built from m_link, so m_link must stay declared before m_master; members are made in
// declaration order, whatever order this list uses.
CBusJob::CBusJob(int index, const CLI_BUS &bus, const CCliLine &line, const QString &dataDir,
                 CCliConsole &console, const std::atomic_bool *cancel)
    : m_nIndex(index), m_bus(bus), m_strSettings(line.strSettings), m_strDataDir(dataDir), m_console(console),
      m_pCancel(cancel), m_bVerbose(line.bVerbose), m_link(dataDir), m_master(m_link)
{
    // With a blocking connect, Open returns for a network port only once the connect has finished
    // or its time-out has passed, so the first request never meets a half-open socket.
    m_link.SetBlockingConnect(true);
    m_link.SetConnectTimeoutMs(line.nConnectTimeoutMs);
    m_master.SetTimeoutMs(line.nTimeoutMs);
    m_master.SetRetries(line.nRetries);
    // The master gets the same flag the job reads in Cancelled, so a SIGINT or SIGTERM ends its
    // waits too.
    m_master.SetCancelFlag(cancel);
    if (line.bTrace)
        m_master.onTransaction = [this](const FAST_TRANSACTION &t) { TraceTransaction(t); };
}

// The record is written closed only when UseRecord made it, that is after at least one successful
// Open; the last byte's time is stored as nanoseconds since the clock's epoch, the same scale
// UseRecord reads back.
CBusJob::~CBusJob()
{
    // An interrupted run may have left a request on the line: the next one waits in full.
    if (m_pRecord)
        m_pRecord->Closed(m_master.IsSettled() && !Cancelled(),
                          std::chrono::duration_cast<std::chrono::nanoseconds>(m_master.LastByte().time_since_epoch()).count());
    // The link is closed only after the record has taken the master's last-byte time and settled
    // state.
    m_link.Close();
}

void CBusJob::UseRecord()
{
    // The record is keyed by the device path, so each run on the same device reads what the
    // previous one left.
    m_pRecord = std::make_unique<CLineQuietRecord>(m_link.DevicePath());
    qint64 lastNs = 0;
    // On a clean record, lastNs is when the previous run's line went quiet, and the master counts
    // its settle wait from then instead of waiting a full time-out.
    if (m_pRecord->CleanSince(&lastNs)) {
        m_master.LineQuietSince(CFastMaster::Clock::time_point(std::chrono::nanoseconds(lastNs)));
        if (m_bVerbose)
            m_console.Note(QStringLiteral("%1: our last run on %2 ended cleanly %3 s ago: no wait for the line to settle")
                               .arg(Port(), m_link.DevicePath())
                               .arg(double(VqNowNs() - lastNs) / 1e9, 0, 'f', 3));
    } else if (m_bVerbose) {
        m_console.Note(QStringLiteral("%1: the line is given one time-out to settle before the first request "
                                      "(no record of a clean end on %2)")
                           .arg(Port(), m_link.DevicePath()));
    }
    // Marked open before the first request, so a run that never reaches the destructor does not
    // leave a clean record behind.
    m_pRecord->Opened();
}

// A settings text that does not parse skips the open, and its parse error becomes the failure
// text; the port is never touched.
bool CBusJob::Open(const QString &settings, QString *error)
{
    SerialLineSettings parsed;
    QString bad = CSerialLink::ParseSettings(settings, &parsed);
    if (bad.isEmpty()) {
        m_link.SetSettings(settings);
        // A positive COM number opens by number; otherwise the port text is opened by name.
        const bool ok = m_bus.nCom > 0 ? m_link.Open(m_bus.nCom, &bad) : m_link.OpenNamed(m_bus.strPort, &bad);
        if (ok) {
            m_master.SetLineSettings(parsed);
            m_master.LineOpened();
            // Only the first successful open reads and marks the record; reopening with other
            // settings, as a scan does, keeps it.
            if (!m_pRecord)
                UseRecord();
            m_strOpenError.clear();
            return true;
        }
        // When the link can say who holds the port or who may use it, that advice replaces the
        // link's own error text.
        const QString problem = ProblemText(m_link.OpenProblem());
        if (!problem.isEmpty())
            bad = problem;
    }
    // An empty reason gets a fixed text, so OpenError is never empty after a failure.
    m_strOpenError = bad.isEmpty() ? QStringLiteral("the port does not open") : CliText::OneLine(bad);
    if (error)
        *error = m_strOpenError;
    return false;
}

bool CBusJob::Open()
{
    QString error;
    if (Open(m_strSettings, &error))
        return true;
    // A network port's reason names the host already.
    if (m_link.IsNetwork())
        m_console.Fail(QStringLiteral("%1: %2").arg(Port(), error));
    else
        m_console.Fail(QStringLiteral("%1: cannot open the port: %2").arg(Port(), error));
    return false;
}

QString CBusJob::ProblemText(const PortOpenProblem &p)
{
    // Without a known user name the advice names $USER, so the printed command still works when
    // pasted into a shell.
    const QString user = p.strUser.isEmpty() ? QStringLiteral("$USER") : p.strUser;
    switch (p.nKind) {
    case PortOpenProblem::PROBLEM_BUSY: {
        QString text = p.nHolderPid > 0 ? QStringLiteral("in use by PID %1").arg(p.nHolderPid)
                                        : QStringLiteral("in use by another program");
        if (p.nHolderPid > 0 && !p.strHolderName.isEmpty())
            text += QStringLiteral(" (%1)").arg(p.strHolderName);
        // A named suspect outranks the holder's name when choosing whether to add the advice about
        // programs that take USB serial adapters.
        const QString grabber = p.strSuspect.isEmpty() ? p.strHolderName : p.strSuspect;
        if (grabber == QLatin1String("ModemManager") || grabber == QLatin1String("brltty"))
            text += QStringLiteral("; %1 takes USB serial adapters for itself (README: \"Serial ports on Linux\")")
                        .arg(grabber);
        return text;
    }
    case PortOpenProblem::PROBLEM_PERMISSION:
        // Listed in the group but not in this session's groups means the group was added after
        // login, so only a new login helps.
        if (p.bGroupMayUse && p.bListedInGroup && !p.bSessionInGroup)
            return QStringLiteral("permission denied: %1 was added to the group %2 after this login began; "
                                  "log out and log in again")
                .arg(user, p.strGroup);
        if (p.bGroupMayUse)
            return QStringLiteral("permission denied: %1 is not in the group %2 that may use it; run "
                                  "\"sudo adduser %1 %2\", then log out and log in again")
                .arg(user, p.strGroup);
        return QStringLiteral("permission denied: the device does not let its group %1 read and write it; serial "
                              "ports normally belong to the group dialout (a udev rule), then \"sudo adduser %2 "
                              "dialout\" and log in again")
            .arg(p.strGroup, user);
    default:
        return QString();
    }
}

bool CBusJob::FixedLine() const
{
    CNetAddress a;
    // A COM number is first turned into its mapped network address through the data folder, and a
    // port text is parsed as given; a plain serial device never gives one of the two protocols and
    // so is never fixed.
    CNetAddress::Parse(m_bus.nCom > 0 ? CComPortMap(m_strDataDir).NetworkAddress(m_bus.nCom) : m_bus.strPort, &a);
    return a.Protocol() == NET_RAW || a.Protocol() == NET_MODBUS_TCP;
}

void CBusJob::Fail(const QString &text)
{
    m_console.Fail(Port() + QStringLiteral(": ") + text);
}

void CBusJob::Progress(int done, int total, const QString &label)
{
    m_console.Progress(Port(), done, total, label);
}

// Transaction times are nanoseconds on the console's clock. Discarded bytes are printed first, at
// the send time. nAttempt 3 prints "(retry 2)". An empty reply prints one time-out line and
// nothing more.
void CBusJob::TraceTransaction(const FAST_TRANSACTION &t)
{
    using Clock = CCliConsole::Clock;
    const auto at = [](qint64 ns) { return Clock::time_point(std::chrono::nanoseconds(ns)); };
    if (!t.discarded.isEmpty())
        m_console.Trace(at(t.nSentNs), QStringLiteral("%1 discarded %2").arg(Port(), QString::fromLatin1(t.discarded.toHex(' '))));
    QString sent = QStringLiteral("%1 > %2").arg(Port(), QString::fromLatin1(t.request.toHex(' ')));
    if (t.nAttempt > 1)
        sent += QStringLiteral("  (retry %1)").arg(t.nAttempt - 1);
    m_console.Trace(at(t.nSentNs), sent);
    if (t.reply.isEmpty()) {
        m_console.Trace(at(t.nDoneNs), QStringLiteral("%1 time-out: %2").arg(Port(), t.strReason));
        return;
    }
    QString got = QStringLiteral("%1 < %2").arg(Port(), QString::fromLatin1(t.reply.toHex(' ')));
    if (t.nOutcome != FAST_OK)
        got += QStringLiteral("  (%1: %2)").arg(CFastMaster::OutcomeName(t.nOutcome), t.strReason);
    m_console.Trace(at(t.nDoneNs), got);
}

int CBusJob::RunAll(const CCliLine &line, const QString &dataDir, CCliConsole &console,
                    const std::atomic_bool *cancel, const BusFn &fn)
{
    // Every slot starts as EXIT_DONE, and each thread writes only its own slot, so no lock is
    // needed; the slots are read only after every thread has been waited for.
    std::vector<int> codes(size_t(line.buses.size()), EXIT_DONE);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < line.buses.size(); ++i) {
        const CLI_BUS bus = line.buses[i];
        int *code = &codes[size_t(i)];
        // The port and its master are made on the thread that uses them.
        threads.emplace_back(QThread::create([=, &line, &console, &fn] {
            CFastMaster::PreciseSleeps();
            CBusJob job(i, bus, line, dataDir, console, cancel);
            *code = fn(job);
        }));
        threads.back()->start();
    }
    for (auto &t : threads)
        t->wait();
    // Example: codes 0, 4 and 1 give 1, since a failure ranks 3 and a refused value ranks 1.
    int worst = EXIT_DONE;
    for (int c : codes)
        worst = WorseExit(worst, c);
    return worst;
}
