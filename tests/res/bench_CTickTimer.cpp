// The pace of the engine's 20 ms tick as a drive sees it: the tool's engine, monitor and
// serial port against servo-sim over a pseudo-terminal, with the simulator noting when
// each request arrives (--arrival-log). Two pacers, side by side in one run, taking turns:
//   old  a QTimer started anew at the top of each tick (every tick is 20 ms plus the
//        time the event loop took to deliver it)
//   new  CTickTimer (tick n due at start + n × 20 ms)
// Figures: the monitor's poll cycle (24 ticks, goal 480 ms), from one request for a live
// value to the next request for the same one; and a read-all (goal 40 ms a request), from
// one request to the next.
//
// Run by hand from the build tree, best while the machine is busy (a build or ./vq test
// beside it):   build/tests/bench_CTickTimer [--rounds N] [--poll-seconds S]
#include "FakeSerialLink.h"
#include "ServoSimProcess.h"
#include "core/line/CCommEngine.h"
#include "core/line/CSerialLink.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CLoadSequence.h"
#include "core/series/CMonitor.h"
#include "core/base/CTickTimer.h"
#include "core/base/VqClock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int TICK_MS = 20;
constexpr int COM = 1;
constexpr double POLL_GOAL_MS = 24 * TICK_MS;
constexpr double READ_GOAL_MS = 2 * TICK_MS;

enum Pacer { PACER_OLD, PACER_NEW };

struct Arrival {
    qint64 us;
    int fn;
    int addr;
};

// Drives the engine's tick with one of the two pacers.
class CPacer
{
public:
    CPacer(Pacer kind, CCommEngine &engine) : m_kind(kind)
    {
        if (kind == PACER_OLD) {
            m_old.setTimerType(Qt::PreciseTimer);
            m_old.setInterval(TICK_MS);
            QObject::connect(&m_old, &QTimer::timeout, [this, &engine] {
                m_old.start();
                engine.OnTimer();
            });
            m_old.start();
        } else {
            QObject::connect(&m_new, &CTickTimer::Tick, [&engine] { engine.OnTimer(); });
            m_new.Start(TICK_MS);
        }
    }
    ~CPacer()
    {
        m_old.stop();
        m_new.Stop();
    }

private:
    Pacer m_kind;
    QTimer m_old;
    CTickTimer m_new;
};

bool RunUntil(const std::function<bool()> &done, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void Spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QList<Arrival> ReadArrivals(const QString &path)
{
    QList<Arrival> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList w = in.readLine().split(u' ', Qt::SkipEmptyParts);
        if (w.size() == 4)
            out.append({w[0].toLongLong(), w[2].toInt(), w[3].toInt()});
    }
    return out;
}

double Quantile(QList<double> v, double q)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const double pos = q * double(v.size() - 1);
    const int i = int(pos);
    const double f = pos - i;
    return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}

QString Figures(const QList<double> &ms, double goal)
{
    const double median = Quantile(ms, 0.5);
    return QStringLiteral("%1 ms (%2 %) | %3 .. %4 | %5 .. %6 | %7")
        .arg(median, 7, 'f', 2)
        .arg((median / goal - 1) * 100, 6, 'f', 2)
        .arg(Quantile(ms, 0.25), 6, 'f', 2).arg(Quantile(ms, 0.75), 6, 'f', 2)
        .arg(Quantile(ms, 0.05), 6, 'f', 2).arg(Quantile(ms, 0.95), 6, 'f', 2)
        .arg(ms.size(), 5);
}

class CBench
{
public:
    QString Prepare()
    {
        if (!m_Dir.isValid())
            return QStringLiteral("no temporary folder");
        QString build = qEnvironmentVariable("VQ_PROGRAM_DIR");
        if (build.isEmpty())
            build = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
        m_strWorkbook = QDir::cleanPath(build + QStringLiteral("/Inverter/KL850.dat"));
        m_pDefs = std::make_unique<CDefinitionTables>();
        CLoadSequence load(*m_pDefs);
        if (!load.BeginLoad(m_strWorkbook, m_Dir.filePath(QStringLiteral("Init/Config.bin"))))
            return QStringLiteral("cannot load %1").arg(m_strWorkbook);
        CLoadSequence::StepResult r;
        while ((r = load.Step()) == CLoadSequence::LOAD_RUNNING) {
        }
        if (r != CLoadSequence::LOAD_DONE)
            return QStringLiteral("the load of %1 failed").arg(m_strWorkbook);
        m_pDefs->m_nComPort = COM;
        m_pDefs->m_strCommSettings = QStringLiteral("115200,N,8,1");
        return QString();
    }

