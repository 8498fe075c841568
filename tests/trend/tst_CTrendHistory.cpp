/*
 * Exercises CTrendHistory, a sample store bounded both by a count and by a time span, through Qt
 * Test slots. Each slot builds its own history, appends samples made by At, and reads back through
 * Size, At, Newest, Revision, LowerBound, AtOrBefore or MemoryBytes.
 */
#include "core/record/CTrendHistory.h"
#include <QtTest>

namespace {

// Only the time and the speed channel are set; the tests put the append index into the speed, so a
// sample read from the wrong slot shows as a wrong number.
TREND_SAMPLE At(qint64 ms, int speed = 0)
{
    TREND_SAMPLE s;
    s.nTimeMs = ms;
    s.nRaw[TC_SPEED] = speed;
    return s;
}

}  // namespace

class tst_CTrendHistory : public QObject
{
    Q_OBJECT
private slots:
    void keepsTheNewestAcrossBlocks();
    void dropsWhatIsOlderThanItsSpan();
    void staysInTimeOrder();
    void search_data();
    void search();
    void memoryStaysWithTheCapacity();
};

void tst_CTrendHistory::keepsTheNewestAcrossBlocks()
{
    // Capacity and count chosen so the kept samples start and end inside blocks.
    const int capacity = CTrendHistory::BLOCK_SAMPLES + 1000;
    const int appended = 3 * CTrendHistory::BLOCK_SAMPLES + 123;
    CTrendHistory history(capacity, HISTORY_SPAN_MS);
    for (int i = 0; i < appended; ++i)
        history.Append(At(i * 480, i));
    QCOMPARE(history.Size(), capacity);
    for (int k = 0; k < capacity; ++k) {
        // The oldest appended - capacity samples were dropped to keep Size at capacity, so kept
        // slot k holds append number appended - capacity + k.
        const int i = appended - capacity + k;
        if (history.At(k).nRaw[TC_SPEED] != i || history.At(k).nTimeMs != i * 480)
            QFAIL(qPrintable(QStringLiteral("sample %1 holds %2").arg(k).arg(history.At(k).nRaw[TC_SPEED])));
    }
    QCOMPARE(history.Newest().nRaw[TC_SPEED], appended - 1);
    // Revision counts every append, including those dropped since.
    QCOMPARE(history.Revision(), quint64(appended));

    // Clearing after the store has wrapped must restart it at slot 0 with a single sample.
    history.Clear();
    QVERIFY(history.IsEmpty());
    history.Append(At(5, 7));
    QCOMPARE(history.Size(), 1);
    QCOMPARE(history.At(0).nRaw[TC_SPEED], 7);
}

void tst_CTrendHistory::dropsWhatIsOlderThanItsSpan()
{
    CTrendHistory history(100, 1000);
    for (qint64 t : {0, 500, 1000, 1600})
        history.Append(At(t));
    // 1600 - 1000: what is older than 600 ms goes.
    QCOMPARE(history.Size(), 2);
    QCOMPARE(history.At(0).nTimeMs, qint64(1000));
    // After a long pause only the newest is left.
    history.Append(At(100000));
    QCOMPARE(history.Size(), 1);
}

void tst_CTrendHistory::staysInTimeOrder()
{
    CTrendHistory history;
    history.Append(At(1000));
    // A time stamp older than the newest must not break the order: slot 1 still holds 1000.
    history.Append(At(900));
    QCOMPARE(history.At(1).nTimeMs, qint64(1000));
}

void tst_CTrendHistory::search_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("lowerBound");
    QTest::addColumn<int>("atOrBefore");
    // Samples at 100, 200, 200, 300.
    QTest::newRow("before all") << qint64(50) << 0 << -1;
    QTest::newRow("on the first") << qint64(100) << 0 << 0;
    // With two samples at 200, LowerBound gives the first of them (1) and AtOrBefore the last (2).
    QTest::newRow("on a pair") << qint64(200) << 1 << 2;
    QTest::newRow("between") << qint64(250) << 3 << 2;
    QTest::newRow("on the last") << qint64(300) << 3 << 3;
    QTest::newRow("after all") << qint64(400) << 4 << 3;
}

void tst_CTrendHistory::search()
{
    QFETCH(qint64, time);
    QFETCH(int, lowerBound);
    QFETCH(int, atOrBefore);
    CTrendHistory history;
    for (qint64 t : {100, 200, 200, 300})
        history.Append(At(t));
    QCOMPARE(history.LowerBound(time), lowerBound);
    QCOMPARE(history.AtOrBefore(time), atOrBefore);
}

void tst_CTrendHistory::memoryStaysWithTheCapacity()
{
    const int capacity = 2 * CTrendHistory::BLOCK_SAMPLES;
    CTrendHistory history(capacity, HISTORY_SPAN_MS);
    qint64 most = 0;
    for (int i = 0; i < 10 * capacity; ++i) {
        history.Append(At(i));
        // The peak is taken after every append, so a short-lived extra block would also fail the
        // bound.
        most = qMax(most, history.MemoryBytes());
    }
    // The kept samples' blocks, one partly used at each end, and the spare.
    QVERIFY2(most <= 4LL * CTrendHistory::BLOCK_SAMPLES * qint64(sizeof(TREND_SAMPLE)),
             qPrintable(QString::number(most)));
}

QTEST_GUILESS_MAIN(tst_CTrendHistory)
#include "tst_CTrendHistory.moc"
