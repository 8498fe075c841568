// The fixed time base of the tool's timers, on a clock the test sets: no real time here.
#include "core/base/CTickSchedule.h"
#include <QtTest>

namespace {
constexpr qint64 MS = 1000000;  // nanoseconds
constexpr qint64 START = 1000 * MS;
constexpr qint64 PERIOD = 20 * MS;
}

class tst_CTickSchedule : public QObject
{
    Q_OBJECT
private slots:
    void waitsFollowTheTimeBase_data();
    void waitsFollowTheTimeBase();
    void noDriftUnderDispatchDelay_data();
    void noDriftUnderDispatchDelay();
    void startBeginsAnew();
};

void tst_CTickSchedule::waitsFollowTheTimeBase_data()
{
    // Each tick runs at the time given (ms after Start); after it the schedule says how
    // long to wait for the next one.
    QTest::addColumn<QList<qint64>>("runAtMs");
    QTest::addColumn<QList<qint64>>("waitMs");
    QTest::addColumn<qint64>("nextTick");
    QTest::addColumn<qint64>("skipped");
    QTest::newRow("on time") << QList<qint64>{20, 40, 60} << QList<qint64>{20, 20, 20} << qint64(4) << qint64(0);
    QTest::newRow("a late tick does not push the next back")
        << QList<qint64>{20, 47, 60} << QList<qint64>{20, 13, 20} << qint64(4) << qint64(0);
    QTest::newRow("early wake-up waits for the due time")
        << QList<qint64>{19, 40} << QList<qint64>{21, 20} << qint64(3) << qint64(0);
    QTest::newRow("over a period behind: caught up at once")
        << QList<qint64>{20, 65, 65, 81} << QList<qint64>{20, 0, 15, 19} << qint64(5) << qint64(0);
    QTest::newRow("behind by exactly the stall limit: still caught up")
        << QList<qint64>{140} << QList<qint64>{0} << qint64(2) << qint64(0);
    QTest::newRow("long stall: missed ticks skipped, no burst")
        << QList<qint64>{520, 540} << QList<qint64>{20, 20} << qint64(28) << qint64(25);
    QTest::newRow("stall ending between due times")
        << QList<qint64>{20, 333} << QList<qint64>{20, 7} << qint64(17) << qint64(14);
}

void tst_CTickSchedule::waitsFollowTheTimeBase()
{
    QFETCH(QList<qint64>, runAtMs);
    QFETCH(QList<qint64>, waitMs);
    QFETCH(qint64, nextTick);
    QFETCH(qint64, skipped);
    CTickSchedule s;
    s.Start(START, PERIOD);
    QCOMPARE(s.NextTick(), qint64(1));
    QCOMPARE(s.DueNs(1), START + PERIOD);
    for (int i = 0; i < runAtMs.size(); ++i)
        QCOMPARE(s.Advance(START + runAtMs[i] * MS) / MS, waitMs[i]);
    QCOMPARE(s.NextTick(), nextTick);
    QCOMPARE(s.Skipped(), skipped);
}

void tst_CTickSchedule::noDriftUnderDispatchDelay_data()
{
    QTest::addColumn<QList<qint64>>("delaysUs");  // time from the timer's expiry to the tick, cycled
    QTest::newRow("none") << QList<qint64>{0};
    QTest::newRow("steady 1.2 ms") << QList<qint64>{1200};
    QTest::newRow("uneven, up to 9 ms") << QList<qint64>{300, 9000, 50, 1700, 4400, 0, 800};
}

// The timer as CTickTimer runs it: armed in whole milliseconds rounded up, each tick
// reaching its handler some time after the timer expired. Fifty poll cycles of 24 ticks
// later the ticks are still on the time base, however the delays vary.
void tst_CTickSchedule::noDriftUnderDispatchDelay()
{
    QFETCH(QList<qint64>, delaysUs);
    CTickSchedule s;
    s.Start(START, PERIOD);
    qint64 expiry = START + PERIOD;
    for (int n = 1; n <= 24 * 50; ++n) {
        const qint64 delay = delaysUs[(n - 1) % delaysUs.size()] * 1000;
        const qint64 now = expiry + delay;
        QVERIFY2(now >= s.DueNs(n), "a tick ran before it was due");
        QVERIFY2(now - s.DueNs(n) < PERIOD, "a tick fell a period behind");
        const qint64 wait = s.Advance(now);
        expiry = now + (wait + MS - 1) / MS * MS;
    }
    // After 1200 ticks the timer is armed for tick 1201 within a millisecond of its due time.
    QVERIFY(expiry >= START + 1201 * PERIOD);
    QVERIFY(expiry - (START + 1201 * PERIOD) < MS);
    QCOMPARE(s.Skipped(), qint64(0));
}

void tst_CTickSchedule::startBeginsAnew()
{
    CTickSchedule s;
    s.Start(START, PERIOD);
    s.Advance(START + 900 * MS);
    QVERIFY(s.Skipped() > 0);
    s.Start(START + 2000 * MS, 5 * MS);
    QCOMPARE(s.NextTick(), qint64(1));
    QCOMPARE(s.Skipped(), qint64(0));
    QCOMPARE(s.Advance(START + 2005 * MS), 5 * MS);
    QCOMPARE(s.DueNs(2), START + 2010 * MS);
}

QTEST_GUILESS_MAIN(tst_CTickSchedule)
#include "tst_CTickSchedule.moc"
