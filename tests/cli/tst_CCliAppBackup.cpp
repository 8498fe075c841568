// velquist-cli backup and restore against simulated drives: three drives on two lines
// (two on one, SimBus), run in-process as the program runs them.
#include "CliTestRig.h"
#include "SimBus.h"
#include "core/params/CBackupManifest.h"
#include "core/params/CParamFile.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
// The simulated buses are started with the bare numbers 7 and 8, while every command line and
// expected output spells the same lines as COM7 and COM8, so a change here must be matched in
// those strings.
constexpr int COM_A = 7;  // drives 1, 2 and the replacement 5
constexpr int COM_B = 8;  // drive 3
// A 30 ms reply timeout. Combined with --retries=0 in aSilentDriveFailsAlone, the silent drive
// fails after a single short wait; the expected text "no answer within 30 ms" repeats this number.
const QString FAST = QStringLiteral("--timeout-ms=30");
}  // namespace

// The temporary folder, the copied workbook and the loaded series are set up once for all slots.
// The two simulated buses and the machine folder are rebuilt around each test slot by init and
// cleanup.
class tst_CCliAppBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void secondBackupNamesWhatChanged();
    void restoreOntoAReplacement();
    void aSilentDriveFailsAlone();
    void refusedFolders_data();
    void refusedFolders();
    void restoreRefusesAChangedFile();

private:
    // Runs the CLI in-process with the temporary folder as its program folder. The returned CliRun
    // carries the exit code and the captured standard output and error.
    CliRun Run(const QStringList &args) const { return RunCli(m_dir.path(), args); }
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    // The backup command shared by most tests covers IDs 1-2 on COM7 and 3 on COM8, all into one
    // machine folder. Drive 5 sits on COM7 but is never listed, so a backup leaves it alone. Extra
    // options are appended after --dir.
    QStringList Backup(const QStringList &extra = {}) const
    {
        return QStringList{QStringLiteral("backup"), QStringLiteral("--port=COM7,COM8"), QStringLiteral("--ids=COM7=1-2"),
                           QStringLiteral("--ids=COM8=3"), QStringLiteral("--dir"), Path(QStringLiteral("machine"))}
               + extra;
    }
    // Reads machine/backup.json. If the file cannot be opened, it returns a default-constructed
    // manifest, so checks on its drives fail instead of reading stale data.
    CBackupManifest Manifest() const;
    // Sends the simulator's text command "get <addr>" to one drive and returns the reply verbatim,
    // e.g. "22".
    QString Get(SimBus &bus, int id, int addr) { return bus.Drive(id).Command(QStringLiteral("get %1").arg(addr)); }
    // True only when the simulator answers exactly "ok". Every caller wraps it in QVERIFY, so a
    // refused write stops the test.
    bool Set(SimBus &bus, int id, int addr, int value)
    {
        return bus.Drive(id).Command(QStringLiteral("set %1 %2").arg(addr).arg(value)) == QLatin1String("ok");
    }

    QTemporaryDir m_dir;
    SimBus m_a, m_b;
    // Loaded once from the copied workbook. It supplies the row count, row codes such as P1.10 and
    // the definitions used to parse saved files.
    CCliSeries m_series;
};

// Skips the whole class when the simulator binary is missing. Otherwise it copies KL850.dat from
// VQ_PROGRAM_DIR into Inverter/, so the in-process runs and m_series both load the same workbook.
void tst_CCliAppBackup::initTestCase()
{
    if (!QFileInfo(ServoSimProcess::Binary()).isExecutable())
        QSKIP("no simulated drive on this platform");
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Inverter")));
    QVERIFY(QFile::copy(QDir(qEnvironmentVariable("VQ_PROGRAM_DIR")).filePath(QStringLiteral("Inverter/KL850.dat")),
                        Path(QStringLiteral("Inverter/KL850.dat"))));
    QString error;
    QVERIFY2(m_series.Load(CProgramFolders(m_dir.path()), QString(), &error), qPrintable(error));
}

void tst_CCliAppBackup::init()
{
    // Drive 5 shares COM_A with drives 1 and 2, so it can serve as the replacement drive in
    // restoreOntoAReplacement.
    QVERIFY2(m_a.Start(m_dir.path(), COM_A, {1, 2, 5}), qPrintable(m_a.Error()));
    QVERIFY2(m_b.Start(m_dir.path(), COM_B, {3}), qPrintable(m_b.Error()));
    // Removes the machine folder so every test's first backup starts with no manifest and no files
    // from an earlier slot.
    QDir(Path(QStringLiteral("machine"))).removeRecursively();
    // The cancel flag is shared by all in-process runs. It is cleared so a cancel from an earlier
    // run does not end this one.
    CCliApp::CancelFlag() = false;
    // Each drive holds values of its own.
    QVERIFY(Set(m_a, 1, 266, 11));
    QVERIFY(Set(m_a, 2, 266, 22));
    // Only drive 2 gets 264 = 2, so restoreOntoAReplacement can see that value arrive on drive 5.
    QVERIFY(Set(m_a, 2, 264, 2));
    QVERIFY(Set(m_b, 3, 266, 33));
}

