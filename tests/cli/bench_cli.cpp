// velquist-cli and its fast master, measured side by side with their yardsticks in one
// run, against simulated drives over pseudo-terminals. Run by hand (not part of the
// suite), from the build folder: tests/bench_cli [rounds]
//
//  1. Read all of the demo series with servo-sim --line-timing at 115200: block reads
//     against the window's 40 ms a request; --single against the sum of its
//     transactions' line times.
//  2. Software cost without line timing: the fast master against a plain libmodbus loop
//     reading the same registers from the same servo-sim.
//  3. Four buses at once against one bus.
//  4. A scan of IDs 1-247 at one line setting with a 50 ms time-out, on three ports with
//     a drive each, against the time-outs alone: each silent ID's time-out and the quiet
//     time-out after it (a late answer must not run into the next request).
#include "ServoSimProcess.h"
#include "cli/CCliApp.h"
#include "cli/CCliConsole.h"
#include "cli/CCliSeries.h"
#include "core/line/CBlockReader.h"
#include "core/line/CFastMaster.h"
#include "core/line/CSerialLink.h"
#include "core/series/CProgramFolders.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <modbus.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One figure with its yardstick and the ratio; a limit of 0 marks a figure given for
// reference only.
void Row(const char *what, double ours, const char *yardName, double yard, const char *unit, double limit)
{
    const double ratio = yard > 0 ? ours / yard : 0;
    std::printf("%-44s %10.4f %-3s | %-30s %10.4f %-3s | ratio %6.3f", what, ours, unit, yardName, yard, unit, ratio);
    if (limit > 0)
        std::printf(" (goal <= %.2f)\n", limit);
    else
        std::printf(" (for reference)\n");
}

struct Bench {
    QTemporaryDir dir;
    CCliSeries series;
    QList<REG_ITEM> items;

