// velquist-cli against the simulated drive: every command, run in-process as the program
// runs it, over pseudo-terminals linked as COM numbers of a program folder of its own.
#include "CliTestRig.h"
#include "ServoSimProcess.h"
#include "cli/CCliApp.h"
#include "cli/CCliConsole.h"
#include "cli/CCliSeries.h"
#include "core/series/CConfigFile.h"
#include "core/series/CProgramFolders.h"
#include "core/params/CParamFile.h"
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// COM numbers that the simulators are linked as in the test's program folder. init starts a drive
// on COM_A; only the tests that need a second bus start one on COM_B.
constexpr int COM_A = 7;
constexpr int COM_B = 8;
// 30 ms is the figure that the expected "no answer within 30 ms" messages quote.
const QString FAST = QStringLiteral("--timeout-ms=30");  // for a drive that will not answer

}  // namespace

// init gives each slot a fresh program folder, workbook copy and simulator. m_series loads the
// same workbook the CLI reads, so tests derive expected rows, codes and value texts from it.
class tst_CCliApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void portsListsTheMap();
    void readShowsValuesAsTheList_data();
    void readShowsValuesAsTheList();
    void readAllEqualsTheRegisters();
    void readOutIsTheWindowsFile();
    void readJson();
    void writeReadsBack();
    void writeRefuses_data();
    void writeRefuses();
    void diffWithDriveAndFile();
    void downloadWritesOnlyDifferences();
    void downloadDryRunAllAndAbsentDrive();
    void monitorRecords();
    void scanFindsExactlyTheDrives();
    void lineFailures_data();
    void lineFailures();
    void twoPortsAtOnce();
    void lineSettingsFromConfigBin();
    void usage_data();
    void usage();
    void theProgram();

private:
    CliRun Run(const QStringList &args);
    // Get and Set reach the simulator's registers by address through its command channel. Set
    // fails the test unless the answer is "ok".
    QString Get(int addr) { return m_sim.Command(QStringLiteral("get %1").arg(addr)); }
    void Set(int addr, int value) { QCOMPARE(m_sim.Command(QStringLiteral("set %1 %2").arg(addr).arg(value)), QStringLiteral("ok")); }
    QString Port(int com) const { return QStringLiteral("--port=COM%1").arg(com); }
    QString Path(const QString &name) const { return m_pDir->filePath(name); }

    // Recreated in init, so files written by one test never reach the next.
    std::unique_ptr<QTemporaryDir> m_pDir;
    ServoSimProcess m_sim;  // COM_A, slave 1
    CCliSeries m_series;
};

void tst_CCliApp::initTestCase()
{
    if (!QFileInfo(ServoSimProcess::Binary()).isExecutable())
        QSKIP("no simulated drive on this platform");
}

void tst_CCliApp::init()
{
    // A program folder of its own: the series workbook in Inverter/, no Config.bin.
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    QVERIFY(QDir(m_pDir->path()).mkpath(QStringLiteral("Inverter")));
    // The workbook is copied from the folder named by VQ_PROGRAM_DIR. If it is missing, the copy
    // fails and the test stops here.
    const QString workbook = QDir(qEnvironmentVariable("VQ_PROGRAM_DIR")).filePath(QStringLiteral("Inverter/KL850.dat"));
    QVERIFY(QFile::copy(workbook, Path(QStringLiteral("Inverter/KL850.dat"))));
    QString error;
    // m_series reads the copy that the CLI will read, so expectations and output come from one
    // series.
    QVERIFY2(m_series.Load(CProgramFolders(m_pDir->path()), QString(), &error), qPrintable(error));
    QVERIFY2(m_sim.Start(m_pDir->path(), COM_A), qPrintable(m_sim.Error()));
    // CancelFlag is reached through CCliApp for runs in this process; resetting it keeps a cancel
    // left over from an earlier test from stopping this one.
    CCliApp::CancelFlag() = false;
}

void tst_CCliApp::cleanup()
{
    m_sim.Stop();
}

// Runs the CLI in-process against this test's folder, where COM numbers map to the simulator
// pseudo-terminals.
CliRun tst_CCliApp::Run(const QStringList &args)
{
    return RunCli(m_pDir->path(), args);
}

void tst_CCliApp::portsListsTheMap()
{
    const CliRun r = Run({QStringLiteral("ports")});
    QCOMPARE(r.nExit, 0);
    QVERIFY(r.strErr.isEmpty());
    // Exactly one line must begin with "COM7 ", and its cells are that name and the
    // pseudo-terminal path it maps to.
    const QStringList line = r.OutLines().filter(QRegularExpression(QStringLiteral("^COM%1 ").arg(COM_A)));
    QCOMPARE(line.size(), 1);
    QCOMPARE(Cells(line[0]), QStringList({QStringLiteral("COM%1").arg(COM_A), m_sim.PtyPath()}));
}

void tst_CCliApp::readShowsValuesAsTheList_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QList<int>>("regs");  // address, value, ...
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("unit");

    // P1.10: register 266 holds 125, and one decimal gives 12.5. 32-bit rows set two registers,
    // low word first. P0.09: 0x0080 in 10 over 0 in 9 is 0x00800000 = 8388608. P2.20: 0xFFFE1DC0
    // as signed 32 bits is -123456. P6.04: 0x00019680 = 104064, at five decimals 1.04064.
    QTest::newRow("one decimal") << "P1.10" << QList<int>{266, 125} << "12.5" << "ms";
    QTest::newRow("two decimals") << "p0.04" << QList<int>{4, 75} << "0.75" << "kW";
    QTest::newRow("16-bit negative") << "P4.11" << QList<int>{1035, -55} << "-5.5" << "%";
    QTest::newRow("32-bit") << "P0.09" << QList<int>{9, 0x0000, 10, 0x0080} << "8388608" << "pulse";
    QTest::newRow("32-bit negative") << "P2.20" << QList<int>{532, 0x1DC0, 533, 0xFFFE} << "-123456" << "pulse";
    QTest::newRow("no unit") << "P1.08" << QList<int>{264, 3} << "3" << "";
    QTest::newRow("five decimals") << "P6.04" << QList<int>{1540, 0x9680, 1541, 0x0001} << "1.04064" << "";
}