// Stops both buses so the next init starts them fresh with its own values.
void tst_CCliAppBackup::cleanup()
{
    m_a.Stop();
    m_b.Stop();
}

CBackupManifest tst_CCliAppBackup::Manifest() const
{
    CBackupManifest m;
    QFile f(Path(QStringLiteral("machine/backup.json")));
    if (f.open(QIODevice::ReadOnly))
        m.FromJson(f.readAll());
    return m;
}

// Three drives on two lines into one folder; then values changed behind the tool's back:
// the second backup names exactly the rows that changed, drive by drive.
void tst_CCliAppBackup::secondBackupNamesWhatChanged()
{
    CliRun r = Run(Backup());
    QCOMPARE(r.nExit, 0);
    QVERIFY2(r.strErr.isEmpty(), qPrintable(r.strErr));
    // Each "saved" line reports the number of readable rows in the series.
    const int params = int(m_series.ReadableRows().size());
    QStringList out = r.OutLines();
    // Sorted so the comparison does not depend on which line reports first.
    out.sort();
    QCOMPARE(out, QStringList({QStringLiteral("COM7 ID 1: saved COM7_ID1.txt (%1 parameters)").arg(params),
                               QStringLiteral("COM7 ID 2: saved COM7_ID2.txt (%1 parameters)").arg(params),
                               QStringLiteral("COM8 ID 3: saved COM8_ID3.txt (%1 parameters)").arg(params)}));
    const CBackupManifest first = Manifest();
    QCOMPARE(first.m_Drives.size(), 3);
    // 9 is the loaded series' code, the same code refusedFolders reports as "this series is 9".
    QCOMPARE(first.m_nSeriesCode, 9);
    QVERIFY(first.m_strTool.startsWith(QLatin1String("velquist-cli ")));
    QVERIFY(QDateTime::fromString(first.m_strTime, Qt::ISODate).isValid());
    // For each entry, the recorded hash must match the file on disk, and the file must parse back
    // with P1.10 holding the raw value init set (11, 22 or 33).
    for (const BACKUP_DRIVE &d : first.m_Drives) {
        QCOMPARE(d.strResult, QStringLiteral("ok"));
        QFile f(Path(QStringLiteral("machine/") + d.strFile));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(CBackupManifest::Sha256(bytes), d.strSha256);
        // The window's file of the drive's values.
        const CParamFile::ParseResult parsed = CParamFile::Parse(bytes, m_series.Defs());
        QCOMPARE(parsed.nStatus, CParamFile::PARSE_OK);
        const int p110 = m_series.FindCode(QStringLiteral("P1.10"));
        for (const CParamFile::Row &row : parsed.rows) {
            if (row.nIndex == p110)
                QCOMPARE(row.nValue, d.nId == 1 ? 11 : d.nId == 2 ? 22 : 33);
        }
    }

    // Behind the tool's back: two rows of drive 3, one of drive 2.
    QVERIFY(Set(m_a, 2, 266, 99));
    // Addresses 532 and 533 together form the single row P2.20: the old value 1073741824 becomes
    // 7. Three writes on drive 3 therefore yield two changed rows.
    QVERIFY(Set(m_b, 3, 532, 7));
    QVERIFY(Set(m_b, 3, 533, 0));
    // The raw value is signed: -55 shows as -5.5 % on P4.11.
    QVERIFY(Set(m_b, 3, 1035, -55));
    // --fail-on-change turns the found changes into exit 5, without writing anything to standard
    // error.
    r = Run(Backup({QStringLiteral("--fail-on-change")}));
    QCOMPARE(r.nExit, 5);
    QVERIFY2(r.strErr.isEmpty(), qPrintable(r.strErr));
    // The "since" time in each line is that drive's entry time in the first manifest.
    const QString since1 = first.m_Drives[first.Find(QStringLiteral("COM7"), 1)].strTime;
    const QString since3 = first.m_Drives[first.Find(QStringLiteral("COM8"), 3)].strTime;
    QCOMPARE(r.OutLines().filter(QStringLiteral("COM7 ID 1")),
             QStringList{QStringLiteral("COM7 ID 1: saved COM7_ID1.txt (%1 parameters), none changed since %2").arg(params).arg(since1)});
    QCOMPARE(r.OutLines().filter(QStringLiteral("COM7 ID 2")).value(0), QStringLiteral("COM7 ID 2: P1.10 2.2 -> 9.9 ms"));
    // Drive 2 prints two lines: the change line and its "saved" line.
    QCOMPARE(r.OutLines().filter(QStringLiteral("COM7 ID 2")).size(), 2);
    QCOMPARE(r.OutLines().filter(QStringLiteral("COM8 ID 3")),
             QStringList({QStringLiteral("COM8 ID 3: P2.20 1073741824 -> 7 pulse"), QStringLiteral("COM8 ID 3: P4.11 0.0 -> -5.5 %"),
                          QStringLiteral("COM8 ID 3: saved COM8_ID3.txt (%1 parameters), 2 changed since %2").arg(params).arg(since3)}));

    // The same as a document: exactly the rows that changed, both values, raw signed.
    QVERIFY(Set(m_b, 3, 1035, -60));
    r = Run(Backup({QStringLiteral("--json")}));
    QCOMPARE(r.nExit, 0);
    const QJsonObject doc = QJsonDocument::fromJson(r.strOut.toUtf8()).object();
    QCOMPARE(doc[QStringLiteral("command")].toString(), QStringLiteral("backup"));
    const QJsonArray ports = doc[QStringLiteral("ports")].toArray();
    QCOMPARE(ports.size(), 2);
    QCOMPARE(ports[0][QStringLiteral("drives")].toArray().size(), 2);
    // ports[0].drives[1] is drive 2, which has not changed since the last backup, so its changes
    // array is empty.
    QCOMPARE(ports[0][QStringLiteral("drives")][1][QStringLiteral("changes")].toArray().size(), 0);
    const QJsonObject d3 = ports[1][QStringLiteral("drives")][0].toObject();
    QCOMPARE(d3[QStringLiteral("id")].toInt(), 3);
    QCOMPARE(d3[QStringLiteral("file")].toString(), QStringLiteral("COM8_ID3.txt"));
    // The document's sha256 is the one just written to the manifest for the same drive.
    QCOMPARE(d3[QStringLiteral("sha256")].toString(), Manifest().m_Drives[Manifest().Find(QStringLiteral("COM8"), 3)].strSha256);
    const QJsonArray changes = d3[QStringLiteral("changes")].toArray();
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][QStringLiteral("code")].toString(), QStringLiteral("P4.11"));
    QCOMPARE(changes[0][QStringLiteral("raw")].toInt(), -60);
    QCOMPARE(changes[0][QStringLiteral("old_raw")].toInt(), -55);
    QCOMPARE(changes[0][QStringLiteral("old_value")].toString(), QStringLiteral("-5.5"));
}

