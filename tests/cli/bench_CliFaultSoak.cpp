// Fault soak of the command line, run by hand: velquist-cli reads and writes one command
// after another through servo-sim, which spoils a share of its answers at random; every
// value a command shows is held against the drive's registers, and every write that exits
// 0 must be in the drive.
//
//   build/tests/bench_CliFaultSoak [RUNS [FAULT_RATE [KINDS [TIMEOUT_MS [LATE_MS [SEED]]]]]]
//   (defaults 400 0.2 late 100 150 1: one answer in five comes 150 ms late, after the
//   command line's 100 ms time-out; KINDS "all" for every kind servo-sim has)
//
// Exits 1 when a value shown is not the drive's or a write reported done is not in it.
#include "CliFaultSoak.h"
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    SOAK_PLAN plan;
    plan.nRuns = args.size() > 1 ? args[1].toInt() : 400;
    plan.dFaultRate = args.size() > 2 ? args[2].toDouble() : 0.2;
    plan.strKinds = args.size() > 3 ? args[3] : QStringLiteral("late");
    plan.nTimeoutMs = args.size() > 4 ? args[4].toInt() : 100;
    plan.nLateMs = args.size() > 5 ? args[5].toInt() : 150;
    plan.nSeed = args.size() > 6 ? args[6].toUInt() : 1;

    const QString programDir = qEnvironmentVariable("VQ_PROGRAM_DIR", app.applicationDirPath() + QStringLiteral("/.."));
    if (qEnvironmentVariableIsEmpty("VQ_PROGRAM_DIR"))
        qputenv("VQ_PROGRAM_DIR", programDir.toLocal8Bit());
    CliFaultSoak soak;
    QString error;
    if (!soak.Prepare(QDir(programDir).filePath(QStringLiteral("Inverter/KL850.dat")), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    soak.onProgress = [&](int done, const SOAK_FIGURES &f) {
        if (done % 50 == 0)
            std::fprintf(stderr, "%d commands, %d wrong values, %d false writes\n", done, f.nWrongValues, f.nFalseWrites);
    };
    SOAK_FIGURES f;
    if (!soak.Run(plan, &f, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    std::printf("commands %d in %.1f s: time-out %d ms, late answers %d ms, fault rate %.2f (%s), seed %u\n",
                plan.nRuns, f.nMs / 1000.0, plan.nTimeoutMs, plan.nLateMs, plan.dFaultRate, qPrintable(plan.strKinds),
                plan.nSeed);
    std::printf("reads %d (exit 0: %d), writes %d (exit 0: %d)\n", f.nReads, f.nReadsDone, f.nWrites, f.nWritesDone);
    std::printf("drive's answers: %s\n", qPrintable(f.strFaults));
    std::printf("values shown %d, not the drive's: %d\n", f.nValuesShown, f.nWrongValues);
    std::printf("writes reported done but not in the drive: %d\n", f.nFalseWrites);
    for (const QString &w : f.wrong)
        std::printf("  %s\n", qPrintable(w));
    return f.nWrongValues + f.nFalseWrites > 0 ? 1 : 0;
}
