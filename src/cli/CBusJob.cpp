#include "cli/CBusJob.h"
#include "cli/CCliArgs.h"
#include "cli/CCliConsole.h"
#include "core/line/CComPortMap.h"
#include <QThread>
#include <memory>
#include <vector>

CBusJob::CBusJob(int index, const CLI_BUS &bus, const CCliLine &line, const QString &dataDir,
                 CCliConsole &console, const std::atomic_bool *cancel)
    : m_nIndex(index), m_bus(bus), m_strSettings(line.strSettings), m_strDataDir(dataDir), m_console(console), m_pCancel(cancel), m_link(dataDir),
      m_master(m_link)
{
    m_link.SetBlockingConnect(true);
    m_link.SetConnectTimeoutMs(line.nConnectTimeoutMs);
    m_master.SetTimeoutMs(line.nTimeoutMs);
    m_master.SetRetries(line.nRetries);
    m_master.SetCancelFlag(cancel);
    if (line.bTrace)
        m_master.onTransaction = [this](const FAST_TRANSACTION &t) { TraceTransaction(t); };
}

CBusJob::~CBusJob()
{
    m_link.Close();
}

bool CBusJob::Open(const QString &settings, QString *error)
{
    SerialLineSettings parsed;
    QString bad = CSerialLink::ParseSettings(settings, &parsed);
    if (bad.isEmpty()) {
        m_link.SetSettings(settings);
        const bool ok = m_bus.nCom > 0 ? m_link.Open(m_bus.nCom, &bad) : m_link.OpenNamed(m_bus.strPort, &bad);
        if (ok) {
            m_master.SetLineSettings(parsed);
            m_master.LineOpened();
            return true;
        }
    }
    if (error)
        *error = bad.isEmpty() ? QStringLiteral("the port does not open") : bad;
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

bool CBusJob::FixedLine() const
{
    CNetAddress a;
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
    int worst = EXIT_DONE;
    for (int c : codes)
        worst = WorseExit(worst, c);
    return worst;
}