    bool Prepare()
    {
        const QString workbook = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/.."))
                                     .filePath(QStringLiteral("Inverter/KL850.dat"));
        QDir(dir.path()).mkpath(QStringLiteral("Inverter"));
        if (!QFile::copy(workbook, dir.filePath(QStringLiteral("Inverter/KL850.dat"))))
            return false;
        QString error;
        if (!series.Load(CProgramFolders(dir.path()), QString(), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        items = series.Items(series.ReadableRows());
        return true;
    }

    // The fast master on a port of its own, reading everything once; the transactions
    // it made go into *log.
    static double ReadAll(const QString &pty, const QList<REG_ITEM> &items, bool single, qint64 quietNs,
                          QList<FAST_TRANSACTION> *log = nullptr)
    {
        CSerialLink link{QString()};
        link.SetSettings(QStringLiteral("115200,N,8,1"));
        QString error;
        if (!link.OpenDevice(pty, &error))
            return -1;
        CFastMaster master(link);
        master.SetLineSettings(SerialLineSettings());
        master.SetQuietNs(quietNs);
        if (log)
            master.onTransaction = [log](const FAST_TRANSACTION &t) { log->append(t); };
        CBlockReader reader(master);
        QVector<qint32> values;
        QVector<FAST_RESULT> results;
        // A fresh port is first kept quiet for a time-out (a late answer to a request of
        // the port's last user is thrown away): a one-off wait, not the reads' cost, which
        // the whole command's figure includes.
        master.Settle();
        const Clock::time_point t0 = Clock::now();
        const bool ok = reader.Read(1, items, single, &values, &results);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        return ok ? s : -1;
    }
};

// The line's own time of a transaction: request, 3.5 characters, turnaround, answer, and
// the 3.5 characters before the next request.
double LineNs(const FAST_TRANSACTION &t, double turnaroundMs)
{
    const CLineTiming timing{SerialLineSettings()};
    return timing.FrameNs(int(t.request.size() + t.reply.size())) + 2 * timing.QuietNs() + turnaroundMs * 1e6;
}

double LineSeconds(const QList<FAST_TRANSACTION> &log, double turnaroundMs)
{
    double ns = -CLineTiming{SerialLineSettings()}.QuietNs();  // none after the last answer
    for (const FAST_TRANSACTION &t : log)
        ns += LineNs(t, turnaroundMs);
    return ns / 1e9;
}

// Each transaction's time (from its request to the next one) over its line time: the
// median shows the master's own cost apart from the machine's occasional stalls.
double MedianTransactionRatio(const QList<FAST_TRANSACTION> &log, double turnaroundMs)
{
    std::vector<double> ratios;
    for (int i = 0; i + 1 < log.size(); ++i)
        ratios.push_back((log[i + 1].nSentNs - log[i].nSentNs) / LineNs(log[i], turnaroundMs));
    return Median(ratios);
}

int CliRun(const QString &programDir, const QStringList &args, QByteArray *out = nullptr)
{
    QByteArray o, e;
    CCliConsole console(&o, &e);
    CCliApp app(programDir, console);
    const int code = app.Run(args);
    if (out)
        *out = o;
    if (code != 0)
        std::fprintf(stderr, "%s", e.constData());
    return code;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    Bench b;
    if (!b.Prepare()) {
        std::fprintf(stderr, "bench_cli: no demo series workbook beside the build\n");
        return 1;
    }
    const QList<REG_BLOCK> blocks = CBlockReader::Plan(b.items);
    std::printf("demo series: %d parameters with registers, %d blocks; %d rounds, median\n\n",
                int(b.items.size()), int(blocks.size()), rounds);

    // 1. Line timing at 115200.
    {
        ServoSimProcess sim;
        if (!sim.Start(b.dir.path(), 11, {QStringLiteral("--line-timing")})) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.Error()));
            return 1;
        }
        std::vector<double> block, single, command, lineBlock, lineSingle, perBlock, perSingle;
        for (int r = 0; r < rounds; ++r) {
            QList<FAST_TRANSACTION> log;
            block.push_back(Bench::ReadAll(sim.PtyPath(), b.items, false, -1, &log));
            lineBlock.push_back(LineSeconds(log, 1));
            perBlock.push_back(MedianTransactionRatio(log, 1));
            log.clear();
            single.push_back(Bench::ReadAll(sim.PtyPath(), b.items, true, -1, &log));
            lineSingle.push_back(LineSeconds(log, 1));
            perSingle.push_back(MedianTransactionRatio(log, 1));
            QElapsedTimer t;
            t.start();
            if (CliRun(b.dir.path(), {QStringLiteral("read"), QStringLiteral("--port=COM11"), QStringLiteral("--id=1")}) == 0)
                command.push_back(t.nsecsElapsed() / 1e9);
        }
        const double window = b.items.size() * 0.040;  // one request every 40 ms, one per parameter
        std::printf("1. read all, servo-sim --line-timing at 115200,N,8,1, turnaround 1 ms\n");
        Row("block reads (fast master)", Median(block), "window, 40 ms a request", window, "s", 1.0 / 30);
        Row("velquist-cli read (whole command)", Median(command), "block reads limit", 0.25, "s", 1.0);
        Row("block reads", Median(block), "their line times", Median(lineBlock), "s", 1.1);
        Row("--single", Median(single), "its line times", Median(lineSingle), "s", 1.1);
        std::printf("%-44s median of (time to the next request / line time): blocks %.3f, --single %.3f\n", "",
                    Median(perBlock), Median(perSingle));
        std::printf("\n");
    }

    // 2. Software cost: no line timing, no quiet time; the same requests, each timed on
    // its own, ours and libmodbus's in turn, so that a burst of load on the shared machine
    // hits both alike; medians of all requests.
    {
        ServoSimProcess sim;
        if (!sim.Start(b.dir.path(), 11)) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.Error()));
            return 1;
        }
        const QByteArray pty = sim.PtyPath().toLocal8Bit();
        CSerialLink link{QString()};
        link.SetSettings(QStringLiteral("115200,N,8,1"));
        QString error;
        if (!link.OpenDevice(sim.PtyPath(), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        CFastMaster master(link);
        master.SetLineSettings(SerialLineSettings());
        master.SetQuietNs(0);
        master.Settle();  // the fresh port's quiet time-out, once, before the timed requests
        modbus_t *ctx = modbus_new_rtu(pty.constData(), 115200, 'N', 8, 1);
        if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
            std::fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
            return 1;
        }
        std::vector<double> ours, theirs, oursSingle, theirsSingle, oursQuiet;
        quint16 regs[MODBUS_MAX_READ_REGISTERS];
        auto timed = [](auto &&request) {
            const Clock::time_point t0 = Clock::now();
            request();
            return std::chrono::duration<double>(Clock::now() - t0).count();
        };
        for (int r = 0; r < rounds * 5; ++r) {
            for (const REG_BLOCK &blk : blocks) {
                ours.push_back(timed([&] { master.ReadRegisters(1, blk.nAddr, blk.nCount, regs); }));
                theirs.push_back(timed([&] { modbus_read_registers(ctx, blk.nAddr, blk.nCount, regs); }));
            }
            for (const REG_ITEM &item : b.items) {
                oursSingle.push_back(timed([&] { master.ReadRegisters(1, item.nAddr, item.nCount, regs); }));
                theirsSingle.push_back(timed([&] { modbus_read_registers(ctx, item.nAddr, item.nCount, regs); }));
            }
        }
        master.SetQuietNs(-1);
        for (int r = 0; r < rounds; ++r) {
            for (const REG_BLOCK &blk : blocks)
                oursQuiet.push_back(timed([&] { master.ReadRegisters(1, blk.nAddr, blk.nCount, regs); }));
        }
        modbus_close(ctx);
        modbus_free(ctx);
        auto mean = [](const std::vector<double> &v) {
            double sum = 0;
            for (double x : v)
                sum += x;
            return v.empty() ? 0 : sum / double(v.size());
        };
        std::printf("2. software cost a request, servo-sim without line timing (same registers, same run), %d requests each\n",
                    int(ours.size() + oursSingle.size()));
        Row("fast master, block requests (median)", Median(ours) * 1e3, "libmodbus loop, same blocks", Median(theirs) * 1e3, "ms", 1.25);
        Row("fast master, one request a parameter (median)", Median(oursSingle) * 1e3, "libmodbus loop, same requests",
            Median(theirsSingle) * 1e3, "ms", 1.25);
        Row("fast master, block requests (mean)", mean(ours) * 1e3, "libmodbus loop (mean)", mean(theirs) * 1e3, "ms", 1.25);
        Row("fast master, one a parameter (mean)", mean(oursSingle) * 1e3, "libmodbus loop (mean)", mean(theirsSingle) * 1e3,
            "ms", 1.25);
        auto pct = [](std::vector<double> v, double p) {
            std::sort(v.begin(), v.end());
            return v.empty() ? 0 : v[size_t(p * double(v.size() - 1))];
        };
        std::printf("%-44s 90th/99th percentile, ms: ours %.3f/%.3f, libmodbus %.3f/%.3f (blocks); "
                    "ours %.3f/%.3f, libmodbus %.3f/%.3f (single)\n", "",
                    pct(ours, 0.9) * 1e3, pct(ours, 0.99) * 1e3, pct(theirs, 0.9) * 1e3, pct(theirs, 0.99) * 1e3,
                    pct(oursSingle, 0.9) * 1e3, pct(oursSingle, 0.99) * 1e3, pct(theirsSingle, 0.9) * 1e3,
                    pct(theirsSingle, 0.99) * 1e3);
        Row("fast master with its 1.75 ms quiet time", Median(oursQuiet) * 1e3, "libmodbus loop (no quiet time)",
            Median(theirs) * 1e3, "ms", 0);
        std::printf("\n");
    }

    // 3. Four buses at once, each with its drive keeping the line's pace.
    {
        std::vector<std::unique_ptr<ServoSimProcess>> sims;
        for (int com = 21; com <= 24; ++com) {
            sims.push_back(std::make_unique<ServoSimProcess>());
            if (!sims.back()->Start(b.dir.path(), com, {QStringLiteral("--line-timing")})) {
                std::fprintf(stderr, "%s\n", qPrintable(sims.back()->Error()));
                return 1;
            }
        }
        std::vector<double> one, four;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            CliRun(b.dir.path(), {QStringLiteral("read"), QStringLiteral("--port=COM21"), QStringLiteral("--id=1")});
            one.push_back(t.nsecsElapsed() / 1e9);
            t.restart();
            CliRun(b.dir.path(), {QStringLiteral("read"), QStringLiteral("--port=COM21,COM22,COM23,COM24"),
                                  QStringLiteral("--id=1")});
            four.push_back(t.nsecsElapsed() / 1e9);
        }
        std::printf("3. velquist-cli read, all parameters, --line-timing at 115200\n");
        Row("four buses at once", Median(four), "one bus", Median(one), "s", 1.3);
        std::printf("\n");
    }

    // 4. Scan of 1-247 at one setting, 50 ms time-out: three ports, one drive each.
    {
        const int ids[] = {5, 77, 200};
        std::vector<std::unique_ptr<ServoSimProcess>> sims;
        for (int i = 0; i < 3; ++i) {
            sims.push_back(std::make_unique<ServoSimProcess>());
            if (!sims.back()->Start(b.dir.path(), 31 + i, {QStringLiteral("--slave"), QString::number(ids[i])})) {
                std::fprintf(stderr, "%s\n", qPrintable(sims.back()->Error()));
                return 1;
            }
        }
        QByteArray out;
        QElapsedTimer t;
        t.start();
        CliRun(b.dir.path(), {QStringLiteral("scan"), QStringLiteral("--port=COM31,COM32,COM33"), QStringLiteral("--baud=115200"),
                              QStringLiteral("--parity=N"), QStringLiteral("--ids=1-247"), QStringLiteral("--timeout-ms=50")},
               &out);
        const double s = t.nsecsElapsed() / 1e9;
        std::printf("4. velquist-cli scan --ids 1-247 --baud 115200 --parity N --timeout-ms 50, three ports at once\n");
        Row("scan", s, "246 x (time-out + quiet) of 50 ms", 246 * 0.100, "s", 13.0 / 12.3);
        Row("scan", s, "the goal", 13.0, "s", 1.0);
        std::printf("found:\n%s(expected COM31 ID 5, COM32 ID 77, COM33 ID 200)\n", out.constData());
    }
    return 0;
}
