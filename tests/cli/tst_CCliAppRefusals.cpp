// velquist-cli refuses what it cannot write truly: values a row cannot take, damaged
// parameter files, output over something that is not a file; and "-" is a standard
// stream wherever a file is asked for. Against the simulated drive, run in-process as the
// program runs it.
#include "CliTestRig.h"
#include "core/params/CParamFile.h"
#include <QProcess>
#include <QtTest>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

// Each test slot gets a freshly started rig from init() and a stopped simulator from cleanup(), so
// a value one test writes to the drive never reaches the next test. Damaged files, refused values
// and refused output targets are all driven through m_rig.Run, except standardStreams, which
// starts the built program as a separate process.
class tst_CCliAppRefusals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFileInfo(ServoSimProcess::Binary()).isExecutable())
            QSKIP("no simulated drive on this platform");
    }
    // Start reports trouble as a message, so anything but an empty string fails the test before it
    // begins.
    void init() { QCOMPARE(m_rig.Start(), QString()); }
    void cleanup() { m_rig.m_sim.Stop(); }

    void downloadRefusesValuesTheRowsCannotTake();
    void comparisonsDoNotMask();
    void damagedFilesAreRefusedWhole_data();
    void damagedFilesAreRefusedWhole();
    void outWritesRegularFilesOnly();
    void standardStreams();

private:
    // A file as read --out saves it, with the values given by code put in.
    QString SavedWith(const QString &name, const QList<QPair<QString, qint64>> &values);

    CCliTestRig m_rig;
};

// The drive is read into a file by the command line itself, parsed into the series' definition
// tables, overridden by code, and written back over the same file. Any failure returns an empty
// path, which callers catch with QVERIFY(!file.isEmpty()).
QString tst_CCliAppRefusals::SavedWith(const QString &name, const QList<QPair<QString, qint64>> &values)
{
    const QString file = m_rig.Path(name);
    if (m_rig.Run({QStringLiteral("read"), m_rig.Port(), QStringLiteral("--id=1"), QStringLiteral("--out"), file}).nExit != 0)
        return QString();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    CDefinitionTables &defs = m_rig.m_series.Defs();
    const CParamFile::ParseResult res = CParamFile::Parse(f.readAll(), defs);
    f.close();
    CParamFile::Apply(res, defs);
    for (const auto &v : values)
        defs.m_ParamValue[m_rig.m_series.FindCode(v.first)] = qint32(v.second);
    // The parse status is checked only after Apply; reopening WriteOnly truncates the saved read,
    // so the rewritten tables replace it entirely.
    if (res.nStatus != CParamFile::PARSE_OK || !f.open(QIODevice::WriteOnly))
        return QString();
    f.write(CParamFile::Write(defs));
    return file;
}

