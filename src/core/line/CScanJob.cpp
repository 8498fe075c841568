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
    Wait();
    m_bCancel = false;
    m_bRunning = true;
    m_pThread.reset(QThread::create([this, plan] { Run(plan); }));
    m_pThread->start();
    return true;
}

void CScanJob::Run(const SCAN_PLAN &plan)
{
    CFastMaster::PreciseSleeps();
    // The port and its master belong to this thread.
    CPortLink serial(m_strDataDir);
    serial.SetBlockingConnect(true);
    std::unique_ptr<CTrafficTap> tap;
    ISerialLink *link = &serial;
    if (m_pLog) {
        tap = std::make_unique<CTrafficTap>(serial, *m_pLog);
        tap->SetTimeoutMs(plan.nTimeoutMs);
        link = tap.get();
    }
    CFastMaster master(*link);
    master.SetTimeoutMs(plan.nTimeoutMs);
    master.SetRetries(0);  // a silent ID is simply absent
    master.SetCancelFlag(&m_bCancel);
    CBusScanner scanner(master, [link, &plan, &serial, &master](const QString &settings, QString *error) {
        link->SetSettings(settings);
        const bool opened = link->Open(plan.nCom, error);
        // A gateway keeps the line's pace itself.
        master.SetQuietNs(serial.Address().Protocol() == NET_MODBUS_TCP ? 0 : -1);
        return opened;
    });
    scanner.SetProbeRegister(plan.nProbeAddr);
    scanner.onProgress = [this](int done, int total, const QString &settings, int id) {
        emit progress(done, total, settings, id);
    };
    scanner.onFound = [this, &plan](const SCAN_FOUND &hit) {
        emit found(plan.nCom, hit.strSettings, hit.nId,
                   hit.result.Ok() ? QStringLiteral("regular reply") : hit.result.strReason);
    };
    QString error;
    // A gateway or a plain device server keeps its own line settings: one pass.
    const QStringList settings = FixedLine(m_strDataDir, plan.nCom) && !plan.settings.isEmpty()
                                     ? QStringList{plan.settings.first()}
                                     : plan.settings;
    const bool ok = scanner.Scan(settings, plan.ids, nullptr, &error);
    link->Close();
    const bool cancelled = m_bCancel;
    m_bRunning = false;
    emit finished(cancelled, ok ? QString() : error);
}

bool CScanJob::FixedLine(const QString &dataDir, int com)
{
    CNetAddress a;
    CNetAddress::Parse(CComPortMap(dataDir).NetworkAddress(com), &a);
    return a.Protocol() == NET_RAW || a.Protocol() == NET_MODBUS_TCP;
}
