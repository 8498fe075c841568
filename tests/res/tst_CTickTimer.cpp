// The tick timer in a real event loop. Its schedule is tested on a set clock in
// tst_CTickSchedule; here: ticks under a message box of their own handler, and stopping.
#include "core/base/CTickTimer.h"
#include <QEventLoop>
#include <QtTest>

class tst_CTickTimer : public QObject
{
    Q_OBJECT
private slots:
    void ticksGoOnUnderABoxOfItsOwnHandler();
    void stopInTheHandlerEndsTheTicks();
};

// A box shown by a tick runs its event loop inside the handler; the ticks must go on
// there, as the engine's steps expect.
void tst_CTickTimer::ticksGoOnUnderABoxOfItsOwnHandler()
{
    CTickTimer timer;
    int ticks = 0, inside = 0;
    bool boxShown = false, boxClosed = false;
    QEventLoop box;
    connect(&timer, &CTickTimer::Tick, this, [&] {
        ++ticks;
        if (!boxShown) {
            boxShown = true;
            QTimer::singleShot(10000, &box, &QEventLoop::quit);  // a dead timer cannot hang the test
            box.exec();
            boxClosed = true;
        } else if (!boxClosed && ++inside == 5) {
            box.quit();
        }
    });
    timer.Start(5);
    QTRY_VERIFY_WITH_TIMEOUT(boxClosed, 15000);
    QVERIFY2(inside >= 5, qPrintable(QString::number(inside)));
    QVERIFY(timer.IsActive());
    const int after = ticks;
    QTRY_VERIFY_WITH_TIMEOUT(ticks > after, 10000);  // and after the box
}

void tst_CTickTimer::stopInTheHandlerEndsTheTicks()
{
    CTickTimer timer;
    int ticks = 0;
    connect(&timer, &CTickTimer::Tick, this, [&] {
        ++ticks;
        timer.Stop();
    });
    timer.Start(2);
    QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 10000);
    QVERIFY(!timer.IsActive());
    QTest::qWait(50);
    QCOMPARE(ticks, 1);
}

QTEST_GUILESS_MAIN(tst_CTickTimer)
#include "tst_CTickTimer.moc"
