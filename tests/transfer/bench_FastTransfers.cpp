// The window's transfers paced (the engine's tick, one request every 40 ms) against as
// fast as the line allows (the fast master on a thread of its own, reads in blocks), side
// by side in one run, against servo-sim --line-timing at 115200,N,8,1 on a pseudo-terminal.
// The engine runs as in the window: its 20 ms tick, the monitor polling, the batches as R,
// Compare's drive read and D with its read-back start them. Run by hand (not part of the
// suite), from the build folder: tests/bench_FastTransfers [rounds]
#include "ServoSimProcess.h"
#include "core/base/CTickTimer.h"
#include "core/line/CCommEngine.h"
#include "core/line/CFastBatchRunner.h"
#include "core/line/CSerialLink.h"
#include "core/params/CReadBackCheck.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CLoadSequence.h"
#include "core/series/CMonitor.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class NullView : public ICommView
{
public:
    void SetControlText(int, const QString &) override {}
    void EnableControl(int, bool) override {}
    void RefreshValues(int, int) override {}
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the event loop (and with it the engine's tick) until done() holds.
bool RunUntil(const std::function<bool()> &done, int limitMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 3;

    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Inverter"));
    const QString workbook = dir.filePath(QStringLiteral("Inverter/KL850.dat"));
    if (!QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../Inverter/KL850.dat"), workbook)) {
        std::fprintf(stderr, "no demo series beside the program\n");
        return 1;
    }
    auto defs = std::make_unique<CDefinitionTables>();
    CLoadSequence load(*defs);
    if (!load.BeginLoad(workbook, dir.filePath(QStringLiteral("Init/Config.bin"))))
        return 1;
    while (load.Step() == CLoadSequence::LOAD_RUNNING) {
    }
    defs->m_nComPort = 1;
    defs->m_strCommSettings = QStringLiteral("115200,N,8,1");
    defs->m_nExcFrameLen = 8;

    ServoSimProcess sim;
    if (!sim.Start(dir.path(), 1, {QStringLiteral("--line-timing"), QStringLiteral("--baud"), QStringLiteral("115200")})) {
        std::fprintf(stderr, "%s\n", qPrintable(sim.Error()));
        return 1;
    }

    CSerialLink link(dir.path());
    NullView view;
    CCommEngine engine(*defs, link, view);
    CMonitor monitor(engine);
    engine.SetMonitor(&monitor);
    CFastBatchRunner runner(link);
    engine.SetBatchRunner(&runner);
    engine.InitComm();
    CTickTimer tick;
    QObject::connect(&tick, &CTickTimer::Tick, [&engine] { engine.OnTimer(); });
    tick.Start(20);
    engine.OnOpenPort();
    if (!RunUntil([&] { return engine.m_bPortOpen == 1; }, 2000)) {
        std::fprintf(stderr, "the port did not open\n");
        return 1;
    }
    // A read-all first, so the download has a parameter set.
    engine.StartReadBatch();
    RunUntil([&] { return !engine.m_bReadAll; }, 60000);

    // Each transfer as the window starts it; the time until the engine has ended it.
    auto timeOf = [&](const std::function<void()> &start, const int &flag) {
        QElapsedTimer t;
        t.start();
        start();
        RunUntil([&] { return !flag && !engine.m_bBulkBusy; }, 120000);
        return t.nsecsElapsed() / 1e9;
    };
    auto readAll = [&] { return timeOf([&] { engine.StartReadBatch(); }, engine.m_bReadAll); };
    auto compareRead = [&] { return timeOf([&] { engine.StartShadowReadBatch(); }, engine.m_bReadAll); };
    int verified = 0, total = 0;
    auto downloadChecked = [&] {
        QElapsedTimer t;
        t.start();
        engine.StartDownloadBatch();
        RunUntil([&] { return !engine.m_bDownloadAll; }, 120000);
        std::vector<quint8> mask(PARAM_ROWS);
        const std::vector<quint8> writes(engine.m_BatchReply, engine.m_BatchReply + PARAM_ROWS);
        QVector<int> rows;
        for (int r = 0; r < PARAM_ROWS; ++r)
            if (writes[r] != BR_NONE)
                rows.append(r);
        if (CReadBackCheck::ReadBackMask(writes.data(), mask.data()) > 0) {
            engine.StartShadowReadBatch(mask.data());
            RunUntil([&] { return !engine.m_bReadAll; }, 120000);
        }
        const double s = t.nsecsElapsed() / 1e9;
        const QVector<READBACK_ROW> results = CReadBackCheck::Evaluate(*defs, rows, defs->m_ParamValue, writes.data(),
                                                                      engine.m_BatchReply, engine.m_ShadowValue);
        verified = CReadBackCheck::CountVerified(results);
        total = int(results.size());
        return s;
    };

    struct FIGURE {
        const char *name;
        std::function<double()> run;
        double goalS;      // fast at most this long; 0: none
        double goalRatio;  // paced at least this many times as long; 0: none
        std::vector<double> paced, fast;
        int requestsFast = 0;
    } figures[] = {
        {"R (read all)", readAll, 0.3, 25},
        {"Compare's drive read", compareRead, 0, 0},
        {"D with read-back", downloadChecked, 0, 0},
    };
    for (int round = 0; round < rounds; ++round) {
        for (FIGURE &f : figures) {
            for (int fast = 0; fast < 2; ++fast) {
                defs->m_bFastTransfers = fast;
                const double s = f.run();
                (fast ? f.fast : f.paced).push_back(s);
                if (fast)
                    f.requestsFast = runner.Requests();
            }
        }
    }
    tick.Stop();
    std::printf("servo-sim --line-timing, 115200,N,8,1, %d parameter rows, median of %d rounds\n",
                defs->m_nParamCount - 1, rounds);
    std::printf("%-22s %10s %10s %8s\n", "transfer", "paced s", "fast s", "ratio");
    for (const FIGURE &f : figures) {
        const double paced = Median(f.paced), fast = Median(f.fast);
        std::printf("%-22s %10.3f %10.3f %7.1fx  (fast, last batch: %d requests)", f.name, paced, fast,
                    fast > 0 ? paced / fast : 0.0, f.requestsFast);
        if (f.goalS > 0)
            std::printf("   goal: fast <= %.1f s, >= %.0fx: %s", f.goalS, f.goalRatio,
                        fast <= f.goalS && paced / fast >= f.goalRatio ? "met" : "NOT met");
        std::printf("\n");
    }
    std::printf("last download checked: %d of %d rows verified\n", verified, total);
    engine.SetBatchRunner(nullptr);
    engine.SetMonitor(nullptr);
    link.Close();
    sim.Stop();
    return 0;
}