    // One turn of a pacer: polling for pollMs, then a read-all. Adds the intervals seen
    // at the drive to m_Poll and m_Read.
    QString Turn(Pacer pacer, int pollMs)
    {
        const QString log = m_Dir.filePath(QStringLiteral("arrivals.txt"));
        ServoSimProcess sim;
        if (!sim.Start(m_Dir.path(), COM, {QStringLiteral("--workbook"), m_strWorkbook,
                                            QStringLiteral("--arrival-log"), log}))
            return sim.Error();
        CSerialLink link(m_Dir.path());
        FakeCommView view;
        CCommEngine engine(*m_pDefs, link, view);
        CMonitor monitor(engine);
        engine.SetMonitor(&monitor);
        engine.InitComm();
        monitor.Reset();
        qint64 batchStartUs = 0;
        {
            CPacer ticks(pacer, engine);
            engine.OnOpenPort();
            if (!RunUntil([&] { return engine.m_bPortOpen == 1; }, 5000))
                return QStringLiteral("the port did not open");
            Spin(pollMs);
            batchStartUs = VqNowNs() / 1000;
            engine.StartReadBatch();
            if (!RunUntil([&] { return engine.m_bReadAll == 0; }, 120000))
                return QStringLiteral("the read-all did not end");
            engine.EndBatch(true);
        }
        engine.SetMonitor(nullptr);
        sim.Stop();

        // Poll cycle: each live value's register, request to request, before the batch.
        QMap<int, qint64> last;
        for (const Arrival &a : ReadArrivals(log)) {
            if (a.us >= batchStartUs)
                break;
            if (last.contains(a.addr))
                m_Poll[pacer].append((a.us - last[a.addr]) / 1000.0);
            last[a.addr] = a.us;
        }
        // Read-all: request to request, from the batch's second request on (its first
        // follows the last poll).
        qint64 prev = -1;
        int n = 0;
        for (const Arrival &a : ReadArrivals(log)) {
            if (a.us < batchStartUs)
                continue;
            if (prev >= 0 && n > 1)
                m_Read[pacer].append((a.us - prev) / 1000.0);
            prev = a.us;
            ++n;
        }
        m_nRequests = n;
        return QString();
    }

    QList<double> m_Poll[2], m_Read[2];
    int m_nRequests = 0;

private:
    QTemporaryDir m_Dir;
    QString m_strWorkbook;
    std::unique_ptr<CDefinitionTables> m_pDefs;
};

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Pace of the engine tick at the drive's end: old pacer against new."));
    p.addHelpOption();
    p.addOptions({
        {QStringLiteral("rounds"), QStringLiteral("Turns of each pacer (default 3)."), QStringLiteral("N"), QStringLiteral("3")},
        {QStringLiteral("poll-seconds"), QStringLiteral("Polling time of each turn (default 20)."), QStringLiteral("S"), QStringLiteral("20")},
    });
    p.process(app);
    const int rounds = qMax(1, p.value(QStringLiteral("rounds")).toInt());
    const int pollMs = qMax(2, p.value(QStringLiteral("poll-seconds")).toInt()) * 1000;

    CBench bench;
    QString error = bench.Prepare();
    for (int r = 0; r < rounds && error.isEmpty(); ++r) {
        for (Pacer pacer : {PACER_OLD, PACER_NEW}) {
            std::fprintf(stderr, "round %d of %d: %s pacer\n", r + 1, rounds, pacer == PACER_OLD ? "old" : "new");
            error = bench.Turn(pacer, pollMs);
            if (!error.isEmpty())
                break;
        }
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "bench_CTickTimer: %s\n", qPrintable(error));
        return 1;
    }
    QTextStream out(stdout);
    out << "Intervals at the drive's end (servo-sim arrival times), " << rounds << " turns of each pacer,\n"
        << "read-all of " << bench.m_nRequests << " requests a turn.\n"
        << "                          median (off goal) | quartiles       | 5 % .. 95 %     | intervals\n";
    const char *names[] = {"old", "new"};
    for (int k = 0; k < 2; ++k)
        out << "poll cycle, 480 ms, " << names[k] << ": " << Figures(bench.m_Poll[k], POLL_GOAL_MS) << '\n';
    for (int k = 0; k < 2; ++k)
        out << "read-all,    40 ms, " << names[k] << ": " << Figures(bench.m_Read[k], READ_GOAL_MS) << '\n';
    return 0;
}