// One drive's set onto a replacement drive at another ID: afterwards the replacement
// holds every value of the backup a download writes.
void tst_CCliAppBackup::restoreOntoAReplacement()
{
    // The backup must exist first so that machine/COM7_ID2.txt can be compared and restored.
    QCOMPARE(Run(Backup()).nExit, 0);
    // Drive 5 now differs from drive 2's set, so the following diff exits 5.
    QVERIFY(Set(m_a, 5, 266, 77));  // the replacement holds other values
    const QString file = Path(QStringLiteral("machine/COM7_ID2.txt"));
    CliRun r = Run({QStringLiteral("diff"), file, QStringLiteral("--port=COM7"), QStringLiteral("--id=5")});
    QCOMPARE(r.nExit, 5);

    // --to-id=5 writes drive 2's set onto drive 5. --trace puts the bus traffic on standard error
    // as "COM7 > <id> <function> ..." lines, which are checked below.
    r = Run({QStringLiteral("restore"), QStringLiteral("--dir"), Path(QStringLiteral("machine")), QStringLiteral("--port=COM7"),
             QStringLiteral("--ids=2"), QStringLiteral("--to-id=5"), QStringLiteral("--trace")});
    QCOMPARE(r.nExit, 0);
    QCOMPARE(r.OutLines().size(), 1);
    // The backreference \1 forces the differing, written and verified counts to be the same
    // number.
    QVERIFY2(QRegularExpression(QStringLiteral("^COM7 ID 5 \\(from the backup of ID 2\\): (\\d+) of \\d+ rows differ, \\1 "
                                               "written, \\1 verified$"))
                 .match(r.OutLines()[0]).hasMatch(),
             qPrintable(r.OutLines()[0]));
    // Only the replacement was written.
    QVERIFY(r.ErrLines().filter(QRegularExpression(QStringLiteral("COM7 > 0[12] (06|10) "))).isEmpty());
    QVERIFY(!r.ErrLines().filter(QRegularExpression(QStringLiteral("COM7 > 05 (06|10) "))).isEmpty());
    // Drive 5 now holds drive 2's values, including 264, which only drive 2 had.
    QCOMPARE(Get(m_a, 5, 266), QStringLiteral("22"));
    QCOMPARE(Get(m_a, 5, 264), QStringLiteral("2"));
    // After the restore, the diff finds nothing: exit 0 and empty output.
    r = Run({QStringLiteral("diff"), file, QStringLiteral("--port=COM7"), QStringLiteral("--id=5")});
    QCOMPARE(r.nExit, 0);
    QVERIFY(r.strOut.isEmpty());

    // Restoring again writes nothing; --to-id takes one drive.
    r = Run({QStringLiteral("restore"), QStringLiteral("--dir"), Path(QStringLiteral("machine")), QStringLiteral("--ids=2"),
             QStringLiteral("--to-id=5")});
    QCOMPARE(r.nExit, 0);
    QVERIFY2(r.OutLines().value(0).contains(QLatin1String(": 0 of ")), qPrintable(r.strOut));
    // --to-id without --ids names no single source drive, so the run is a usage error, exit 2.
    r = Run({QStringLiteral("restore"), QStringLiteral("--dir"), Path(QStringLiteral("machine")), QStringLiteral("--to-id=5")});
    QCOMPARE(r.nExit, 2);
    QVERIFY2(r.strErr.contains(QLatin1String("--to-id puts one drive's set onto another")), qPrintable(r.strErr));
}