void tst_CCliApp::readShowsValuesAsTheList()
{
    QFETCH(QString, code);
    QFETCH(QList<int>, regs);
    QFETCH(QString, value);
    QFETCH(QString, unit);
    // regs holds address-value pairs; the i + 1 bound stops before a trailing odd entry.
    for (int i = 0; i + 1 < regs.size(); i += 2)
        Set(regs[i], regs[i + 1]);
    // Both modes must print the same single line. Only --trace may write to standard error.
    for (const QString &mode : {QStringLiteral("--single"), QStringLiteral("--trace")}) {
        const CliRun r = Run({QStringLiteral("read"), Port(COM_A), QStringLiteral("--id=1"), code, mode});
        QCOMPARE(r.nExit, 0);
        // A code typed in lower case, as with p0.04, is printed upper-cased. A row without a unit
        // has no unit cell, rather than an empty one.
        QStringList expected{code.toUpper(), value};
        if (!unit.isEmpty())
            expected.append(unit);
        QCOMPARE(r.OutLines().size(), 1);
        QCOMPARE(Cells(r.OutLines()[0]), expected);
        if (mode == QLatin1String("--trace")) {
            // Every frame in hex, after a time stamp: the request and its reply.
            const QStringList trace = r.ErrLines();
            // Two frames: the request with function 03, then a reply whose byte count is 02 for
            // one register or 04 for two.
            QCOMPARE(trace.size(), 2);
            QVERIFY2(QRegularExpression(QStringLiteral("^ +\\d+\\.\\d{6} COM7 > 01 03 ")).match(trace[0]).hasMatch(),
                     qPrintable(trace[0]));
            QVERIFY2(QRegularExpression(QStringLiteral("^ +\\d+\\.\\d{6} COM7 < 01 03 0[24] ")).match(trace[1]).hasMatch(),
                     qPrintable(trace[1]));
        } else {
            QVERIFY(r.strErr.isEmpty());
        }
    }
}

void tst_CCliApp::readAllEqualsTheRegisters()
{
    Set(266, 125);
    Set(532, 0x1DC0);
    Set(533, 0xFFFE);
    const CliRun r = Run({QStringLiteral("read"), Port(COM_A), QStringLiteral("--id=1"), QStringLiteral("--csv")});
    QCOMPARE(r.nExit, 0);
    QVERIFY(r.strErr.isEmpty());
    const QStringList lines = r.OutLines();
    QCOMPARE(lines.first(), QStringLiteral("port,id,code,name,value,unit,raw"));
    // The CSV lists ReadableRows in the same order, after one header line.
    const QList<int> rows = m_series.ReadableRows();
    QCOMPARE(lines.size(), rows.size() + 1);
    for (int i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        const REG_ITEM item = m_series.Item(row);
        // Two-register items are fetched with get32, so the expected raw value is the signed
        // 32-bit content; other items use the 16-bit get.
        const qint32 drive = item.nCount == 2 ? m_sim.Command(QStringLiteral("get32 %1").arg(item.nAddr)).toInt()
                                              : Get(item.nAddr).toInt();
        // The raw value is the last field; a name may hold a quoted comma.
        const QString line = lines[i + 1];
        QVERIFY2(line.startsWith(QStringLiteral("COM7,1,%1,").arg(m_series.Code(row))), qPrintable(line));
        // Fields are counted from the end because the name may hold a quoted comma. The last field
        // is raw, and the third from last is the value text, which m_series formats from the same
        // raw number.
        QCOMPARE(line.section(QLatin1Char(','), -1).toInt(), drive);
        QCOMPARE(line.section(QLatin1Char(','), -3, -3), m_series.ValueText(row, drive));
    }
}

void tst_CCliApp::readOutIsTheWindowsFile()
{
    // Registers changed before the read, so the file carries these values alongside the rest.
    Set(266, 125);
    Set(1035, -55);
    Set(542, 0xFFFF);
    Set(543, 0xFFFF);
    const QString file = Path(QStringLiteral("drive.txt"));
    const CliRun r = Run({QStringLiteral("read"), Port(COM_A), QStringLiteral("--id=1"), QStringLiteral("--out"), file});
    QCOMPARE(r.nExit, 0);
    // With --out, the CLI writes only the file; both streams stay empty.
    QVERIFY(r.strOut.isEmpty());
    QVERIFY(r.strErr.isEmpty());
    // The window's writer over tables holding the drive's registers.
    CDefinitionTables &defs = m_series.Defs();
    for (int row : m_series.ReadableRows()) {
        const REG_ITEM item = m_series.Item(row);
        defs.m_ParamValue[row] = item.nCount == 2 ? m_sim.Command(QStringLiteral("get32 %1").arg(item.nAddr)).toInt()
                                                  : Get(item.nAddr).toInt();
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), CParamFile::Write(defs));

    // One request a parameter gives the same file.
    const QString single = Path(QStringLiteral("single.txt"));
    QCOMPARE(Run({QStringLiteral("read"), Port(COM_A), QStringLiteral("--id=1"), QStringLiteral("--single"),
                  QStringLiteral("--out=") + single})
                 .nExit,
             0);
    QFile g(single);
    QVERIFY(g.open(QIODevice::ReadOnly));
    QCOMPARE(g.readAll(), CParamFile::Write(defs));
    g.close();

    // A read that fails leaves the file as it was.
    m_sim.Command(QStringLiteral("silent on"));
    const CliRun failed = Run({QStringLiteral("read"), Port(COM_A), QStringLiteral("--id=1"), FAST,
                               QStringLiteral("--retries=0"), QStringLiteral("--out"), single});
    QCOMPARE(failed.nExit, 1);
    QVERIFY(g.open(QIODevice::ReadOnly));
    // single still holds the earlier bytes, so the failed read neither truncated nor partly wrote
    // it.
    QCOMPARE(g.readAll(), CParamFile::Write(defs));
}