// A file whose values some rows cannot take: those rows are named and not written, the
// others are, and the exit code says a value was refused.
void tst_CCliAppRefusals::downloadRefusesValuesTheRowsCannotTake()
{
    // The tests' own assertions pair P1.10 with row 266, P4.11 with 1035 and P2.20 with the 32-bit
    // value at 532. These snapshots prove the refused rows stay untouched.
    const QString before266 = m_rig.Get(266), before1035 = m_rig.Get(1035), before532 = m_rig.m_sim.Command(QStringLiteral("get32 532"));
    // Only P1.08=2 is within range; the other three are each just outside their limits.
    const QString file = SavedWith(QStringLiteral("bad.txt"), {{"P1.10", 999999}, {"P2.20", 1073741825},
                                                               {"P4.11", -1001}, {"P1.08", 2}});
    QVERIFY(!file.isEmpty());
    // This count is the "of N rows" in the summary line, so it is taken from the series rather
    // than fixed.
    int downloaded = 0;
    for (int row : m_rig.m_series.ReadableRows())
        downloaded += m_rig.m_series.IsDownloaded(row) ? 1 : 0;

    CliRun r = m_rig.Run({QStringLiteral("download"), file, m_rig.Port(), QStringLiteral("--ids=1"), QStringLiteral("--dry-run")});
    // Exit code 4 means a value was refused, even on a dry run that writes nothing.
    QCOMPARE(r.nExit, 4);
    QCOMPARE(r.OutLines(),
             QStringList({"COM7 ID 1: P1.08 0 -> 2", "COM7 ID 1: P1.10 5.0 -> 99999.9 ms refused: 99999.9 is outside 0.0..1000.0 ms",
                          "COM7 ID 1: P2.20 1073741824 -> 1073741825 pulse refused: 1073741825 is outside "
                          "-1073741824..1073741824 pulse",
                          "COM7 ID 1: P4.11 0.0 -> -100.1 % refused: -100.1 is outside -100.0..100.0 %",
                          QStringLiteral("COM7 ID 1: 4 of %1 rows differ, 3 refused; dry run, nothing written").arg(downloaded)}));

    r = m_rig.Run({QStringLiteral("download"), file, m_rig.Port(), QStringLiteral("--ids=1"), QStringLiteral("--trace")});
    QCOMPARE(r.nExit, 4);
    // With --trace every request is logged; exactly one write request (function 06 or 10 to ID 01)
    // may go out, the one for P1.08.
    QCOMPARE(r.ErrLines().filter(QRegularExpression(QStringLiteral("COM7 > 01 (06|10) "))).size(), 1);
    // Row 264 is where P1.08 landed: it now holds 2.
    QCOMPARE(m_rig.Get(264), QStringLiteral("2"));
    QCOMPARE(m_rig.Get(266), before266);
    QCOMPARE(m_rig.Get(1035), before1035);
    QCOMPARE(m_rig.m_sim.Command(QStringLiteral("get32 532")), before532);
    QCOMPARE(r.OutLines(), QStringList{QStringLiteral("COM7 ID 1: 4 of %1 rows differ, 1 written, 1 verified, 3 refused "
                                                      "(P1.10: 99999.9 is outside 0.0..1000.0 ms; P2.20: 1073741825 is "
                                                      "outside -1073741824..1073741824 pulse; P4.11: -100.1 is outside "
                                                      "-100.0..100.0 %)")
                                       .arg(downloaded)});
    // Each refused row is also named on standard error, ending in "not written".
    QCOMPARE(r.ErrLines().filter(QStringLiteral("velquist-cli:")),
             QStringList({"velquist-cli: COM7 ID 1: P1.10: 99999.9 is outside 0.0..1000.0 ms; not written",
                          "velquist-cli: COM7 ID 1: P2.20: 1073741825 is outside -1073741824..1073741824 pulse; not written",
                          "velquist-cli: COM7 ID 1: P4.11: -100.1 is outside -100.0..100.0 %; not written"}));

    // 20000 is 2000.0 ms, refused as write P1.10=2000.0 is; nothing is masked to 16 bits.
    const QString twenty = SavedWith(QStringLiteral("twenty.txt"), {{"P1.10", 20000}, {"P0.07", 65536 + 3000}});
    // P0.07 is given 68536. Masked to 16 bits it would be 3000, inside 100..7000, and would be
    // written. Instead it is refused and row 7 keeps 5000.
    r = m_rig.Run({QStringLiteral("download"), twenty, m_rig.Port(), QStringLiteral("--ids=1")});
    QCOMPARE(r.nExit, 4);
    QCOMPARE(m_rig.Get(266), before266);
    QCOMPARE(m_rig.Get(7), QStringLiteral("5000"));
    QVERIFY2(r.strErr.contains(QLatin1String("P1.10: 2000.0 is outside 0.0..1000.0 ms")), qPrintable(r.strErr));
    QVERIFY2(r.strErr.contains(QLatin1String("P0.07: 68536 is outside 100..7000 rpm")), qPrintable(r.strErr));
}

