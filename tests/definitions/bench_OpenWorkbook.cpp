// Opens workbooks as the start-up load does and prints, for each, how long it took and how
// much memory the program and the .xls reader's child process held at their peak. Run by
// hand on crafted files (make_crafted_workbooks.py OUTDIR) to see that any file answers
// quickly and in little memory; an .xls and an .xlsx of the same name (the same cells)
// are set side by side:
//   build/tests/bench_OpenWorkbook FILE...
// Each file is opened in a process of its own (this program again, with --one FILE), so
// that each peak belongs to that file alone.
#include "core/series/CWorkbook.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <cstdio>
#include <sys/resource.h>

namespace {

struct Result {
    qint64 ms = -1;
    long mainKb = 0;
    long childKb = 0;
    QString answer;
};

// In the process of one file: "ms mainKB childKB answer".
int OpenOne(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    QString error;
#ifdef VQ_BENCH_ALL_SHEETS
    const auto wb = CWorkbook::Open(path, &error);
#else
    const auto wb = CWorkbook::Open(path, &error, {QStringLiteral("Parameter"), QStringLiteral("Monitor"),
                                                   QStringLiteral("Operation"), QStringLiteral("AlarmCode")});
#endif
    const qint64 ms = clock.elapsed();
    rusage self {}, children {};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);  // the reader, once it has ended
    std::printf("%lld %ld %ld %s\n", static_cast<long long>(ms), self.ru_maxrss, children.ru_maxrss,
                wb ? "opened" : qPrintable(error));
    return 0;
}

Result Measure(const QString &path)
{
    QProcess one;
    one.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    one.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), path});
    Result r;
    if (!one.waitForFinished(600000)) {
        one.kill();
        one.waitForFinished();
        r.answer = QStringLiteral("no answer within 10 minutes");
        return r;
    }
    const QList<QByteArray> fields = one.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() < 4) {
        r.answer = QStringLiteral("the measuring process ended without a result");
        return r;
    }
    r.ms = fields[0].toLongLong();
    r.mainKb = fields[1].toLong();
    r.childKb = fields[2].toLong();
    r.answer = QString::fromUtf8(fields.mid(3).join(' '));
    return r;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--one") == 0)
        return OpenOne(QString::fromLocal8Bit(argv[2]));

    std::printf("%-34s %9s %9s %10s %10s  %s\n", "file", "size MB", "time ms", "main MB", "child MB", "answer");
    QMap<QString, Result> byPath;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        const Result r = Measure(path);
        byPath.insert(path, r);
        std::printf("%-34s %9.1f %9lld %10.0f %10.0f  %s\n", qPrintable(QFileInfo(path).fileName()),
                    QFileInfo(path).size() / 1e6, static_cast<long long>(r.ms), r.mainKb / 1024.0,
                    r.childKb / 1024.0, qPrintable(r.answer.left(110)));
        std::fflush(stdout);
    }
    // The same cells as .xls and as .xlsx: the .xls reader against the .xlsx reader.
    bool header = false;
    for (auto it = byPath.cbegin(); it != byPath.cend(); ++it) {
        if (!it.key().endsWith(QLatin1String(".xls")))
            continue;
        const auto twin = byPath.constFind(it.key() + u'x');
        if (twin == byPath.cend() || twin->ms < 0 || it->ms < 0)
            continue;
        if (!header)
            std::printf("\n%-34s %14s %18s\n", ".xls against .xlsx", "time ratio", "main memory ratio");
        header = true;
        std::printf("%-34s %14.2f %18.2f\n", qPrintable(QFileInfo(it.key()).completeBaseName()),
                    double(it->ms) / double(qMax<qint64>(1, twin->ms)), double(it->mainKb) / double(qMax(1L, twin->mainKb)));
    }
    return 0;
}