void tst_CCliApp::readJson()
{
    Set(266, 125);
    const CliRun r = Run({QStringLiteral("read"), Port(COM_A), QStringLiteral("--id=1"), QStringLiteral("P1.10"),
                          QStringLiteral("P2.20"), QStringLiteral("--json")});
    QCOMPARE(r.nExit, 0);
    // The output is one array element per drive. The two codes give two parameter objects, in the
    // order typed.
    const QJsonArray drives = QJsonDocument::fromJson(r.strOut.toUtf8()).array();
    QCOMPARE(drives.size(), 1);
    const QJsonObject drive = drives[0].toObject();
    QCOMPARE(drive[QStringLiteral("port")].toString(), QStringLiteral("COM7"));
    QCOMPARE(drive[QStringLiteral("id")].toInt(), 1);
    const QJsonArray params = drive[QStringLiteral("parameters")].toArray();
    QCOMPARE(params.size(), 2);
    const QJsonObject p = params[0].toObject();
    QCOMPARE(p[QStringLiteral("code")].toString(), QStringLiteral("P1.10"));
    QCOMPARE(p[QStringLiteral("name")].toString(), QStringLiteral("Gain switching delay"));
    QCOMPARE(p[QStringLiteral("value")].toString(), QStringLiteral("12.5"));
    QCOMPARE(p[QStringLiteral("unit")].toString(), QStringLiteral("ms"));
    // raw carries the register content, 125, beside the scaled text 12.5.
    QCOMPARE(p[QStringLiteral("raw")].toInt(), 125);
}

void tst_CCliApp::writeReadsBack()
{
    // Three cases in one run. 12.5 at one decimal is 125. -5 goes to the 32-bit P2.20. -2.5 on the
    // 16-bit P4.11 is -25, which the register stores as 65536 - 25 = 65511.
    const CliRun r = Run({QStringLiteral("write"), Port(COM_A), QStringLiteral("--id=1"), QStringLiteral("P1.10=12.5"),
                          QStringLiteral("P2.20=-5"), QStringLiteral("P4.11=-2.5"), QStringLiteral("--trace")});
    QCOMPARE(r.nExit, 0);
    QCOMPARE(Get(266), QStringLiteral("125"));
    QCOMPARE(m_sim.Command(QStringLiteral("get32 532")), QStringLiteral("-5"));
    QCOMPARE(Get(1035), QStringLiteral("65511"));
    const QStringList out = r.OutLines();
    QCOMPARE(out.size(), 3);
    QCOMPARE(Cells(out[0]), QStringList({"P1.10", "12.5", "ms"}));
    QCOMPARE(Cells(out[1]), QStringList({"P2.20", "-5", "pulse"}));
    QCOMPARE(Cells(out[2]), QStringList({"P4.11", "-2.5", "%"}));
    // As the window writes: 0x06 for 16 bits, 0x10 for 32; the run state read first (★ rows).
    QCOMPARE(r.ErrLines().filter(QStringLiteral("> 01 06 01 0a 00 7d")).size(), 1);
    QCOMPARE(r.ErrLines().filter(QStringLiteral("> 01 10 02 14 00 02 04 ff fb ff ff")).size(), 1);
    QCOMPARE(r.ErrLines().filter(QStringLiteral("> 01 03 10 08 00 02")).size(), 1);
}

