// Network ports, measured side by side with their yardsticks in one run, on 127.0.0.1.
// Run by hand (not part of the suite), from the build folder: tests/bench_net [rounds]
//
//  1. Read all of the demo series over Modbus TCP from servo-sim --listen --protocol
//     modbus-tcp: the fast master's block reads on the Modbus TCP link against a plain
//     libmodbus Modbus TCP client reading the same blocks from the same servo-sim.
//  2. velquist-cli read of the whole set from 32 network ports at once (32 servo-sims)
//     against the same command on one of them: with each gateway's RS-485 line at the pace
//     of a real one at 115200 (servo-sim --line-timing), as in a plant; and, for reference,
//     with answers at once, where 32 simulated drives and 32 buses share the two cores.
//  3. Connecting to an address that never answers (a listener whose queue is full): the
//     time until the link gives up, against the connect time-out.
#include "NetPeers.h"
#include "ServoSimProcess.h"
#include "cli/CCliSeries.h"
#include "core/line/CBlockReader.h"
#include "core/line/CFastMaster.h"
#include "core/line/CPortLink.h"
#include "core/series/CProgramFolders.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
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

void Row(const char *what, double ours, const char *yardName, double yard, const char *unit, const char *goal)
{
    const double ratio = yard > 0 ? ours / yard : 0;
    std::printf("%-40s %10.4f %-3s | %-34s %10.4f %-3s | ratio %6.3f (goal %s)\n", what, ours, unit, yardName, yard,
                unit, ratio, goal);
}

double Seconds(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

int CliRun(const QString &programDir, const QStringList &args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../velquist-cli"), args);
    p.waitForFinished(120000);
    Q_UNUSED(programDir);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 9;
    QTemporaryDir dir;
    const QString workbook = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).filePath(QStringLiteral("Inverter/KL850.dat"));
    QDir(dir.path()).mkpath(QStringLiteral("Inverter"));
    CCliSeries series;
    QString error;
    if (!QFile::copy(workbook, dir.filePath(QStringLiteral("Inverter/KL850.dat")))
        || !series.Load(CProgramFolders(dir.path()), QString(), &error)) {
        std::fprintf(stderr, "bench_net: no demo series workbook beside the build %s\n", qPrintable(error));
        return 1;
    }
    const QList<REG_ITEM> items = series.Items(series.ReadableRows());
    const QList<REG_BLOCK> blocks = CBlockReader::Plan(items);
    std::printf("demo series: %d parameters with registers, %d blocks; %d rounds, median\n\n", int(items.size()),
                int(blocks.size()), rounds);

    // 1. Read all over Modbus TCP, ours and libmodbus's in turn on one servo-sim.
    {
        ServoSimProcess sim;
        if (!sim.Start(dir.path(), 1, {"--listen", "0", "--protocol", "modbus-tcp"})) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.Error()));
            return 1;
        }
        const int port = sim.Address().section(u':', -1).toInt();
        CPortLink link{QString()};
        link.SetBlockingConnect(true);
        link.SetSettings(QStringLiteral("115200,N,8,1"));
        if (!link.OpenNamed(sim.Address(), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        CFastMaster master(link);
        master.SetQuietNs(0);  // as velquist-cli sets it for a gateway
        CBlockReader reader(master);
        modbus_t *ctx = modbus_new_tcp("127.0.0.1", port);
        // One connection at a time: libmodbus's goes in and out around ours.
        std::vector<double> ours, theirs;
        quint16 regs[MODBUS_MAX_READ_REGISTERS];
        for (int r = 0; r < rounds * 3; ++r) {
            QVector<qint32> values;
            QVector<FAST_RESULT> results;
            if (!link.IsOpen())
                link.OpenNamed(sim.Address(), &error);
            Clock::time_point t0 = Clock::now();
            if (!reader.Read(1, items, false, &values, &results)) {
                std::fprintf(stderr, "read all failed\n");
                return 1;
            }
            ours.push_back(Seconds(t0));
            link.Close();
            if (modbus_connect(ctx) != 0 || modbus_set_slave(ctx, 1) != 0) {
                std::fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
                return 1;
            }
            t0 = Clock::now();
            for (const REG_BLOCK &blk : blocks)
                if (modbus_read_registers(ctx, blk.nAddr, blk.nCount, regs) != blk.nCount) {
                    std::fprintf(stderr, "libmodbus read: %s\n", modbus_strerror(errno));
                    return 1;
                }
            theirs.push_back(Seconds(t0));
            modbus_close(ctx);
        }
        modbus_free(ctx);
        std::printf("1. read all over Modbus TCP, servo-sim --listen --protocol modbus-tcp\n");
        Row("fast master, Modbus TCP link", Median(ours), "libmodbus TCP client, same blocks", Median(theirs), "s",
            "<= 1.25");
        std::printf("\n");
    }

    // 2. 32 network ports at once against one.
    for (const bool lineTiming : {true, false}) {
        constexpr int PORTS = 32;
        std::vector<std::unique_ptr<ServoSimProcess>> sims;
        QStringList addresses;
        for (int i = 0; i < PORTS; ++i) {
            sims.push_back(std::make_unique<ServoSimProcess>());
            QStringList args{"--listen", "0", "--protocol", "modbus-tcp"};
            if (lineTiming)
                args << "--line-timing";
            if (!sims.back()->Start(dir.path(), 1, args)) {
                std::fprintf(stderr, "%s\n", qPrintable(sims.back()->Error()));
                return 1;
            }
            addresses.append(sims.back()->Address());
        }
        const QString workbookArg = QStringLiteral("--workbook=") + dir.filePath(QStringLiteral("Inverter/KL850.dat"));
        std::vector<double> one, all;
        for (int r = 0; r < rounds; ++r) {
            Clock::time_point t0 = Clock::now();
            if (CliRun(dir.path(), {"read", "--port=" + addresses[r % PORTS], "--id=1", "--csv", workbookArg}) != 0)
                std::fprintf(stderr, "one port failed\n");
            one.push_back(Seconds(t0));
            t0 = Clock::now();
            if (CliRun(dir.path(), {"read", "--port=" + addresses.join(u','), "--id=1", "--csv", workbookArg}) != 0)
                std::fprintf(stderr, "32 ports failed\n");
            all.push_back(Seconds(t0));
        }
        std::printf("2%s. velquist-cli read, whole set, the whole command, %s\n", lineTiming ? "a" : "b",
                    lineTiming ? "each drive's line at a real line's pace (115200)" : "answers at once (CPU bound)");
        Row("32 network ports at once", Median(all), "one network port", Median(one), "s",
            lineTiming ? "<= 1.5" : "for reference");
        std::printf("\n");
    }

    // 3. An address that never answers the connect.
    {
        std::printf("3. connecting to an address that never answers\n");
        for (int timeoutMs : {500, 2000}) {
            BlackholeListener hole;
            std::vector<double> took;
            for (int r = 0; r < qMin(rounds, 3); ++r) {
                CPortLink link{QString()};
                link.SetBlockingConnect(true);
                link.SetConnectTimeoutMs(timeoutMs);
                const Clock::time_point t0 = Clock::now();
                if (link.OpenNamed(QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(hole.Port()), &error))
                    std::fprintf(stderr, "it connected\n");
                took.push_back(Seconds(t0));
            }
            const QByteArray what = QStringLiteral("gives up, --connect-timeout-ms %1").arg(timeoutMs).toLatin1();
            Row(what.constData(), Median(took), "the connect time-out", timeoutMs / 1000.0, "s", "0.9 .. 1.1");
        }
    }
    return 0;
}
