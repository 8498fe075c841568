// velquist-cli as a script runs it, measured side by side in one run. Run by hand (not
// part of the suite), from the build folder: tests/bench_CliStartup [rounds]
//
//  1. Start-up: velquist-cli --version against mbpoll -V, and a read of one parameter
//     against mbpoll reading one register of the same simulated drive (Debian package
//     mbpoll, installed by hand). The read after a run that ended cleanly (the line
//     record spares the wait), and for reference without a record (one time-out's wait).
//  2. A backup of eight drives on four lines (two a line, SimBus) against one drive on
//     one line, each drive keeping the pace of a 115200 line (servo-sim --line-timing).
#include "ServoSimProcess.h"
#include "SimBus.h"
#include "core/line/CLineQuietRecord.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void Row(const char *what, double ours, const char *yardName, double yard, double limit)
{
    std::printf("%-46s %9.1f ms | %-34s %9.1f ms | ratio %5.2f", what, ours, yardName, yard, yard > 0 ? ours / yard : 0);
    if (limit > 0)
        std::printf(" (goal <= %.1f)\n", limit);
    else
        std::printf(" (for reference)\n");
}

// Runs a program to its end; milliseconds, or -1 when it failed.
double Time(const QString &program, const QStringList &args, const QProcessEnvironment &env, int expectExit = 0)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != expectExit) {
        std::fprintf(stderr, "%s %s: exit %d\n", qPrintable(program), qPrintable(args.join(u' ')), p.exitCode());
        return -1;
    }
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(3, atoi(argv[1])) : 30;
    const QString build = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    qputenv("VQ_PROGRAM_DIR", QFile::encodeName(build));
    const QString cli = QDir(build).filePath(QStringLiteral("velquist-cli"));
    QTemporaryDir dir, runtime;
    QDir(dir.path()).mkpath(QStringLiteral("Inverter"));
    const QString workbook = dir.filePath(QStringLiteral("Inverter/KL850.dat"));
    if (!QFile::copy(QDir(build).filePath(QStringLiteral("Inverter/KL850.dat")), workbook)) {
        std::fprintf(stderr, "no demo series in %s/Inverter\n", qPrintable(build));
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const QString wb = QStringLiteral("--workbook=") + workbook;

    // 1. Start-up.
    {
        ServoSimProcess sim;
        if (!sim.Start(dir.path(), 3)) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.Error()));
            return 1;
        }
        const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
        if (mbpoll.isEmpty())
            std::fprintf(stderr, "mbpoll is not installed (apt-get install mbpoll): its columns stay 0\n");
        const QStringList read{QStringLiteral("read"), QStringLiteral("--port"), sim.PtyPath(), QStringLiteral("--id=1"),
                               QStringLiteral("P1.10"), wb};
        const QStringList poll{QStringLiteral("-m"), QStringLiteral("rtu"), QStringLiteral("-b"), QStringLiteral("115200"),
                               QStringLiteral("-P"), QStringLiteral("none"), QStringLiteral("-a"), QStringLiteral("1"),
                               QStringLiteral("-0"), QStringLiteral("-r"), QStringLiteral("266"), QStringLiteral("-c"),
                               QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("-q"), sim.PtyPath()};
        const CLineQuietRecord record(sim.PtyPath(), runtime.filePath(QStringLiteral("velquist")));
        std::vector<double> version, mbVersion, clean, fresh, mbRead;
        Time(cli, read, env);  // a first clean end
        for (int r = 0; r < rounds; ++r) {
            version.push_back(Time(cli, {QStringLiteral("--version")}, env));
            if (!mbpoll.isEmpty())
                mbVersion.push_back(Time(mbpoll, {QStringLiteral("-V")}, env));
            clean.push_back(Time(cli, read, env));
            if (!mbpoll.isEmpty())
                mbRead.push_back(Time(mbpoll, poll, env));
            QFile::remove(record.Path());
            fresh.push_back(Time(cli, read, env));
        }
        std::printf("1. Start-up, %d rounds, medians\n", rounds);
        Row("velquist-cli --version", Median(version), "mbpoll -V", Median(mbVersion), 0);
        Row("velquist-cli read P1.10 after a clean run", Median(clean), "mbpoll, one register", Median(mbRead), 2.0);
        Row("velquist-cli read P1.10 without a record", Median(fresh), "mbpoll, one register", Median(mbRead), 0);
        std::printf("\n");
    }

    // 2. Backups.
    {
        const int lines = 4;
        std::vector<std::unique_ptr<SimBus>> buses;
        QStringList ports;
        for (int i = 0; i < lines; ++i) {
            buses.push_back(std::make_unique<SimBus>());
            if (!buses.back()->Start(dir.path(), 41 + i, {1, 2}, {QStringLiteral("--line-timing")})) {
                std::fprintf(stderr, "%s\n", qPrintable(buses.back()->Error()));
                return 1;
            }
            ports.append(buses.back()->PtyPath());
        }
        SimBus single;
        if (!single.Start(dir.path(), 49, {1}, {QStringLiteral("--line-timing")})) {
            std::fprintf(stderr, "%s\n", qPrintable(single.Error()));
            return 1;
        }
        std::vector<double> eight, one;
        const int backups = qMax(3, rounds / 5);
        for (int r = 0; r < backups; ++r) {
            one.push_back(Time(cli, {QStringLiteral("backup"), QStringLiteral("--port"), single.PtyPath(),
                                     QStringLiteral("--ids=1"), QStringLiteral("--dir"), dir.filePath(QStringLiteral("one")), wb},
                               env));
            eight.push_back(Time(cli, {QStringLiteral("backup"), QStringLiteral("--port"), ports.join(QLatin1Char(',')),
                                       QStringLiteral("--ids=1-2"), QStringLiteral("--dir"), dir.filePath(QStringLiteral("eight")),
                                       wb},
                                 env));
        }
        std::printf("2. velquist-cli backup, every parameter, --line-timing at 115200, %d rounds, medians\n", backups);
        Row("8 drives on 4 lines", Median(eight), "1 drive on 1 line", Median(one), 2.2);
    }
    return 0;
}