void tst_CCliApp::writeRefuses_data()
{
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("message");

    // Every row must end with exit 4, one error line holding the message, and "nothing written".
    QTest::newRow("above Max") << QStringList{"P1.10=1000.1"} << false << "P1.10: 1000.1 is outside 0.0..1000.0 ms";
    QTest::newRow("below Min") << QStringList{"P4.11=-100.5"} << false << "P4.11: -100.5 is outside -100.0..100.0 %";
    QTest::newRow("not a number") << QStringList{"P1.10=1,5"} << false << "P1.10: \"1,5\" is not a number";
    QTest::newRow("marked never") << QStringList{"P0.04=0.50"} << false << "P0.04: marked \u25CF, it is never changed";
    // P1.00=41.0 alone would be written. The refusal of the second assignment must keep both from
    // the drive.
    QTest::newRow("one refused, none written") << QStringList{"P1.00=41.0", "P1.10=2000"} << false
                                               << "P1.10: 2000.0 is outside 0.0..1000.0 ms";
    QTest::newRow("stopped-only while running") << QStringList{"P1.10=12.5"} << true << "P1.10: marked \u2605";
    // Typed text is taken word for word: what the edit dialog would read leniently is refused.
    QTest::newRow("a lone minus") << QStringList{"P1.10=-"} << false << "P1.10: \"-\" is not a number";
    QTest::newRow("a lone point") << QStringList{"P1.10=."} << false << "P1.10: \".\" is not a number";
    QTest::newRow("a minus inside") << QStringList{"P1.10=1-2"} << false << "P1.10: \"1-2\" is not a number";
    QTest::newRow("minus signs after") << QStringList{"P1.10=5--"} << false << "P1.10: \"5--\" is not a number";
    QTest::newRow("one decimal too many") << QStringList{"P1.10=12.55"} << false
                                          << "P1.10: \"12.55\" has 2 decimals; the parameter takes at most 1";
    QTest::newRow("three decimals too many") << QStringList{"P1.10=12.5999"} << false
                                             << "P1.10: \"12.5999\" has 4 decimals; the parameter takes at most 1";
    // 99999999999 is past 4294967295, the largest 32-bit value, so it is refused before any range
    // check.
    QTest::newRow("beyond 32 bits") << QStringList{"P2.20=99999999999"} << false
                                    << "P2.20: \"99999999999\" is beyond 32 bits";
    // 6553.1 at one decimal is 65531, the unsigned register form of -5. Typed as a value, it falls
    // outside the range.
    QTest::newRow("a register's content typed") << QStringList{"P4.11=6553.1"} << false
                                                << "P4.11: 6553.1 is outside -100.0..100.0 %";
    QTest::newRow("32-bit above Max") << QStringList{"P2.20=1073741825"} << false
                                      << "P2.20: 1073741825 is outside -1073741824..1073741824 pulse";
}

void tst_CCliApp::writeRefuses()
{
    QFETCH(QStringList, assignments);
    QFETCH(bool, running);
    QFETCH(QString, message);
    // Register 4112 set to 1 makes the drive running, so ★ rows are refused.
    if (running)
        Set(4112, 1);  // Servo Enable
    // A snapshot of every register these rows touch: 266 P1.10, 256 P1.00, 1035 P4.11, 4 P0.04 and
    // 532 P2.20. Each must be unchanged after the refused write.
    const QString before266 = Get(266), before256 = Get(256), before1035 = Get(1035), before4 = Get(4);
    const QString before532 = m_sim.Command(QStringLiteral("get32 532"));
    const CliRun r = Run(QStringList{QStringLiteral("write"), Port(COM_A), QStringLiteral("--id=1")} + assignments);
    QCOMPARE(r.nExit, 4);
    QCOMPARE(r.ErrLines().size(), 1);
    QVERIFY2(r.strErr.contains(message), qPrintable(r.strErr));
    QVERIFY(r.strErr.contains(QLatin1String("nothing written")));
    QCOMPARE(Get(266), before266);
    QCOMPARE(Get(256), before256);
    QCOMPARE(Get(1035), before1035);
    QCOMPARE(Get(4), before4);
    QCOMPARE(m_sim.Command(QStringLiteral("get32 532")), before532);
    if (running) {
        // A row without the mark may be changed while the drive runs.
        QCOMPARE(Run({QStringLiteral("write"), Port(COM_A), QStringLiteral("--id=1"), QStringLiteral("P1.00=41.0")}).nExit, 0);
        QCOMPARE(Get(256), QStringLiteral("410"));
        // Stops the drive again after the running case.
        Set(4112, 4);  // Servo Stop
    }
}