// Two values are the same only when the drive would hold the same: 65536 + 50 is not 50,
// while -5 is what a signed 16-bit register reports as 65531.
void tst_CCliAppRefusals::comparisonsDoNotMask()
{
    // Raw 65531 in row 1035 is what a signed 16-bit register holding -5 reports.
    QVERIFY(m_rig.Set(266, 50));
    QVERIFY(m_rig.Set(1035, 65531));
    // 65586 for P1.10 would equal the drive's 50 if masked to 16 bits; it must still count as
    // different.
    const QString file = SavedWith(QStringLiteral("masked.txt"), {{"P1.10", 65536 + 50}, {"P4.11", -5}});
    QVERIFY(!file.isEmpty());
    CliRun r = m_rig.Run({QStringLiteral("diff"), file, m_rig.Port(), QStringLiteral("--id=1")});
    QCOMPARE(r.nExit, 0);
    // Only P1.10 differs; the file's -5 matches the drive's 65531.
    QCOMPARE(r.OutLines().size(), 1);
    // The raw value 65586 shows as 6558.6 ms against the drive's 5.0.
    QCOMPARE(Cells(r.OutLines()[0]), QStringList({"P1.10", "Gain switching delay", "6558.6", "5.0", "ms"}));
    // The file's -5 against the drive's: the download writes nothing for it.
    r = m_rig.Run({QStringLiteral("download"), file, m_rig.Port(), QStringLiteral("--ids=1"), QStringLiteral("--dry-run")});
    QCOMPARE(r.nExit, 4);
    QCOMPARE(r.OutLines().first(), QStringLiteral("COM7 ID 1: P1.10 5.0 -> 6558.6 ms refused: 6558.6 is outside 0.0..1000.0 ms"));
    // Two lines: the P1.10 refusal and the summary, with nothing for P4.11.
    QCOMPARE(r.OutLines().size(), 2);

    // The drive after a masked write: 16959 is not the file's 999999.
    QVERIFY(m_rig.Set(266, 16959));
    // 999999 is 15 × 65536 + 16959, so the drive now holds exactly what a masked write would
    // leave, and the two must still differ.
    const QString wide = SavedWith(QStringLiteral("wide.txt"), {{"P1.10", 999999}});
    r = m_rig.Run({QStringLiteral("diff"), wide, m_rig.Port(), QStringLiteral("--id=1")});
    QCOMPARE(r.OutLines().size(), 1);
    // The drive's 16959 shows as 1695.9 ms.
    QCOMPARE(Cells(r.OutLines()[0]), QStringList({"P1.10", "Gain switching delay", "99999.9", "1695.9", "ms"}));
    // And between two files the same.
    const CliRun files = m_rig.Run({QStringLiteral("diff"), wide, file});
    QCOMPARE(files.nExit, 0);
    // A file-to-file diff compares full raw values just as a drive diff does.
    QCOMPARE(Cells(files.OutLines().value(0)), QStringList({"P1.10", "Gain switching delay", "99999.9", "6558.6", "ms"}));
}

// Each row pairs a kind of damage with the error text expected after "line ".
void tst_CCliAppRefusals::damagedFilesAreRefusedWhole_data()
{
    QTest::addColumn<QString>("damage");
    // After "line ": {rows} is the table's row count, {39} and {100} name those rows.
    QTest::addColumn<QString>("message");
    QTest::newRow("cut in the middle of a row") << "cut" << "104: the file ends inside this row";
    QTest::newRow("header only") << "header" << "4: the file ends without row 0 and {rows-1} more rows";
    // Rows 100 to 149 are removed, so the file ends on line (rows − 50) + 4 = rows − 46.
    QTest::newRow("50 rows missing") << "missing" << "{rows-46}: the file ends without {100} and 49 more rows";
    QTest::newRow("bad digits") << "digits" << "24: the value \"      12ab\" is not a number";
    QTest::newRow("index outside the table") << "index" << "34: row 5000 is outside the table, which has rows 0 to {rows-1}";
    QTest::newRow("a row twice") << "twice" << "44: {39} is given twice, first on line 43";
}

