#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class CTrafficLog;
class QThread;

// What a bus scan tries: one port, every line setting, every servo ID.
struct SCAN_PLAN {
    int nCom = 0;
    QStringList settings;  // "19200,E,8,1", ...
    QList<int> ids;
    int nTimeoutMs = 50;
    int nProbeAddr = 0;    // the register each ID is asked for
    // Asked of a drive that answered, so the list can say what it reports; -1: not asked.
    int nStateAddr = -1;   // its run state
    int nAlarmAddr = -1;   // its alarm code
};

// A bus scan on a thread of its own: the port, its link and a fast master are made there,
// and CBusScanner asks every ID at every setting. Its link passes the traffic log's tap, so
// the traffic monitor shows the scan. What it finds and how far it got come as signals to
// the owner's thread.
class CScanJob : public QObject
{
    Q_OBJECT
public:
    // dataDir: the data folder, where COM n is found. log: the traffic log, or null.
    CScanJob(const QString &dataDir, CTrafficLog *log, QObject *parent = nullptr);
    // A scan under way is cancelled and waited for (one time-out at most).
    ~CScanJob() override;

    // False when a scan is under way already.
    bool Start(const SCAN_PLAN &plan);
    // From any thread: the scan stops before its next request.
    void Cancel() { m_bCancel = true; }
    bool IsRunning() const { return m_bRunning; }
    // Waits for the thread of the last scan to end.
    void Wait();

    // COM n is a network port whose line settings are the device server's or gateway's own
    // (socket://, modbus-tcp://): a scan has none to try there.
    static bool FixedLine(const QString &dataDir, int com);

    // Requests of a plan, and the time they take at most: each ID its whole time-out, and
    // the line quiet for one more before the next request (or, for the first ID of a
    // setting, after the port opens), lest a late answer run into it.
    static int Requests(const SCAN_PLAN &plan) { return int(plan.settings.size() * plan.ids.size()); }
    static qint64 LongestMs(const SCAN_PLAN &plan) { return 2 * qint64(Requests(plan)) * plan.nTimeoutMs; }

signals:
    // After every ID: IDs tried of all, the setting and the ID just tried.
    void progress(int done, int total, const QString &settings, int id);
    // A drive answered: answer is empty for the regular reply, else the exception it gave;
    // state and alarm are its run state and alarm code as read then, -1 where not read.
    void found(int com, const QString &settings, int id, const QString &answer, int state, int alarm);
    // The scan ended: cancelled, or error says why it could not go on (empty when done).
    void finished(bool cancelled, const QString &error);

private:
    void Run(const SCAN_PLAN &plan);

    QString m_strDataDir;
    CTrafficLog *m_pLog;
    std::atomic_bool m_bCancel{false};
    std::atomic_bool m_bRunning{false};
    std::unique_ptr<QThread> m_pThread;
};