void tst_CCliApp::diffWithDriveAndFile()
{
    const QString saved = Path(QStringLiteral("saved.txt"));
    // A file read straight from the drive makes the first diff print nothing and exit 0.
    QCOMPARE(Run({QStringLiteral("read"), Port(COM_A), QStringLiteral("--id=1"), QStringLiteral("--out"), saved}).nExit, 0);
    CliRun r = Run({QStringLiteral("diff"), saved, Port(COM_A), QStringLiteral("--id=1")});
    QCOMPARE(r.nExit, 0);
    QVERIFY(r.strOut.isEmpty());

    Set(266, 99);
    Set(532, 7);
    Set(533, 0);
    r = Run({QStringLiteral("diff"), saved, Port(COM_A), QStringLiteral("--id=1")});
    QCOMPARE(r.nExit, 0);
    QCOMPARE(r.OutLines().size(), 2);
    // The columns are code, name, file value, drive value and unit. Register 266 at 99 shows as
    // 9.9 against the saved 5.0.
    QCOMPARE(Cells(r.OutLines()[0]), QStringList({"P1.10", "Gain switching delay", "5.0", "9.9", "ms"}));
    QCOMPARE(Cells(r.OutLines()[1]).mid(0, 2), QStringList({"P2.20", "Positive software limit"}));
    // The saved 32-bit text is skipped; registers 532 = 7 and 533 = 0 must read as 7.
    QCOMPARE(Cells(r.OutLines()[1]).mid(3), QStringList({"7", "pulse"}));

    const QString now = Path(QStringLiteral("now.txt"));
    QCOMPARE(Run({QStringLiteral("read"), Port(COM_A), QStringLiteral("--id=1"), QStringLiteral("--out"), now}).nExit, 0);
    // Diffing the saved file against a file read now gives the same output as diffing it against
    // the drive.
    const CliRun files = Run({QStringLiteral("diff"), saved, now});
    QCOMPARE(files.nExit, 0);
    QCOMPARE(files.strOut, r.strOut);

    // Files the window would refuse are refused here, with its words.
    QFile other(Path(QStringLiteral("other.txt")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    // A header for a series named "Other". The CLI must refuse it with CParamFile's own
    // wrong-series text and exit 3.
    other.write(CParamFile::BuildFileHeader(QStringLiteral("Other"), 3).toLatin1());
    other.close();
    r = Run({QStringLiteral("diff"), other.fileName(), saved});
    QCOMPARE(r.nExit, 3);
    QVERIFY2(r.strErr.contains(CParamFile::TextWrongSeries()), qPrintable(r.strErr));
    // A file that does not exist is also exit 3, with one error line.
    r = Run({QStringLiteral("diff"), Path(QStringLiteral("missing.txt")), saved});
    QCOMPARE(r.nExit, 3);
    QCOMPARE(r.ErrLines().size(), 1);
}

void tst_CCliApp::downloadWritesOnlyDifferences()
{
    const QString file = Path(QStringLiteral("line.txt"));
    QCOMPARE(Run({QStringLiteral("read"), Port(COM_A), QStringLiteral("--id=1"), QStringLiteral("--out"), file}).nExit, 0);
    Set(266, 99);   // P1.10 ★: downloaded
    Set(264, 2);    // P1.08 ★: downloaded
    Set(256, 500);  // P1.00 without a mark: not part of a download
    Set(4, 60);     // P0.04 ●: never downloaded
    // --trace puts each written frame on standard error, so the writes can be counted.
    const CliRun r = Run({QStringLiteral("download"), file, Port(COM_A), QStringLiteral("--ids=1"), QStringLiteral("--trace")});
    QCOMPARE(r.nExit, 0);
    // Write frames are function 06 or 10 to slave 01. Only the two ★ rows whose values differ from
    // the file go out.
    const QStringList writes = r.ErrLines().filter(QRegularExpression(QStringLiteral("COM7 > 01 (06|10) ")));
    QCOMPARE(writes.size(), 2);
    QCOMPARE(Get(266), QStringLiteral("50"));
    QCOMPARE(Get(264), QStringLiteral("0"));
    QCOMPARE(Get(256), QStringLiteral("500"));
    QCOMPARE(Get(4), QStringLiteral("60"));
    int downloaded = 0;
    for (int row : m_series.ReadableRows())
        downloaded += m_series.IsDownloaded(row) ? 1 : 0;
    // The total in the summary is the number of downloaded rows, which the test counts from
    // m_series.
    QCOMPARE(r.OutLines(), QStringList{QStringLiteral("COM7 ID 1: 2 of %1 rows differ, 2 written, 2 verified").arg(downloaded)});

    // Nothing left to write the second time.
    const CliRun again = Run({QStringLiteral("download"), file, Port(COM_A), QStringLiteral("--ids=1"), QStringLiteral("--trace")});
    QCOMPARE(again.nExit, 0);
    QVERIFY(again.ErrLines().filter(QRegularExpression(QStringLiteral("COM7 > 01 (06|10) "))).isEmpty());

    // A running drive gets nothing, as in the window.
    Set(266, 99);
    // Forward Run makes the drive running, so the download is refused with exit 4 and P1.10 keeps
    // 99.
    Set(4112, 2);  // Forward Run
    const CliRun running = Run({QStringLiteral("download"), file, Port(COM_A), QStringLiteral("--ids=1")});
    QCOMPARE(running.nExit, 4);
    QVERIFY(running.strErr.contains(QLatin1String("COM7 ID 1: the servo is running")));
    QCOMPARE(Get(266), QStringLiteral("99"));
    Set(4112, 4);
}

void tst_CCliApp::downloadDryRunAllAndAbsentDrive()
{
    const QString file = Path(QStringLiteral("line.txt"));
    QCOMPARE(Run({QStringLiteral("read"), Port(COM_A), QStringLiteral("--id=1"), QStringLiteral("--out"), file}).nExit, 0);
    Set(266, 99);
    CliRun r = Run({QStringLiteral("download"), file, Port(COM_A), QStringLiteral("--ids=1"), QStringLiteral("--dry-run"),
                    QStringLiteral("--trace")});
    QCOMPARE(r.nExit, 0);
    QVERIFY(r.ErrLines().filter(QRegularExpression(QStringLiteral("COM7 > 01 (06|10) "))).isEmpty());
    // The dry run lists each pending change as old -> new with the unit, and nothing reaches the
    // drive.
    QCOMPARE(r.OutLines().first(), QStringLiteral("COM7 ID 1: P1.10 9.9 -> 5.0 ms"));
    QVERIFY(r.OutLines().last().endsWith(QLatin1String("dry run, nothing written")));
    QCOMPARE(Get(266), QStringLiteral("99"));

    // --all writes every row the window's download writes; an absent drive fails alone.
    r = Run({QStringLiteral("download"), file, Port(COM_A), QStringLiteral("--ids=1-2"), QStringLiteral("--all"),
             QStringLiteral("--trace"), FAST, QStringLiteral("--retries=0")});
    // The absent drive makes the exit 1, yet ID 1 is still fully written.
    QCOMPARE(r.nExit, 1);
    int downloaded = 0;
    for (int row : m_series.ReadableRows())
        downloaded += m_series.IsDownloaded(row) ? 1 : 0;
    // With --all, every downloaded row is written whether it differs or not, so the write frames
    // equal the count from m_series.
    QCOMPARE(r.ErrLines().filter(QRegularExpression(QStringLiteral("COM7 > 01 (06|10) "))).size(), downloaded);
    QCOMPARE(Get(266), QStringLiteral("50"));
    QCOMPARE(r.OutLines(), QStringList({QStringLiteral("COM7 ID 1: %1 of %1 rows to write, %1 written, %1 verified").arg(downloaded),
                                        QStringLiteral("COM7 ID 2: nothing written, FAILED")}));
    const QStringList failures = r.ErrLines().filter(QStringLiteral("velquist-cli:"));
    QCOMPARE(failures, QStringList{QStringLiteral("velquist-cli: COM7 ID 2: cannot read the run state: no answer within 30 ms")});
}

void tst_CCliApp::monitorRecords()
{
    // Alarm 5 is raised so that the alarm column has a text and a code to check.
    m_sim.Command(QStringLiteral("alarm 5"));
    const QString csv = Path(QStringLiteral("run.csv"));
    const CliRun r = Run({QStringLiteral("monitor"), Port(COM_A), QStringLiteral("--id=1"), QStringLiteral("--count=3"),
                          QStringLiteral("--interval-ms=20"), QStringLiteral("--csv"), csv});
    QCOMPARE(r.nExit, 0);
    const QStringList lines = r.OutLines();
    // --count=3 gives a header and three samples, as tab-separated plain lines.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("time\tspeed\tvoltage\tcurrent\tgiven\tfeedback\tstate\talarm"));
    const QStringList cells = lines[1].split(QLatin1Char('\t'));
    QCOMPARE(cells.size(), 8);
    QVERIFY(QDateTime::fromString(cells[0], QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).isValid());
    QCOMPARE(cells[1], QStringLiteral("0"));
    // The DC bus voltage cell is three digits beginning with 3, one decimal, then V.
    QVERIFY2(QRegularExpression(QStringLiteral("^3\\d\\d\\.\\dV$")).match(cells[2]).hasMatch(), qPrintable(cells[2]));
    QCOMPARE(cells[6], QStringLiteral("stop"));
    QVERIFY2(cells[7].startsWith(QLatin1String("Er.05 Drive overheat")), qPrintable(cells[7]));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The CSV file has its own comma-separated header and rows; the alarm code appears as the
    // number 5, beside its text.
    const QStringList rows = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0], QStringLiteral("time,port,id,speed_rpm,dc_bus_v,current_a,given,feedback,run_state,alarm_code,alarm"));
    QVERIFY2(rows[1].contains(QRegularExpression(QStringLiteral(",COM7,1,0,3\\d\\d\\.\\d,"))), qPrintable(rows[1]));
    QVERIFY(rows[1].contains(QLatin1String(",stop,5,")));

    // "-": the CSV is standard output, in place of the plain lines.
    const CliRun out = Run({QStringLiteral("monitor"), Port(COM_A), QStringLiteral("--id=1"), QStringLiteral("--count=2"),
                            QStringLiteral("--interval-ms=20"), QStringLiteral("--csv=-")});
    QCOMPARE(out.nExit, 0);
    QCOMPARE(out.OutLines().size(), 3);
    QCOMPARE(out.OutLines()[0], rows[0]);
    QVERIFY2(out.OutLines()[2].contains(QLatin1String(",COM7,1,0,")), qPrintable(out.OutLines()[2]));
    // The plain lines are replaced, not mixed in, so no tab appears; and "-" must not be created
    // as a file.
    QVERIFY(!out.strOut.contains(QLatin1Char('\t')));
    QVERIFY(!QFileInfo::exists(QStringLiteral("-")));
}