// A drive that does not answer: the others are saved, the exit code is 1 and the failure
// names it; its entry keeps the file of its last good backup.
void tst_CCliAppBackup::aSilentDriveFailsAlone()
{
    // This first good backup gives drive 2 the file and hash its failed entry must keep later.
    QCOMPARE(Run(Backup()).nExit, 0);
    const CBackupManifest first = Manifest();
    // Drive 2 stops answering from here on.
    QCOMPARE(m_a.Drive(2).Command(QStringLiteral("silent on")), QStringLiteral("ok"));
    // Drive 1 changes so its change line must still appear next to drive 2's failure.
    QVERIFY(Set(m_a, 1, 266, 44));
    // FAST with --retries=0 limits the failure to one 30 ms wait.
    const CliRun r = Run(Backup({FAST, QStringLiteral("--retries=0")}));
    QCOMPARE(r.nExit, 1);
    // Every failure line names the drive: what it did not answer, and what was not read after.
    QCOMPARE(r.ErrLines().filter(QStringLiteral("velquist-cli: COM7 ID 2: ")), r.ErrLines());
    QVERIFY2(r.ErrLines().value(0).startsWith(QLatin1String("velquist-cli: COM7 ID 2: reading P0.00")), qPrintable(r.strErr));
    QVERIFY2(r.ErrLines().value(0).endsWith(QLatin1String(": no answer within 30 ms")), qPrintable(r.strErr));
    QVERIFY(r.OutLines().contains(QStringLiteral("COM7 ID 2: not saved, FAILED")));
    // Drives 1 and 3 are still saved, giving exactly two "saved" lines.
    QCOMPARE(r.OutLines().filter(QRegularExpression(QStringLiteral(": saved COM[78]_ID[13].txt"))).size(), 2);
    QVERIFY(r.OutLines().contains(QStringLiteral("COM7 ID 1: P1.10 1.1 -> 4.4 ms")));
    const CBackupManifest second = Manifest();
    const BACKUP_DRIVE two = second.m_Drives[second.Find(QStringLiteral("COM7"), 2)];
    QCOMPARE(two.strResult, QStringLiteral("failed"));
    QVERIFY(two.strError.contains(QLatin1String("no answer")));
    // The failed entry keeps the previous file name and the first backup's hash.
    QCOMPARE(two.strFile, QStringLiteral("COM7_ID2.txt"));
    QCOMPARE(two.strSha256, first.m_Drives[first.Find(QStringLiteral("COM7"), 2)].strSha256);
    QCOMPARE(second.m_Drives[second.Find(QStringLiteral("COM7"), 1)].strResult, QStringLiteral("ok"));
}

