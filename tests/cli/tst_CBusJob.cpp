// A bus of velquist-cli: why a port does not open, in one line the user can act on; and
// the record of the line a run leaves for the next, which spares it the opening wait
// after a clean end only. Against the simulated drive, in-process.
#include "CliTestRig.h"
#include "cli/CBusJob.h"
#include "core/line/CLineQuietRecord.h"
#include <QSerialPort>
#include <QtTest>

// Each slot gets a simulated drive that init starts and cleanup stops, so every test opens a fresh
// pseudo-terminal. m_runtime and m_rig live for the whole test case.
class tst_CBusJob : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Start returns an empty string when the rig came up and its error text otherwise, so QCOMPARE
    // shows the cause when starting fails.
    void init() { QCOMPARE(m_rig.Start(), QString()); }
    void cleanup() { m_rig.m_sim.Stop(); }

    void problemText_data();
    void problemText();
    void aPortInUseNamesItsHolder();
    void eachRunLeavesTheLineToTheNext();

private:
    // A temporary folder that XDG_RUNTIME_DIR is pointed at, so the line records written by these
    // runs land here and go away with the folder.
    QTemporaryDir m_runtime;
    CCliTestRig m_rig;
};

// Skips the whole case where the simulated drive's binary cannot run. Otherwise it sets
// XDG_RUNTIME_DIR before any slot runs, since eachRunLeavesTheLineToTheNext expects the record
// path under this folder.
void tst_CBusJob::initTestCase()
{
    if (!QFileInfo(ServoSimProcess::Binary()).isExecutable())
        QSKIP("no simulated drive on this platform");
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void tst_CBusJob::problemText_data()
{
    // kind is a PortOpenProblem kind, passed as int so the data table can carry it.
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<QString>("name");    // the holder's, or the suspect's
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("access");  // group may use, user listed, this login has it: "yny"
    QTest::addColumn<QString>("text");

    // Busy rows: the PID and name decide the wording. PID 0 gives the generic "another program", a
    // PID without a name drops the parentheses, and the holder ModemManager appends a hint.
    QTest::newRow("busy, holder known") << int(PortOpenProblem::PROBLEM_BUSY) << qint64(1234) << "minicom" << "" << ""
                                        << "in use by PID 1234 (minicom)";
    QTest::newRow("busy, holder without a name") << int(PortOpenProblem::PROBLEM_BUSY) << qint64(99) << "" << "" << ""
                                                 << "in use by PID 99";
    QTest::newRow("busy, nobody seen") << int(PortOpenProblem::PROBLEM_BUSY) << qint64(0) << "" << "" << ""
                                       << "in use by another program";
    QTest::newRow("busy, ModemManager") << int(PortOpenProblem::PROBLEM_BUSY) << qint64(77) << "ModemManager" << "" << ""
                                        << "in use by PID 77 (ModemManager); ModemManager takes USB serial adapters for "
                                           "itself (README: \"Serial ports on Linux\")";
    // Permission rows read access as three flags. "ynn": the group may use the device but anna is
    // not listed. "yyn": she is listed but this login began before. "nnn": the group itself lacks
    // read and write.
    QTest::newRow("not in dialout") << int(PortOpenProblem::PROBLEM_PERMISSION) << qint64(0) << "" << "dialout" << "ynn"
                                    << "permission denied: anna is not in the group dialout that may use it; run \"sudo "
                                       "adduser anna dialout\", then log out and log in again";
    QTest::newRow("added, not logged in again") << int(PortOpenProblem::PROBLEM_PERMISSION) << qint64(0) << "" << "dialout"
                                                << "yyn"
                                                << "permission denied: anna was added to the group dialout after this "
                                                   "login began; log out and log in again";
    QTest::newRow("a group that may not use it") << int(PortOpenProblem::PROBLEM_PERMISSION) << qint64(0) << "" << "root"
                                                 << "nnn"
                                                 << "permission denied: the device does not let its group root read and "
                                                    "write it; serial ports normally belong to the group dialout (a udev "
                                                    "rule), then \"sudo adduser anna dialout\" and log in again";
    // PROBLEM_NONE gives an empty text.
    QTest::newRow("the device is missing") << int(PortOpenProblem::PROBLEM_NONE) << qint64(0) << "" << "" << "" << "";
}

void tst_CBusJob::problemText()
{
    QFETCH(int, kind);
    QFETCH(qint64, pid);
    QFETCH(QString, name);
    QFETCH(QString, group);
    QFETCH(QString, access);
    QFETCH(QString, text);
    // Device and user are fixed, so each expected text can name anna literally.
    PortOpenProblem p;
    p.nKind = kind;
    p.strDevice = QStringLiteral("/dev/ttyUSB0");
    p.strUser = QStringLiteral("anna");
    p.strGroup = group;
    // Empty access, as in the busy rows, sets all three flags false: startsWith fails, and mid on
    // an empty string gives an empty string.
    p.bGroupMayUse = access.startsWith(u'y');
    p.bListedInGroup = access.mid(1, 1) == QLatin1String("y");
    p.bSessionInGroup = access.mid(2, 1) == QLatin1String("y");
    p.nHolderPid = pid;
    p.strHolderName = name;
    QCOMPARE(CBusJob::ProblemText(p), text);
    // The text goes into a single error line and a JSON string, so it must hold no line break.
    QVERIFY(!text.contains(u'\n') && !text.contains(u'\r'));
}

// Another program holds the port: the line says which, by its process ID and name.
void tst_CBusJob::aPortInUseNamesItsHolder()
{
    // The test process opens the pseudo-terminal first, so the holder the CLI reports is this test
    // itself.
    QSerialPort holder(m_rig.m_sim.PtyPath());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    const CliRun r = m_rig.Run({QStringLiteral("read"), m_rig.Port(), QStringLiteral("--id=1"), QStringLiteral("P1.10"),
                                QStringLiteral("--json")});
    QCOMPARE(r.nExit, 1);
    // The kernel keeps the process name in /proc/self/comm with a trailing newline, which trimmed
    // removes. The expected text is built from it and the test's PID.
    QFile comm(QStringLiteral("/proc/self/comm"));
    QVERIFY(comm.open(QIODevice::ReadOnly));
    const QString holderText = QStringLiteral("in use by PID %1 (%2)")
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(QString::fromLocal8Bit(comm.readAll().trimmed()));
    // The same holder text must appear twice: on standard error after "COM7: cannot open the port:
    // ", and as the error field of the --json output.
    QCOMPARE(r.ErrLines(), QStringList{QStringLiteral("velquist-cli: COM7: cannot open the port: ") + holderText});
    QVERIFY2(r.strOut.contains(QStringLiteral("\"error\": \"%1\"").arg(holderText)), qPrintable(r.strOut));
}

// A clean run leaves "clean" and the next sends its first request without the wait; a
// run that ends on a time-out leaves "unclean", and the next waits; -v says which.
void tst_CBusJob::eachRunLeavesTheLineToTheNext()
{
    const QStringList read{QStringLiteral("read"), m_rig.Port(), QStringLiteral("--id=1"), QStringLiteral("P1.10")};
    // The record is keyed by the pseudo-terminal path, the device behind the rig's port.
    const CLineQuietRecord record(m_rig.m_sim.PtyPath());
    QVERIFY(record.Path().startsWith(m_runtime.path() + QStringLiteral("/velquist/")));
    // With no record on disk, the first run is treated as not clean and waits one time-out before
    // its first request.
    QFile::remove(record.Path());
    CliRun r = m_rig.Run(read + QStringList{QStringLiteral("-v")});
    QCOMPARE(r.nExit, 0);
    QVERIFY2(r.ErrLines().value(0).contains(QLatin1String("is given one time-out to settle")), qPrintable(r.strErr));
    // A run that ends normally leaves REC_CLEAN for the next.
    QCOMPARE(record.Read(), CLineQuietRecord::REC_CLEAN);

    // The second run finds REC_CLEAN and skips the wait. The first -v line says so, and the
    // request and reply frames follow it, three lines in all.
    r = m_rig.Run(read + QStringList{QStringLiteral("-v")});
    QCOMPARE(r.nExit, 0);
    QVERIFY2(r.ErrLines().value(0).contains(QLatin1String("ended cleanly")), qPrintable(r.strErr));
    QVERIFY2(r.ErrLines().value(0).endsWith(QLatin1String(": no wait for the line to settle")), qPrintable(r.strErr));
    // The frames follow, as with --trace.
    QCOMPARE(r.ErrLines().size(), 3);

    // Silencing the drive, with a 20 ms time-out and no retries, makes the run end on a time-out
    // and leaves REC_UNCLEAN. Once the drive answers again, the next run waits, succeeds, and
    // records clean.
    QCOMPARE(m_rig.m_sim.Command(QStringLiteral("silent on")), QStringLiteral("ok"));
    QCOMPARE(m_rig.Run(read + QStringList{QStringLiteral("--timeout-ms=20"), QStringLiteral("--retries=0")}).nExit, 1);
    QCOMPARE(record.Read(), CLineQuietRecord::REC_UNCLEAN);
    QCOMPARE(m_rig.m_sim.Command(QStringLiteral("silent off")), QStringLiteral("ok"));
    r = m_rig.Run(read + QStringList{QStringLiteral("-v")});
    QCOMPARE(r.nExit, 0);
    QVERIFY2(r.ErrLines().value(0).contains(QLatin1String("is given one time-out to settle")), qPrintable(r.strErr));
    QCOMPARE(record.Read(), CLineQuietRecord::REC_CLEAN);
}

QTEST_GUILESS_MAIN(tst_CBusJob)
#include "tst_CBusJob.moc"