void tst_CCliApp::scanFindsExactlyTheDrives()
{
    // The default simulator is stopped so that COM7 can host one answering as slave 3.
    m_sim.Stop();
    ServoSimProcess a, b;
    QVERIFY2(a.Start(m_pDir->path(), COM_A, {QStringLiteral("--slave"), QStringLiteral("3")}), qPrintable(a.Error()));
    // The second drive keeps the pace of a real line at 115200: at 9600 it hears nothing.
    QVERIFY2(b.Start(m_pDir->path(), COM_B, {QStringLiteral("--slave"), QStringLiteral("9"), QStringLiteral("--line-timing")}),
             qPrintable(b.Error()));
    // Both ports are scanned over IDs 1 to 12 at one line setting. Sorting keeps the check from
    // depending on the order the ports are reported.
    CliRun r = Run({QStringLiteral("scan"), QStringLiteral("--port=COM7,COM8"), QStringLiteral("--ids=1-12"),
                    QStringLiteral("--baud=115200"), QStringLiteral("--parity=N"), QStringLiteral("--timeout-ms=20")});
    QCOMPARE(r.nExit, 0);
    QVERIFY(r.strErr.isEmpty());
    QStringList found = r.OutLines();
    found.sort();
    QCOMPARE(found, QStringList({"COM7 115200,N,8,1 ID 3", "COM8 115200,N,8,1 ID 9"}));

    // Over two rates, only 115200 finds ID 9, because the line-timed drive hears nothing at 9600.
    // IDs 8 and 10 find nothing.
    r = Run({QStringLiteral("scan"), QStringLiteral("--port=COM8"), QStringLiteral("--ids=8-10"),
             QStringLiteral("--baud=9600,115200"), QStringLiteral("--parity=E"), QStringLiteral("--timeout-ms=20")});
    QCOMPARE(r.OutLines(), QStringList({"COM8 115200,E,8,1 ID 9"}));

    // With the only drive on COM7 silent, the scan finds none and fails with exit 1 and a single
    // line.
    a.Command(QStringLiteral("silent on"));
    r = Run({QStringLiteral("scan"), QStringLiteral("--port=COM7"), QStringLiteral("--ids=1-4"), QStringLiteral("--baud=115200"),
             QStringLiteral("--parity=N"), QStringLiteral("--timeout-ms=20")});
    QCOMPARE(r.nExit, 1);
    QCOMPARE(r.ErrLines(), QStringList{QStringLiteral("velquist-cli: no drive answered")});
}

