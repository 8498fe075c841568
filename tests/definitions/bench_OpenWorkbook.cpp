// Opens one workbook as the start-up load does and prints how long it took, how much
// memory the process held at its peak, and the answer. Run by hand on crafted files
// (make_crafted_workbooks.py) to see that any file answers quickly and in little memory:
//   build/tests/bench_OpenWorkbook FILE...
#include "core/series/CWorkbook.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        QElapsedTimer clock;
        clock.start();
        QString error;
#ifdef VQ_BENCH_ALL_SHEETS
        const auto wb = CWorkbook::Open(QString::fromLocal8Bit(argv[i]), &error);
#else
        const auto wb = CWorkbook::Open(QString::fromLocal8Bit(argv[i]), &error,
                                        {QStringLiteral("Parameter"), QStringLiteral("Monitor"),
                                         QStringLiteral("Operation"), QStringLiteral("AlarmCode")});
#endif
        const qint64 ms = clock.elapsed();
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%s: %lld ms, peak %ld MB, %s\n", argv[i], static_cast<long long>(ms), usage.ru_maxrss / 1024,
                    wb ? "opened" : qPrintable(error));
    }
    return 0;
}
