// velquist-cli monitor on a fixed time base: after a stall it skips the readings missed
// instead of making them up in a burst, and a value is shown only while it is fresh.
// The monitor runs in a thread of its own while the test changes the drive.
#include "CliTestRig.h"
#include <QDateTime>
#include <QtTest>
#include <thread>

class tst_CCliAppMonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { QCOMPARE(m_rig.Start(), QString()); }
    void cleanup() { m_rig.m_sim.Stop(); }

    void aValueNotReadTwiceIsEmpty();
    void aStallSkipsTheReadingsMissed();
    void alarmsAsTheSeriesNamesThem();

private:
    // Runs the monitor while change(), called after afterMs, changes the drive.
    CliRun Monitor(const QStringList &args, int afterMs, const QString &change);

    CCliTestRig m_rig;
};

void tst_CCliAppMonitor::initTestCase()
{
    if (!QFileInfo(ServoSimProcess::Binary()).isExecutable())
        QSKIP("no simulated drive on this platform");
}

CliRun tst_CCliAppMonitor::Monitor(const QStringList &args, int afterMs, const QString &change)
{
    CliRun r;
    std::thread run([&] {
        r = m_rig.Run(QStringList{QStringLiteral("monitor"), m_rig.Port(), QStringLiteral("--id=1")} + args);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    const QString answer = m_rig.m_sim.Command(change);
    run.join();
    if (answer != QLatin1String("ok"))
        r.nExit = -2;
    return r;
}

// The drive stops answering: the first reading missed still shows the values read the
// interval before, every later one shows empty fields, never the old values again.
void tst_CCliAppMonitor::aValueNotReadTwiceIsEmpty()
{
    const CliRun r = Monitor({QStringLiteral("--csv"), QStringLiteral("--count=14"), QStringLiteral("--interval-ms=40"),
                              QStringLiteral("--timeout-ms=15"), QStringLiteral("--retries=0")},
                             200, QStringLiteral("silent on"));
    QCOMPARE(r.nExit, 1);
    const QStringList lines = r.OutLines();
    QCOMPARE(lines.size(), 15);
    int ok = 0, empty = 0;
    bool lastOk = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(','));
        const bool good = f.value(3) == QLatin1String("ok");
        const bool shown = !f.value(5).isEmpty() && !f.value(6).isEmpty() && !f.value(10).isEmpty();
        QVERIFY2(good || f.value(4).startsWith(QLatin1String("no answer within 15 ms")), qPrintable(lines[i]));
        // Fresh: read in this reading or in the one before.
        QVERIFY2(shown == (good || lastOk), qPrintable(lines.mid(i - 1, 2).join(u'\n')));
        ok += good ? 1 : 0;
        empty += shown ? 0 : 1;
        lastOk = good;
    }
    QVERIFY(ok >= 2);
    QVERIFY(empty >= 2);
}

// A reading held up far beyond the interval (the drive answers 300 ms late once): the
// readings after it keep the interval, none comes in a burst to catch up.
void tst_CCliAppMonitor::aStallSkipsTheReadingsMissed()
{
    QCOMPARE(m_rig.m_sim.Command(QStringLiteral("late 300")), QStringLiteral("ok"));
    const CliRun r = Monitor({QStringLiteral("--csv"), QStringLiteral("--count=8"), QStringLiteral("--interval-ms=20"),
                              QStringLiteral("--timeout-ms=1000")},
                             100, QStringLiteral("late 0"));
    QCOMPARE(r.nExit, 0);
    QStringList lines = r.OutLines();
    QCOMPARE(lines.size(), 9);
    lines.removeFirst();
    QList<qint64> at;
    for (const QString &line : lines)
        at.append(QDateTime::fromString(line.section(u',', 0, 0), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toMSecsSinceEpoch());
    QVERIFY2(at[1] - at[0] >= 250, qPrintable(lines.join(u'\n')));  // the stall
    int close = 0;
    for (int i = 2; i < at.size(); ++i)
        close += at[i] - at[i - 1] < 5 ? 1 : 0;
    QVERIFY2(close <= 1, qPrintable(lines.join(u'\n')));
}

// An alarm of the series by its short name and text; a code the series does not list
// says so in the command line's words.
void tst_CCliAppMonitor::alarmsAsTheSeriesNamesThem()
{
    const QStringList args{QStringLiteral("monitor"), m_rig.Port(), QStringLiteral("--id=1"), QStringLiteral("--count=1"),
                           QStringLiteral("--csv")};
    QCOMPARE(m_rig.m_sim.Command(QStringLiteral("alarm 5")), QStringLiteral("ok"));
    CliRun r = m_rig.Run(args);
    QCOMPARE(r.nExit, 0);
    QVERIFY2(r.OutLines().value(1).contains(QLatin1String(",stop,5,Er.05 Drive overheat")), qPrintable(r.strOut));
    QCOMPARE(m_rig.m_sim.Command(QStringLiteral("alarm 999")), QStringLiteral("ok"));
    r = m_rig.Run(args);
    QCOMPARE(r.nExit, 0);
    QVERIFY2(r.OutLines().value(1).endsWith(QLatin1String(",999,999 (not in the series' alarm list)")), qPrintable(r.strOut));
}

QTEST_GUILESS_MAIN(tst_CCliAppMonitor)
#include "tst_CCliAppMonitor.moc"