void tst_CCliApp::lineFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");

    // Each run uses --retries=1, so the faults that are retried report "(2 tries)". The exception
    // rows report no count, as the request is sent once.
    QTest::newRow("silent drive") << "silent on" << "velquist-cli: COM7 ID 1: reading P1.10: no answer within 30 ms (2 tries)";
    QTest::newRow("corrupt CRC") << "corrupt-crc on" << "velquist-cli: COM7 ID 1: reading P1.10: bad CRC (2 tries)";
    QTest::newRow("another slave answers") << "other-slave on"
                                           << "velquist-cli: COM7 ID 1: reading P1.10: answer from another slave (2 tries)";
    QTest::newRow("exception, asked once") << "exception 4"
                                           << "velquist-cli: COM7 ID 1: reading P1.10: exception 04 (slave device failure)";
    // Two simulator commands, which lineFailures splits on the newline and sends in turn.
    QTest::newRow("standard exception") << "standard-exceptions on\nexception 2"
                                        << "velquist-cli: COM7 ID 1: reading P1.10: exception 02 (illegal data address)";
}

void tst_CCliApp::lineFailures()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    // Each fault command must be acknowledged with "ok" before the read.
    for (const QString &command : fault.split(QLatin1Char('\n')))
        QCOMPARE(m_sim.Command(command), QStringLiteral("ok"));
    const CliRun r = Run({QStringLiteral("read"), Port(COM_A), QStringLiteral("--id=1"), QStringLiteral("P1.10"), FAST,
                          QStringLiteral("--retries=1")});
    QCOMPARE(r.nExit, 1);
    QVERIFY(r.strOut.isEmpty());
    QCOMPARE(r.ErrLines(), QStringList{message});
}

void tst_CCliApp::twoPortsAtOnce()
{
    ServoSimProcess b;
    QVERIFY2(b.Start(m_pDir->path(), COM_B), qPrintable(b.Error()));
    Set(266, 11);
    QCOMPARE(b.Command(QStringLiteral("set 266 22")), QStringLiteral("ok"));
    // One ID on two ports: each line is prefixed by its port, in the order given. 11 and 22 read
    // as 1.1 and 2.2.
    CliRun r = Run({QStringLiteral("read"), QStringLiteral("--port=COM7,COM8"), QStringLiteral("--id=1"), QStringLiteral("P1.10")});
    QCOMPARE(r.nExit, 0);
    QCOMPARE(r.OutLines().size(), 2);
    QCOMPARE(Cells(r.OutLines()[0]), QStringList({"COM7", "P1.10", "1.1", "ms"}));
    QCOMPARE(Cells(r.OutLines()[1]), QStringList({"COM8", "P1.10", "2.2", "ms"}));

    // The write goes to both drives; 3.3 is 33 in register 266 on each.
    r = Run({QStringLiteral("write"), QStringLiteral("--port=COM7,COM8"), QStringLiteral("--id=1"), QStringLiteral("P1.10=3.3")});
    QCOMPARE(r.nExit, 0);
    QCOMPARE(Get(266), QStringLiteral("33"));
    QCOMPARE(b.Command(QStringLiteral("get 266")), QStringLiteral("33"));

    // One bus failing fails the command; the other is done all the same.
    b.Command(QStringLiteral("silent on"));
    // COM8 comes first and fails, yet COM7 still reads. The failure gives exit 1 and one error
    // line naming COM8.
    r = Run({QStringLiteral("read"), QStringLiteral("--port=COM8,COM7"), QStringLiteral("--id=1"), QStringLiteral("P1.10"), FAST});
    QCOMPARE(r.nExit, 1);
    QCOMPARE(r.OutLines().size(), 1);
    QCOMPARE(Cells(r.OutLines()[0]), QStringList({"COM7", "P1.10", "3.3", "ms"}));
    QCOMPARE(r.ErrLines().size(), 1);
    QVERIFY(r.strErr.startsWith(QLatin1String("velquist-cli: COM8 ID 1: ")));
}

// Without --port and line options the window's saved settings hold; the options override
// them one by one.
void tst_CCliApp::lineSettingsFromConfigBin()
{
    ServoSimProcess b;  // keeps the pace of a 115200 line: at another rate it hears nothing
    QVERIFY2(b.Start(m_pDir->path(), COM_B, {QStringLiteral("--line-timing")}), qPrintable(b.Error()));
    QVERIFY(QDir(m_pDir->path()).mkpath(QStringLiteral("Init")));
    CConfigFile config;
    // Config.bin names COM8 with baud code 6 (9600). The line-timed simulator there hears nothing
    // at that rate.
    config.nPort = COM_B;
    config.nBaud = 6;  // 9600
    QString error;
    QVERIFY2(config.Write(Path(QStringLiteral("Init/Config.bin")), &error), qPrintable(error));

    // Without --port, the saved settings apply, so the error names COM8 and the read times out.
    CliRun r = Run({QStringLiteral("read"), QStringLiteral("--id=1"), QStringLiteral("P1.10"), FAST, QStringLiteral("--retries=0")});
    QCOMPARE(r.nExit, 1);
    QCOMPARE(r.ErrLines(), QStringList{QStringLiteral("velquist-cli: COM8 ID 1: reading P1.10: no answer within 30 ms")});
    // --baud=115200 alone overrides the saved rate, while the port stays COM8.
    r = Run({QStringLiteral("read"), QStringLiteral("--id=1"), QStringLiteral("P1.10"), QStringLiteral("--baud=115200")});
    QCOMPARE(r.nExit, 0);
    QCOMPARE(Cells(r.OutLines().value(0)), QStringList({"P1.10", "5.0", "ms"}));
}