// Each row pairs manifest content with the error text it must produce: broken JSON, a wrong kind,
// a newer schema, another series code, or a drive file path that leaves the folder.
void tst_CCliAppBackup::refusedFolders_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("message");
    QTest::newRow("not JSON") << QByteArray("{\"schema\": 1,") << "not JSON";
    QTest::newRow("not a manifest") << QByteArray("{\"schema\": 1}") << "not a backup manifest";
    QTest::newRow("a newer schema") << QByteArray("{\"schema\": 2, \"kind\": \"velquist-backup\", \"series\": {\"code\": 9}}")
                                    << "written in schema 2 by a newer version";
    QTest::newRow("another series") << QByteArray("{\"schema\": 1, \"kind\": \"velquist-backup\", \"series\": {\"code\": 3}, "
                                                  "\"drives\": []}")
                                    << "a backup of another servo series (code 3; this series is 9)";
    QTest::newRow("a file outside the folder")
        << QByteArray("{\"schema\": 1, \"kind\": \"velquist-backup\", \"series\": {\"code\": 9}, \"drives\": [{\"port\": "
                      "\"COM7\", \"id\": 1, \"file\": \"../x.txt\", \"sha256\": \"\"}]}")
        << "is not a plain name in the folder";
}

// A folder whose manifest the tool does not understand is left as it is: backup saves
// nothing into it and restore writes nothing from it.
void tst_CCliAppBackup::refusedFolders()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QString, message);
    // init removed the machine folder, so it is created here before writing the manifest.
    QVERIFY(QDir().mkpath(Path(QStringLiteral("machine"))));
    QFile f(Path(QStringLiteral("machine/backup.json")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(manifest);
    f.close();
    // Both backup and restore run against the same folder. Each must exit 3 with exactly one
    // standard error line holding the expected message.
    for (const QStringList &args : {Backup(), QStringList{QStringLiteral("restore"), QStringLiteral("--dir"),
                                                          Path(QStringLiteral("machine"))}}) {
        const CliRun r = Run(args);
        QCOMPARE(r.nExit, 3);
        QCOMPARE(r.ErrLines().size(), 1);
        QVERIFY2(r.strErr.contains(message), qPrintable(r.strErr));
    }
    // The folder still holds only backup.json with its bytes unchanged, so neither command added
    // or rewrote anything.
    QCOMPARE(QDir(Path(QStringLiteral("machine"))).entryList(QDir::Files), QStringList{QStringLiteral("backup.json")});
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), manifest);
}

// A drive's file changed after the backup is not restored; the other drives are.
void tst_CCliAppBackup::restoreRefusesAChangedFile()
{
    // Flips the third-to-last byte of COM7_ID1.txt: '1' becomes '2' and anything else becomes '1'.
    // The content therefore always changes, and its SHA-256 no longer matches the manifest.
    QCOMPARE(Run(Backup()).nExit, 0);
    QFile f(Path(QStringLiteral("machine/COM7_ID1.txt")));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    bytes[bytes.size() - 3] = bytes[bytes.size() - 3] == '1' ? '2' : '1';
    // Same length, written from the start, so the file is changed in place.
    f.seek(0);
    f.write(bytes);
    f.close();
    // Both drives are moved away from their backed-up values, so a restore has something to write.
    QVERIFY(Set(m_a, 1, 266, 99));
    QVERIFY(Set(m_a, 2, 266, 99));
    // Only COM7 is restored, so drive 3 on COM8 is not involved.
    const CliRun r = Run({QStringLiteral("restore"), QStringLiteral("--dir"), Path(QStringLiteral("machine")),
                          QStringLiteral("--port=COM7")});
    // Exit 3 even though drive 2 was restored.
    QCOMPARE(r.nExit, 3);
    QCOMPARE(r.ErrLines(), QStringList{QStringLiteral("velquist-cli: COM7 ID 1: COM7_ID1.txt was changed after the backup "
                                                      "(its SHA-256 differs); nothing written")});
    QCOMPARE(r.OutLines().value(0), QStringLiteral("COM7 ID 1: nothing written, FAILED"));
    QVERIFY2(r.OutLines().value(1).startsWith(QLatin1String("COM7 ID 2: 1 of ")), qPrintable(r.strOut));
    // Drive 1 keeps 99 because nothing was written to it; drive 2 is back at 22.
    QCOMPARE(Get(m_a, 1, 266), QStringLiteral("99"));
    QCOMPARE(Get(m_a, 2, 266), QStringLiteral("22"));
}

QTEST_GUILESS_MAIN(tst_CCliAppBackup)
#include "tst_CCliAppBackup.moc"
