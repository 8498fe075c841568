// The memory a day of trend history takes: 25 hours of poll cycles (one every 480 ms) fed
// to the Trend window, which keeps the last 24 hours. Reports the history's blocks and the
// process's resident memory. Run by hand for the figures: bench_TrendMemory
#include "FakeSerialLink.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CMonitor.h"
#include "core/record/CTrendFeed.h"
#include "gui/trend/CTrendWnd.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {

constexpr qint64 MB = 1024 * 1024;

// Resident memory of the process, -1 where it cannot be read.
qint64 ResidentBytes()
{
#ifdef Q_OS_LINUX
    // Fields of statm are counts of pages, and the second field is the resident set.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // For example, 25000 resident pages at 4096 bytes a page are 102,400,000 bytes. A file with
    // fewer than two fields gives -1.
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
#else
    return -1;
#endif
}

}  // namespace

class bench_TrendMemory : public QObject
{
    Q_OBJECT
private slots:
    void dayOfHistory();
};

void bench_TrendMemory::dayOfHistory()
{
    QTemporaryDir dir;
    auto defs = std::make_unique<CDefinitionTables>();
    FakeSerialLink link;
    FakeCommView view;
    CCommEngine engine(*defs, link, view);
    CMonitor monitor(engine);
    CTrendFeed feed(monitor, *defs);
    CTrendWnd wnd(feed, dir.path());
    // The last time-window choice, so the redraw after the run covers the whole history.
    wnd.WindowChoice()->setCurrentIndex(CTrendWnd::WINDOW_COUNT - 1);
    wnd.ShowBeside();
    QVERIFY(QTest::qWaitForWindowExposed(&wnd));
    qint64 now = 1714565000000;
    wnd.Feed().SetClock([&now] { return now; });
    // A first redraw before measuring, so the "before" figure already includes a drawn window.
    wnd.Refresh();
    const qint64 before = ResidentBytes();

    // 25 h is 90,000,000 ms. At 480 ms a cycle that gives 187,500 cycles, one hour more than the
    // history keeps.
    const int cycles = int(25LL * 3600 * 1000 / POLL_CYCLE_MS);
    MONITOR_CYCLE c;
    for (int i = 0; i < cycles; ++i) {
        now += POLL_CYCLE_MS;
        c.nSpeed = i % 3000;
        c.nVoltage = 3100 + i % 11;
        c.nCurrent = i % 900;
        c.nSetSpeed = 1500;
        // nGiven counts the cycles, so the newest sample must hold cycles - 1.
        c.nGiven = i;
        c.nFeedback = i * 10;
        c.nStateValue = (i / 1000) % 2;
        // Alarm 8 on cycle 0 and on every 5000th cycle after it.
        c.nAlarmValue = i % 5000 == 0 ? 8 : 0;
        wnd.Feed().OnMonitorCycle(c);
    }
    wnd.Refresh();
    const qint64 after = ResidentBytes();

    const CTrendHistory &history = wnd.Feed().History();
    QCOMPARE(history.Size(), HISTORY_SAMPLES);
    QCOMPARE(history.Newest().nRaw[TC_GIVEN], cycles - 1);
    // Samples POLL_CYCLE_MS apart cover one interval fewer than their count, so the oldest and
    // newest samples are one cycle short of the full span apart.
    QCOMPARE(history.Newest().nTimeMs - history.At(0).nTimeMs, HISTORY_SPAN_MS - POLL_CYCLE_MS);
    const qint64 kept = history.MemoryBytes();
    // On failure the message shows the byte count.
    QVERIFY2(kept < 100 * MB, qPrintable(QString::number(kept)));
    // Where ResidentBytes gives -1, the resident figures carry no meaning.
    qInfo("%d cycles fed, %d kept (24 h); history blocks %.1f MB; resident memory %.1f MB -> %.1f MB (+%.1f MB)",
          cycles, history.Size(), double(kept) / MB, double(before) / MB, double(after) / MB,
          double(after - before) / MB);
}

QTEST_MAIN(bench_TrendMemory)
#include "bench_TrendMemory.moc"
