// velquist-cli on a line with late answers: servo-sim answers a share of the requests after
// the command line's time-out, among other faults, while reads and writes follow one
// another on the same line. No value shown may be one the drive does not hold, and no write
// reported done may be missing from the drive. A shorter run of bench_CliFaultSoak, with a
// small time-out so that it stays quick.
#include "CliFaultSoak.h"
#include <QDir>
#include <QtTest>

class tst_CCliAppSoak : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noAnswerPassesForAnother_data();
    void noAnswerPassesForAnother();

private:
    CliFaultSoak m_soak;
};

void tst_CCliAppSoak::initTestCase()
{
    if (!QFileInfo(ServoSimProcess::Binary()).isExecutable())
        QSKIP("no simulated drive on this platform");
    QString error;
    const QString workbook = QDir(qEnvironmentVariable("VQ_PROGRAM_DIR")).filePath(QStringLiteral("Inverter/KL850.dat"));
    QVERIFY2(m_soak.Prepare(workbook, &error), qPrintable(error));
}

void tst_CCliAppSoak::noAnswerPassesForAnother_data()
{
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<double>("rate");

    // Late answers alone: each comes after the time-out, often while a retry or the next
    // request waits for its own.
    QTest::newRow("late answers") << QStringLiteral("late") << 0.3;
    // Late answers among cut-short, spoiled and lost ones.
    QTest::newRow("late among other faults") << QStringLiteral("late,truncated,bad-crc,garbage-before,silence") << 0.5;
}

void tst_CCliAppSoak::noAnswerPassesForAnother()
{
    QFETCH(QString, kinds);
    QFETCH(double, rate);
    // The late answer comes 10 ms after the time-out, well within the quiet time-out the
    // line is then given, also on a busy machine.
    SOAK_PLAN plan;
    const int runs = 25;
    plan.nRuns = runs;
    plan.dFaultRate = rate;
    plan.strKinds = kinds;
    plan.nTimeoutMs = 40;
    plan.nLateMs = 50;
    plan.nSeed = 3;
    SOAK_FIGURES f;
    QString error;
    QVERIFY2(m_soak.Run(plan, &f, &error), qPrintable(error));
    qInfo("%d commands in %lld ms; %d values shown; %s", runs, f.nMs, f.nValuesShown, qPrintable(f.strFaults));
    QCOMPARE(f.nReads + f.nWrites, runs);
    // The faults came, and so did answers that were used.
    QVERIFY2(f.strFaults.contains(QRegularExpression(QStringLiteral("\\blate [1-9]"))), qPrintable(f.strFaults));
    QVERIFY(f.nReadsDone > 0 && f.nWritesDone > 0);
    QVERIFY(f.nValuesShown > runs / 2);
    QVERIFY2(f.nWrongValues == 0 && f.nFalseWrites == 0, qPrintable(f.wrong.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(tst_CCliAppSoak)
#include "tst_CCliAppSoak.moc"