void tst_CCliApp::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // Usage errors exit 2, a port that cannot open exits 1, and missing or unwritable files exit
    // 3. usage checks for one "velquist-cli: " line and an empty standard output.
    QTest::newRow("no command") << QStringList{} << 2 << "no command given";
    QTest::newRow("unknown command") << QStringList{"erase"} << 2 << "unknown command \"erase\"";
    QTest::newRow("unknown option") << QStringList{"read", "--id=1", "--colour"} << 2 << "Unknown option 'colour'";
    QTest::newRow("read without --id") << QStringList{"read", "--port=COM7"} << 2 << "--id is missing";
    QTest::newRow("ID out of range") << QStringList{"read", "--port=COM7", "--id=256"} << 2 << "--id takes a whole number from 1 to 255";
    QTest::newRow("unknown code") << QStringList{"read", "--port=COM7", "--id=1", "P9.99"} << 2
                                  << "P9.99 is not a parameter of the series";
    QTest::newRow("a code without register") << QStringList{"read", "--port=COM7", "--id=1", "P0.18"} << 2
                                             << "P0.18 has no register";
    QTest::newRow("json and csv") << QStringList{"read", "--port=COM7", "--id=1", "--json", "--csv"} << 2 << "exclude each other";
    QTest::newRow("out with codes") << QStringList{"read", "--port=COM7", "--id=1", "--out=x.txt", "P1.10"} << 2
                                    << "give no codes";
    QTest::newRow("bad parity") << QStringList{"read", "--port=COM7", "--id=1", "--parity=X"} << 2 << "--parity";
    QTest::newRow("write without =") << QStringList{"write", "--port=COM7", "--id=1", "P1.10"} << 2
                                     << "\"P1.10\" is not CODE=VALUE";
    QTest::newRow("bad ID list") << QStringList{"download", "f.txt", "--port=COM7", "--ids=8-1"} << 2 << "--ids:";
    QTest::newRow("diff with both") << QStringList{"diff", "a.txt", "b.txt", "--id=1"} << 2 << "not both";
    QTest::newRow("port does not exist") << QStringList{"read", "--port=COM99", "--id=1", "P1.10"} << 1
                                         << "COM99: cannot open the port: COM99 does not exist";
    QTest::newRow("workbook missing") << QStringList{"read", "--port=COM7", "--id=1", "--workbook=/nonexistent/KL850.dat"} << 3
                                      << "File is lost!";
    QTest::newRow("out into a missing folder") << QStringList{"read", "--port=COM7", "--id=1", "--out=/nonexistent/x.txt"} << 3
                                               << "/nonexistent/x.txt: cannot be written";
    QTest::newRow("download file missing") << QStringList{"download", "/nonexistent.txt", "--port=COM7", "--ids=1"} << 3
                                           << "/nonexistent.txt: cannot be read";
    QTest::newRow("monitor CSV unwritable") << QStringList{"monitor", "--port=COM7", "--id=1", "--csv=/nonexistent/m.csv"} << 3
                                            << "/nonexistent/m.csv: cannot be written";
}

void tst_CCliApp::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const CliRun r = Run(args);
    QCOMPARE(r.nExit, exitCode);
    QCOMPARE(r.ErrLines().size(), 1);
    QVERIFY2(r.strErr.startsWith(QLatin1String("velquist-cli: ")), qPrintable(r.strErr));
    QVERIFY2(r.strErr.contains(message), qPrintable(r.strErr));
    QVERIFY(r.strOut.isEmpty());
}

// The program itself: help, a usage failure, and no progress bar when standard error
// is not a terminal.
void tst_CCliApp::theProgram()
{
    // The built program from VQ_PROGRAM_DIR, run as a separate process with its own main.
    const QString bin = QDir(qEnvironmentVariable("VQ_PROGRAM_DIR")).filePath(QStringLiteral("velquist-cli"));
    QProcess p;
    p.start(bin, {QStringLiteral("--help")});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(p.readAllStandardOutput());
    // Each command must appear in the help on its own line, indented by two spaces.
    for (const char *command : {"ports", "scan", "read", "write", "diff", "download", "monitor"})
        QVERIFY2(help.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(command))), command);

    p.start(bin, {QStringLiteral("read"), QStringLiteral("--help")});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(p.readAllStandardOutput().contains("--timeout-ms MS"));

    // A device path stands in place of a COM name, and the workbook is named. Standard error is a
    // pipe here, so it must stay empty, with no progress bar.
    p.start(bin, {QStringLiteral("read"), QStringLiteral("--port"), m_sim.PtyPath(), QStringLiteral("--id"), QStringLiteral("1"),
                  QStringLiteral("--workbook"), Path(QStringLiteral("Inverter/KL850.dat"))});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(p.readAllStandardError(), QByteArray());
    // A full read prints one line per readable row.
    QCOMPARE(QString::fromLocal8Bit(p.readAllStandardOutput()).count(QLatin1Char('\n')), m_series.ReadableRows().size());

    // write without a port or assignments is a usage failure: exit 2 and a single error line.
    p.start(bin, {QStringLiteral("write"), QStringLiteral("--id=1")});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 2);
    QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()).count(QLatin1Char('\n')), 1);
}

QTEST_GUILESS_MAIN(tst_CCliApp)
#include "tst_CCliApp.moc"
