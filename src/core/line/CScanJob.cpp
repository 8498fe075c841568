/*
 * Runs a bus scan on a worker thread. Start refuses while a scan runs, joins the previous thread
 * and starts Run with a copy of the plan. Run builds the port link, an optional traffic tap and a
 * fast master on that thread, gives CBusScanner a callback that opens the port at each setting,
 * and reports progress, finds and the end through signals. Cancellation is an atomic flag handed
 * to the master; the destructor sets it and then joins the thread.
 */
#include "core/line/CScanJob.h"
#include "core/line/CBusScanner.h"
#include "core/line/CFastMaster.h"
#include "core/line/CComPortMap.h"
#include "core/line/CPortLink.h"
#include "core/line/CTrafficTap.h"
#include <QThread>

CScanJob::CScanJob(const QString &dataDir, CTrafficLog *log, QObject *parent)
    : QObject(parent), m_strDataDir(dataDir), m_pLog(log)
{
}

CScanJob::~CScanJob()
{
    // Cancels before waiting, or the wait would last as long as the rest of the scan.
    Cancel();
    Wait();
}

void CScanJob::Wait()
{
    if (m_pThread)
        m_pThread->wait();
}

bool CScanJob::Start(const SCAN_PLAN &plan)
{
    if (m_bRunning)
        return false;
    // A finished Run has cleared m_bRunning but its thread may not have returned yet; it is joined
    // before m_pThread is replaced.
    Wait();
    m_bCancel = false;
    m_bRunning = true;
    // The plan is captured by value, so the caller's plan may change or go away.
    m_pThread.reset(QThread::create([this, plan] { Run(plan); }));
    m_pThread->start();
    return true;
}

void CScanJob::Run(const SCAN_PLAN &plan)
{
    CFastMaster::PreciseSleeps();
    // The port and its master belong to this thread.
    CPortLink serial(m_strDataDir);
    // Makes Open return only once a network port is connected, so the first request of a setting
    // finds the line ready.
    serial.SetBlockingConnect(true);
    std::unique_ptr<CTrafficTap> tap;
    ISerialLink *link = &serial;
    // With a log, each request passes through the tap; without one, the master talks to the port
    // directly.
    if (m_pLog) {
        tap = std::make_unique<CTrafficTap>(serial, *m_pLog);
        tap->SetTimeoutMs(plan.nTimeoutMs);
        tap->SetSilencesExpected(true);
        link = tap.get();
    }
    CFastMaster master(*link);
    master.SetTimeoutMs(plan.nTimeoutMs);
    master.SetRetries(0);  // a silent ID is simply absent
    master.SetCancelFlag(&m_bCancel);
    // Each call sets the settings, then opens COM n with them.
    CBusScanner scanner(master, [link, &plan](const QString &settings, QString *error) {
        link->SetSettings(settings);
        return link->Open(plan.nCom, error);
    });
    scanner.SetProbeRegister(plan.nProbeAddr);
    scanner.onProgress = [this](int done, int total, const QString &settings, int id) {
        emit progress(done, total, settings, id);
    };
    // The master is used from inside this callback, on the scan thread, between two requests.
    scanner.onFound = [this, &plan, &master](const SCAN_FOUND &hit) {
        // The line is free between two IDs: a drive that answered is asked what it reports.
        auto read = [&](int addr) {
            quint16 value = 0;
            // Gives -1 when the address is negative, when the hit was an exception reply, or when
            // the read fails.
            return addr >= 0 && hit.result.Ok() && master.ReadRegisters(hit.nId, addr, 1, &value).Ok() ? int(value) : -1;
        };
        const int state = read(plan.nStateAddr);
        // The alarm is asked only when the state was read.
        const int alarm = state >= 0 ? read(plan.nAlarmAddr) : -1;
        emit found(plan.nCom, hit.strSettings, hit.nId, hit.result.Ok() ? QString() : hit.result.strReason, state, alarm);
    };
    QString error;
    // A gateway or a plain device server keeps its own line settings: one pass.
    const QStringList settings = FixedLine(m_strDataDir, plan.nCom) && !plan.settings.isEmpty()
                                     ? QStringList{plan.settings.first()}
                                     : plan.settings;
    const bool ok = scanner.Scan(settings, plan.ids, nullptr, &error);
    // Closed here because the link lives on this thread and goes when Run returns.
    link->Close();
    // Read before m_bRunning drops, since a Start right after that resets m_bCancel.
    const bool cancelled = m_bCancel;
    // Cleared before the signal, so a slot on finished may Start again; Start then joins this
    // thread.
    m_bRunning = false;
    emit finished(cancelled, ok ? QString() : error);
}

bool CScanJob::FixedLine(const QString &dataDir, int com)
{
    CNetAddress a;
    CNetAddress::Parse(CComPortMap(dataDir).NetworkAddress(com), &a);
    // Only raw socket and Modbus TCP ports count; rfc2217 ports and serial devices take the line
    // settings tried.
    return a.Protocol() == NET_RAW || a.Protocol() == NET_MODBUS_TCP;
}