// A damaged file is refused whole by every command that reads one, naming its first
// wrong line; nothing is written and the line is not even opened.
void tst_CCliAppRefusals::damagedFilesAreRefusedWhole()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    // The row count comes from the definitions, so the messages follow the table size.
    const int rows = m_rig.m_series.Defs().m_nParamCount;
    message.replace(QLatin1String("{rows-1}"), QString::number(rows - 1))
        .replace(QLatin1String("{rows-46}"), QString::number(rows - 46))
        .replace(QLatin1String("{39}"), CParamFile::RowName(m_rig.m_series.Defs(), 39))
        .replace(QLatin1String("{100}"), CParamFile::RowName(m_rig.m_series.Defs(), 100));
    const QString good = m_rig.Path(QStringLiteral("good.txt"));
    QCOMPARE(m_rig.Run({QStringLiteral("read"), m_rig.Port(), QStringLiteral("--id=1"), QStringLiteral("--out"), good}).nExit, 0);
    QFile g(good);
    QVERIFY(g.open(QIODevice::ReadOnly));
    QByteArray bytes = g.readAll();
    // The first row starts with "P" after a CRLF; adding 2 skips the CRLF.
    const int body = bytes.indexOf("\r\nP") + 2;
    // Rows are fixed width, so row r starts at body + r × ROW_BYTES. The edits below put
    // 10-character text at offset 1 (the index) or 23 (the value).
    const auto at = [&](int row) { return body + row * CParamFile::ROW_BYTES; };
    if (damage == QLatin1String("cut"))
        bytes.truncate(at(100) + 20);
    else if (damage == QLatin1String("header"))
        bytes.truncate(body);
    else if (damage == QLatin1String("missing"))
        bytes.remove(at(100), 50 * CParamFile::ROW_BYTES);
    else if (damage == QLatin1String("digits"))
        bytes.replace(at(20) + 23, 10, "      12ab");
    else if (damage == QLatin1String("index"))
        bytes.replace(at(30) + 1, 10, "      5000");
    else if (damage == QLatin1String("twice"))
        bytes.replace(at(40) + 1, 10, "        39");
    const QString file = m_rig.Path(QStringLiteral("damaged.txt"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // Row 266 now differs from the file, so a download would write; still reading 99 at the end
    // proves nothing was.
    QVERIFY(m_rig.Set(266, 99));  // the drive differs from the file: a download would write

    // Both diff forms and both download forms must refuse the file before doing anything.
    const QList<QStringList> commands = {
        {QStringLiteral("diff"), file, m_rig.Port(), QStringLiteral("--id=1"), QStringLiteral("--trace")},
        {QStringLiteral("diff"), good, file},
        {QStringLiteral("download"), file, m_rig.Port(), QStringLiteral("--ids=1"), QStringLiteral("--trace")},
        {QStringLiteral("download"), file, m_rig.Port(), QStringLiteral("--ids=1"), QStringLiteral("--dry-run")}};
    for (const QStringList &args : commands) {
        const CliRun r = m_rig.Run(args);
        // Exit 3, empty standard output, and one error line naming the file and the first wrong
        // line.
        QCOMPARE(r.nExit, 3);
        QVERIFY(r.strOut.isEmpty());
        QCOMPARE(r.ErrLines(), QStringList{QStringLiteral("velquist-cli: %1: line %2").arg(file, message)});
    }
    QCOMPARE(m_rig.Get(266), QStringLiteral("99"));
}

// --out replaces a regular file only; "-" is standard output.
void tst_CCliAppRefusals::outWritesRegularFilesOnly()
{
    const QStringList read{QStringLiteral("read"), m_rig.Port(), QStringLiteral("--id=1")};
    // --out=- sends the file to standard output; no file named "-" may appear.
    CliRun r = m_rig.Run(read + QStringList{QStringLiteral("--out=-")});
    QCOMPARE(r.nExit, 0);
    QVERIFY(r.strErr.isEmpty());
    QVERIFY(!QFileInfo::exists(QStringLiteral("-")));
    const QString saved = m_rig.Path(QStringLiteral("saved.txt"));
    QCOMPARE(m_rig.Run(read + QStringList{QStringLiteral("--out"), saved}).nExit, 0);
    QFile f(saved);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The streamed output must match a file saved with --out byte for byte.
    QCOMPARE(r.strOut.toLocal8Bit(), f.readAll());

    QVERIFY(QDir(m_rig.m_pDir->path()).mkdir(QStringLiteral("folder")));
    // Each target --out must refuse, with the reason expected in the error.
    struct {
        QString path, why;
    } refused[] = {{QStringLiteral("/dev/null"), QStringLiteral("it is a device or a pipe, not a regular file")},
                   {m_rig.Path(QStringLiteral("folder")), QStringLiteral("it is a folder, not a file")}};
    for (const auto &t : refused) {
        r = m_rig.Run(read + QStringList{QStringLiteral("--out"), t.path});
        QCOMPARE(r.nExit, 3);
        QCOMPARE(r.ErrLines(), QStringList{QStringLiteral("velquist-cli: %1: cannot be written: %2; nothing was replaced")
                                               .arg(t.path, t.why)});
    }
    // After the refusals the device is still not a regular file and the folder is still a folder:
    // nothing was replaced.
    QVERIFY(!QFileInfo(QStringLiteral("/dev/null")).isFile());
    QVERIFY(QFileInfo(m_rig.Path(QStringLiteral("folder"))).isDir());
#ifdef Q_OS_UNIX
    // A named pipe must be refused like a device, and afterwards still be a FIFO rather than a
    // regular file.
    const QString fifo = m_rig.Path(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    r = m_rig.Run(read + QStringList{QStringLiteral("--out"), fifo});
    QCOMPARE(r.nExit, 3);
    QVERIFY2(r.strErr.contains(QLatin1String("it is a device or a pipe, not a regular file")), qPrintable(r.strErr));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
#endif
}

// The program itself: a parameter file on standard input as "-", and one written to
// standard output.
void tst_CCliAppRefusals::standardStreams()
{
    // Unlike the rest of this file, this test starts the built program as a separate process, so
    // "-" meets real pipes.
    const QString bin = QDir(qEnvironmentVariable("VQ_PROGRAM_DIR")).filePath(QStringLiteral("velquist-cli"));
    QProcess p;
    const QString workbook = QStringLiteral("--workbook=") + m_rig.Path(QStringLiteral("Inverter/KL850.dat"));
    p.start(bin, {QStringLiteral("read"), QStringLiteral("--port"), m_rig.m_sim.PtyPath(), QStringLiteral("--id=1"),
                  QStringLiteral("--out=-"), workbook});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    const QByteArray file = p.readAllStandardOutput();
    // A saved file's rows begin with "P", the index right-aligned in 10 characters and then a
    // colon; row 0 proves the file reached standard output.
    QVERIFY(file.contains("\r\nP         0:"));
    const QString saved = m_rig.Path(QStringLiteral("saved.txt"));
    QFile f(saved);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    // "-" is tried first and second. Standard input carries the same bytes as the saved file, so
    // diff must print nothing and exit 0.
    for (const QStringList &files : {QStringList{"-", saved}, QStringList{saved, "-"}}) {
        p.start(bin, QStringList{QStringLiteral("diff")} + files + QStringList{workbook});
        QVERIFY(p.waitForStarted(10000));
        p.write(file);
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.readAllStandardError(), QByteArray());
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
    }
    // A damaged file on standard input is refused as any other.
    p.start(bin, {QStringLiteral("diff"), QStringLiteral("-"), saved, workbook});
    QVERIFY(p.waitForStarted(10000));
    // Dropping the last 10 bytes damages the file; the error names "-" as the file.
    p.write(file.left(file.size() - 10));
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 3);
    QVERIFY(p.readAllStandardError().startsWith("velquist-cli: -: line "));
    // "-" given twice is refused from the arguments: nothing is written to standard input, and the
    // program still ends with exit 2.
    p.start(bin, {QStringLiteral("diff"), QStringLiteral("-"), QStringLiteral("-"), workbook});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 2);
}

QTEST_GUILESS_MAIN(tst_CCliAppRefusals)
#include "tst_CCliAppRefusals.moc"
