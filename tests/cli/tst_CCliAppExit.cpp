// The exit codes of velquist-cli, each one, as the program itself gives them: run as a
// process against the simulated drive, with SIGINT and SIGTERM sent while it waits for
// a drive's reply, for a FIFO's writer and between monitor readings, and with standard
// output on a full disk (/dev/full).
#include "CliTestRig.h"
#include "core/line/CLineQuietRecord.h"
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>

// Each data row starts the velquist-cli binary as its own process against one simulated drive on a
// pseudo-terminal. m_rig restarts that drive for every row.
class tst_CCliAppExit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Start returns an error text, which must be empty for the row to run.
    void init() { QCOMPARE(m_rig.Start(), QString()); }
    void cleanup() { m_rig.m_sim.Stop(); }

    void exitCodes_data();
    void exitCodes();

private:
    QTemporaryDir m_runtime;  // the line records of these runs
    CCliTestRig m_rig;
};

void tst_CCliAppExit::initTestCase()
{
    if (!QFileInfo(ServoSimProcess::Binary()).isExecutable())
        QSKIP("no simulated drive on this platform");
    QVERIFY(m_runtime.isValid());
}

void tst_CCliAppExit::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");     // {pty} the drive, {file} {file2} saved sets, {fifo} a FIFO
    QTest::addColumn<QString>("drive");        // servo-sim commands first
    QTest::addColumn<int>("signal");           // sent 500 ms after the start, 0 for none
    QTest::addColumn<bool>("fullDisk");        // standard output on /dev/full
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");          // the last line on standard error holds this
    QTest::addColumn<QStringList>("out");      // standard output, line by line; "*" for any

    // Before each run the test sets address 266 to 50, so reading P1.10 prints 5.0 ms.
    const QStringList read{"read", "--port={pty}", "--id=1", "P1.10"};
    // A 20 s timeout outlasts the 500 ms wait before the signal, so the signal arrives while the
    // silent drive is still awaited. The row passes only if the program ends within 10 s of it.
    const QStringList slow{"--timeout-ms=20000", "--retries=0"};
    QTest::newRow("0 done") << read << "" << 0 << false << 0 << "" << QStringList{"P1.10  5.0  ms"};
    QTest::newRow("1 a drive failed") << read + QStringList{"--timeout-ms=30", "--retries=0"} << "silent on" << 0 << false << 1
                                      << "ID 1: reading P1.10: no answer within 30 ms" << QStringList{};
    QTest::newRow("2 wrong usage") << QStringList{"read", "--port=COM0", "--id=1"} << "" << 0 << false << 2
                                   << "not COM0 (see velquist-cli read --help)" << QStringList{};
    QTest::newRow("3 a file") << QStringList{"diff", "/nonexistent/a.txt", "{file}"} << "" << 0 << false << 3
                              << "/nonexistent/a.txt: cannot be read: No such file or directory" << QStringList{};
    // A failed write to standard output gives exit 3 even for --version.
    QTest::newRow("3 standard output full, --version") << QStringList{"--version"} << "" << 0 << true << 3
                                                       << "standard output: cannot be written: No space left on device"
                                                       << QStringList{};
    QTest::newRow("3 standard output full, a read") << read << "" << 0 << true << 3
                                                    << "standard output: cannot be written: No space left on device"
                                                    << QStringList{};
    QTest::newRow("4 a value refused") << QStringList{"write", "--port={pty}", "--id=1", "P1.10=2000"} << "" << 0 << false << 4
                                       << "P1.10: 2000.0 is outside 0.0..1000.0 ms; nothing written" << QStringList{};
    // The two sets are saved before and after 266 is set to 99, so they differ.
    QTest::newRow("5 differences") << QStringList{"diff", "{file}", "{file2}"} << "" << 0 << false << 5 << ""
                                   << QStringList{"*"};
    QTest::newRow("130 SIGINT during a read") << read + slow << "silent on" << SIGINT << false << 130 << "interrupted"
                                              << QStringList{};
    QTest::newRow("130 SIGTERM during a read") << read + slow << "silent on" << SIGTERM << false << 130 << "interrupted"
                                               << QStringList{};
    QTest::newRow("130 SIGINT waiting for a FIFO") << QStringList{"diff", "{fifo}", "{file}"} << "" << SIGINT << false << 130
                                                   << "interrupted" << QStringList{};
    QTest::newRow("130 SIGTERM waiting for a FIFO")
        << QStringList{"download", "{fifo}", "--port={pty}", "--ids=1"} << "" << SIGTERM << false << 130 << "interrupted"
        << QStringList{};
    QTest::newRow("130 SIGINT waiting for standard input") << QStringList{"diff", "-", "{file}"} << "" << SIGINT << false
                                                           << 130 << "interrupted" << QStringList{};
    // After SIGINT, each of the three drives still gets its own "not done" summary line.
    QTest::newRow("130 SIGINT, every drive its summary")
        << QStringList{"download", "{file}", "--port={pty}", "--ids=1-3"} + slow << "silent on" << SIGINT << false << 130
        << "interrupted"
        << QStringList{"COM7 ID 1: not done: interrupted", "COM7 ID 2: not done: interrupted", "COM7 ID 3: not done: interrupted"};
    QTest::newRow("130 SIGTERM ends a monitor") << QStringList{"monitor", "--port={pty}", "--id=1", "--interval-ms=1000", "--csv"}
                                                << "" << SIGTERM << false << 130 << "interrupted" << QStringList{"*"};
}

