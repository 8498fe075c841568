// The signals that end the program from outside reach the event loop as a Qt signal, and
// the handlers the watch replaced come back when it goes.
#include "core/base/CSignalWatch.h"
#include <QtTest>
#include <csignal>

namespace {
volatile sig_atomic_t g_nBefore = 0;
void Before(int signalNumber) { g_nBefore = signalNumber; }
}  // namespace

class tst_CSignalWatch : public QObject
{
    Q_OBJECT
private slots:
    void signalReachesTheEventLoop_data();
    void signalReachesTheEventLoop();
    void oneWatchAtATime();
    void previousHandlersComeBack();
};

void tst_CSignalWatch::signalReachesTheEventLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void tst_CSignalWatch::signalReachesTheEventLoop()
{
    QFETCH(int, signalNumber);
    CSignalWatch watch;
    QVERIFY(watch.IsWatching());
    QList<int> seen;
    connect(&watch, &CSignalWatch::Signalled, this, [&](int n) { seen << n; });
    QCOMPARE(::raise(signalNumber), 0);
    // Nothing happens inside the handler: the signal comes through the event loop.
    QVERIFY(seen.isEmpty());
    QTRY_COMPARE(seen, QList<int>{signalNumber});
}

void tst_CSignalWatch::oneWatchAtATime()
{
    CSignalWatch first;
    CSignalWatch second;
    QVERIFY(first.IsWatching());
    QVERIFY(!second.IsWatching());
}

void tst_CSignalWatch::previousHandlersComeBack()
{
    struct sigaction sa = {}, old = {};
    sa.sa_handler = Before;
    sigemptyset(&sa.sa_mask);
    QCOMPARE(::sigaction(SIGHUP, &sa, &old), 0);
    {
        CSignalWatch watch;
        QVERIFY(watch.IsWatching());
        QCOMPARE(::raise(SIGHUP), 0);
        QCOMPARE(int(g_nBefore), 0);
        QTest::qWait(20);
    }
    QCOMPARE(::raise(SIGHUP), 0);
    QCOMPARE(int(g_nBefore), int(SIGHUP));
    ::sigaction(SIGHUP, &old, nullptr);
    // A new watch works after the last one went.
    CSignalWatch again;
    QVERIFY(again.IsWatching());
}

QTEST_GUILESS_MAIN(tst_CSignalWatch)
#include "tst_CSignalWatch.moc"