void tst_CCliAppExit::exitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(QString, drive);
    QFETCH(int, signal);
    QFETCH(bool, fullDisk);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(QStringList, out);

    // Saves one set, sets 266 to 99 and saves another, then sets 266 to 50 as the live value.
    const QString file = m_rig.Path(QStringLiteral("saved.txt")), file2 = m_rig.Path(QStringLiteral("other.txt"));
    QCOMPARE(m_rig.Run({QStringLiteral("read"), m_rig.Port(), QStringLiteral("--id=1"), QStringLiteral("--out"), file}).nExit, 0);
    QVERIFY(m_rig.Set(266, 99));
    QCOMPARE(m_rig.Run({QStringLiteral("read"), m_rig.Port(), QStringLiteral("--id=1"), QStringLiteral("--out"), file2}).nExit, 0);
    QVERIFY(m_rig.Set(266, 50));
    const QString fifo = m_rig.Path(QStringLiteral("fifo"));
    // Nothing opens the FIFO for writing, so a command reading it blocks until the signal.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    if (!drive.isEmpty())
        QCOMPARE(m_rig.m_sim.Command(drive), QStringLiteral("ok"));

    // The drive by its device: the program's own folder knows no COM7.
    QStringList real;
    for (QString a : args)
        real.append(a.replace(QLatin1String("{pty}"), m_rig.m_sim.PtyPath())
                        .replace(QLatin1String("{file2}"), file2)
                        .replace(QLatin1String("{file}"), file)
                        .replace(QLatin1String("{fifo}"), fifo));
    // --version runs with no other arguments. Every other command gets the copied workbook through
    // --workbook.
    if (real.first() != QLatin1String("--version"))
        real.append(QStringLiteral("--workbook=") + m_rig.Path(QStringLiteral("Inverter/KL850.dat")));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Line records go into m_runtime, and the check below reads them from its "velquist" folder.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    p.setProcessEnvironment(env);
    if (fullDisk)
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(QDir(qEnvironmentVariable("VQ_PROGRAM_DIR")).filePath(QStringLiteral("velquist-cli")), real);
    QVERIFY(p.waitForStarted(10000));
    QElapsedTimer sinceSignal;
    if (signal != 0) {
        // Standard input stays open: a command reading it waits.
        QVERIFY(!p.waitForFinished(500));
        ::kill(pid_t(p.processId()), signal);
        sinceSignal.start();
    }
    QVERIFY2(p.waitForFinished(10000), "the program did not end");
    if (signal != 0)
        qInfo("ended %lld ms after the signal", sinceSignal.elapsed());
    // NormalExit means the program handled the signal and returned its own code (130) instead of
    // being killed by it.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitCode(), exitCode);
    const QStringList errLines = stdErr.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (err.isEmpty())
        QVERIFY2(errLines.isEmpty(), qPrintable(stdErr));
    else
        QVERIFY2(!errLines.isEmpty() && errLines.last().startsWith(QLatin1String("velquist-cli: "))
                     && errLines.last().endsWith(err),
                 qPrintable(stdErr));
    // An interrupted run may leave a request on the line: the next one waits in full.
    if (signal != 0 && args.join(QLatin1Char(' ')).contains(QLatin1String("{pty}")) && !args.contains(QStringLiteral("{fifo}")))
        QVERIFY(!CLineQuietRecord(m_rig.m_sim.PtyPath(), m_runtime.filePath(QStringLiteral("velquist"))).CleanSince(nullptr));
    const QStringList outLines = QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // "*" only requires some output. With a full disk the output went to /dev/full and is not
    // compared.
    if (out == QStringList{QStringLiteral("*")})
        QVERIFY(!outLines.isEmpty());
    else if (!fullDisk)
        QCOMPARE(outLines, QStringList(out).replaceInStrings(QStringLiteral("COM7"), m_rig.m_sim.PtyPath()));
}

QTEST_GUILESS_MAIN(tst_CCliAppExit)
#include "tst_CCliAppExit.moc"
