// The JSON and CSV of every velquist-cli command: each parses, carries the fields its
// documentation lists (no more, no fewer), and its CSV header is the one the man page and
// the command's --help give. Against the simulated drive, in-process.
#include "CliTestRig.h"
#include "cli/CCliApp.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// One CSV record per line (the tool quotes, never breaks lines): RFC 4180 fields.
QStringList CsvFields(const QString &line)
{
    // A quote opens or closes quoting. Inside quotes, two quotes make one literal quote and commas
    // are kept. The last field is appended after the loop, so "a," gives two fields and an empty
    // line gives one empty field.
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields.append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.append(field);
    return fields;
}

// Keys are sorted so that field sets compare regardless of their order.
QStringList Keys(const QJsonObject &o)
{
    QStringList k = o.keys();
    k.sort();
    return k;
}

QStringList Sorted(const QString &commaList)
{
    // An empty list means no fields; splitting it would give one empty key that never matches.
    QStringList k = commaList.isEmpty() ? QStringList() : commaList.split(QLatin1Char(','));
    k.sort();
    return k;
}

// The only status words accepted in JSON ports, drives and CSV rows.
const QString VALID_STATUS = QStringLiteral("ok failed refused interrupted");

}  // namespace

class tst_CCliAppSchema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { QCOMPARE(m_rig.Start(), QString()); }
    void cleanup() { m_rig.m_sim.Stop(); }

    void documented_data();
    void documented();

private:
    // {file}, {file2}, {dir} in args, as prepared.
    QStringList Expand(const QStringList &args) const;
    void Prepare();

    CCliTestRig m_rig;
    QString m_strManPage;
};

void tst_CCliAppSchema::initTestCase()
{
    if (!QFileInfo(ServoSimProcess::Binary()).isExecutable())
        QSKIP("no simulated drive on this platform");
    // The man page is read from the source tree named by VQ_SOURCE_DIR; each test row checks its
    // header against it.
    QFile man(QDir(qEnvironmentVariable("VQ_SOURCE_DIR")).filePath(QStringLiteral("packaging/velquist-cli.1")));
    QVERIFY(man.open(QIODevice::ReadOnly));
    m_strManPage = QString::fromUtf8(man.readAll());
}

QStringList tst_CCliAppSchema::Expand(const QStringList &args) const
{
    QStringList out;
    // Placeholders are replaced inside an argument, so "--dir={dir}" expands too.
    for (QString a : args) {
        a.replace(QLatin1String("{file}"), m_rig.Path(QStringLiteral("saved.txt")))
            .replace(QLatin1String("{file2}"), m_rig.Path(QStringLiteral("now.txt")))
            .replace(QLatin1String("{dir}"), m_rig.Path(QStringLiteral("backup")));
        out.append(a);
    }
    return out;
}

// A saved file and a backup of the drive; then the drive changes, so that diff,
// download, backup and restore each have an item to show.
void tst_CCliAppSchema::Prepare()
{
    QCOMPARE(m_rig.Run({QStringLiteral("read"), m_rig.Port(), QStringLiteral("--id=1"), QStringLiteral("--out"),
                        m_rig.Path(QStringLiteral("saved.txt"))}).nExit, 0);
    QCOMPARE(m_rig.Run({QStringLiteral("backup"), m_rig.Port(), QStringLiteral("--ids=1"), QStringLiteral("--dir"),
                        m_rig.Path(QStringLiteral("backup"))}).nExit, 0);
    // Changing rows 266 and 1035 after the save and the backup gives diff, download, backup and
    // restore something to report.
    QVERIFY(m_rig.Set(266, 99));
    QVERIFY(m_rig.Set(1035, -55));
    QCOMPARE(m_rig.Run({QStringLiteral("read"), m_rig.Port(), QStringLiteral("--id=1"), QStringLiteral("--out"),
                        m_rig.Path(QStringLiteral("now.txt"))}).nExit, 0);
}

void tst_CCliAppSchema::documented_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("top");     // the document's own fields beyond schema, command, exit, ports
    QTest::addColumn<QString>("port");    // a PORT's fields
    QTest::addColumn<QString>("drive");   // a DRIVE's fields
    QTest::addColumn<QString>("item");    // an ITEM's fields
    QTest::addColumn<QString>("csv");     // the CSV header

    // These strings list fields in any order, since Sorted orders them; only the CSV header's
    // order is checked as given.
    const QString params = QStringLiteral("code,error,name,raw,register,status,unit,value");
    const QString rowsToWrite = QStringLiteral("code,drive_raw,drive_value,error,name,raw,register,status,unit,value");
    const QString counts = QStringLiteral("compared,dry_run,error,id,refused,rows,status,to_write,verified,written");
    QTest::newRow("ports") << QStringList{"ports"} << 0 << "" << "by_id,device,error,port,status" << "" << ""
                           << "port,device,by_id";
    QTest::newRow("scan") << QStringList{"scan", "--port=COM7", "--ids=1-2", "--baud=115200", "--parity=N", "--timeout-ms=20"}
                          << 0 << "" << "drives,error,port,status" << "error,id,settings,status" << ""
                          << "port,id,status,error,settings";
    QTest::newRow("read") << QStringList{"read", "--port=COM7", "--id=1", "P1.10", "P4.11"} << 0 << ""
                          << "drives,error,port,status" << "error,id,parameters,status" << params
                          << "port,id,status,error,code,name,register,unit,value,raw";
    // COM99 cannot be opened, so the run exits 1 and that port must report failed with an error.
    QTest::newRow("read, a port that fails") << QStringList{"read", "--port=COM7,COM99", "--id=1", "P1.10"} << 1 << ""
                                             << "drives,error,port,status" << "error,id,parameters,status" << params
                                             << "port,id,status,error,code,name,register,unit,value,raw";
    QTest::newRow("write") << QStringList{"write", "--port=COM7", "--id=1", "P1.10=12.5", "P4.11=-2.5"} << 0 << ""
                           << "drives,error,port,status" << "error,id,parameters,status" << params
                           << "port,id,status,error,code,name,register,unit,value,raw";
    // Diff exits 5 when the two sides differ, as Prepare makes them.
    QTest::newRow("diff with a drive") << QStringList{"diff", "{file}", "--port=COM7", "--id=1"} << 5 << "file,other"
                                       << "drives,error,port,status" << "differences,error,id,status"
                                       << "code,error,name,other_raw,other_value,raw,register,status,unit,value"
                                       << "port,id,status,error,code,name,register,unit,value,raw,other_value,other_raw";
    QTest::newRow("diff of two files") << QStringList{"diff", "{file}", "{file2}"} << 5 << "differences,file,other" << ""
                                       << "" << "code,error,name,other_raw,other_value,raw,register,status,unit,value"
                                       << "port,id,status,error,code,name,register,unit,value,raw,other_value,other_raw";
    QTest::newRow("download") << QStringList{"download", "{file}", "--port=COM7", "--ids=1", "--dry-run"} << 0 << "file"
                              << "drives,error,port,status" << counts << rowsToWrite
                              << "port,id,status,error,code,name,register,unit,value,raw,drive_value,drive_raw";
    QTest::newRow("backup") << QStringList{"backup", "--port=COM7", "--ids=1", "--dir={dir}"} << 0 << "dir,manifest,time"
                            << "drives,error,port,status" << "changes,error,file,id,parameters,sha256,since,status,time"
                            << "code,name,old_raw,old_value,raw,register,unit,value"
                            << "port,id,status,error,file,sha256,code,name,register,unit,value,raw,old_value,old_raw";
    QTest::newRow("restore") << QStringList{"restore", "--dir={dir}", "--dry-run"} << 0 << "dir,time"
                             << "drives,error,port,status" << counts + QStringLiteral(",file,from_id") << rowsToWrite
                             << "port,id,from_id,file,status,error,code,name,register,unit,value,raw,drive_value,drive_raw";
    QTest::newRow("monitor") << QStringList{"monitor", "--port=COM7", "--id=1", "--count=2", "--interval-ms=20"} << 0
                             << "alarm,alarm_code,current_a,dc_bus_v,error,feedback,given,id,port,run_state,speed_rpm,status,time"
                             << "" << "" << ""
                             << "time,port,id,status,error,speed_rpm,dc_bus_v,current_a,given,feedback,run_state,alarm_code,alarm";
}

void tst_CCliAppSchema::documented()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, top);
    QFETCH(QString, port);
    QFETCH(QString, drive);
    QFETCH(QString, item);
    QFETCH(QString, csv);
    Prepare();
    // The monitor row raises alarm 5 so that its alarm_code is checked below.
    if (QTest::currentDataTag() == QLatin1String("monitor"))
        QVERIFY(m_rig.m_sim.Command(QStringLiteral("alarm 5")) == QLatin1String("ok"));
    const QString command = args.first();

    // The documentation gives this header.
    QVERIFY2(m_strManPage.contains(QLatin1Char('\n') + csv + QLatin1Char('\n')), qPrintable(csv));
    QVERIFY2(m_rig.Run({command, QStringLiteral("-h")}).strOut.simplified().contains(csv), qPrintable(csv));

    // JSON: one document (monitor: one a line), schema 1, the documented fields.
    const CliRun j = m_rig.Run(Expand(args) + QStringList{QStringLiteral("--json")});
    QCOMPARE(j.nExit, exitCode);
    QList<QJsonObject> docs;
    // The monitor prints one JSON object per line; every other command prints one document over
    // its whole output.
    const QStringList lines = command == QLatin1String("monitor") ? j.OutLines() : QStringList{j.strOut};
    for (const QString &text : lines) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError && doc.isObject(), qPrintable(text));
        docs.append(doc.object());
    }
    QVERIFY(!docs.isEmpty());
    int items = 0, drives = 0;
    for (const QJsonObject &doc : docs) {
        QCOMPARE(doc[QStringLiteral("schema")].toInt(), 1);
        QCOMPARE(doc[QStringLiteral("command")].toString(), command);
        if (command == QLatin1String("monitor")) {
            // A monitor line is flat: its own fields plus command and schema, with no exit or
            // ports.
            QCOMPARE(Keys(doc), Sorted(top + QStringLiteral(",command,schema")));
            QCOMPARE(doc[QStringLiteral("alarm_code")].toInt(), 5);
            continue;
        }
        QCOMPARE(doc[QStringLiteral("exit")].toInt(), exitCode);
        // top is joined only when non-empty; otherwise an empty key would be expected.
        QCOMPARE(Keys(doc), Sorted(QStringLiteral("command,exit,ports,schema") + (top.isEmpty() ? QString() : QLatin1Char(',') + top)));
        for (const QJsonValue &p : doc[QStringLiteral("ports")].toArray()) {
            QCOMPARE(Keys(p.toObject()), Sorted(port));
            QVERIFY(VALID_STATUS.split(u' ').contains(p[QStringLiteral("status")].toString()));
            for (const QJsonValue &d : p[QStringLiteral("drives")].toArray()) {
                ++drives;
                QCOMPARE(Keys(d.toObject()), Sorted(drive));
                QVERIFY(VALID_STATUS.split(u' ').contains(d[QStringLiteral("status")].toString()));
                // Any array under a drive is taken as its items (parameters, differences,
                // changes), and each item must have exactly the item fields.
                for (const QString &key : d.toObject().keys()) {
                    if (d[key].isArray()) {
                        for (const QJsonValue &i : d[key].toArray()) {
                            ++items;
                            QCOMPARE(Keys(i.toObject()), Sorted(item));
                        }
                    }
                }
            }
            // A port that failed says why, and so do its drives.
            if (p[QStringLiteral("status")].toString() == QLatin1String("failed")) {
                QVERIFY(!p[QStringLiteral("error")].toString().isEmpty());
                // A failing port's first drive must be failed too. With no drives, [0] is
                // undefined and this comparison fails.
                QCOMPARE(p[QStringLiteral("drives")][0][QStringLiteral("status")].toString(), QStringLiteral("failed"));
            }
        }
        // A diff of two files has no ports; its differences sit at the top level.
        for (const QJsonValue &i : doc[QStringLiteral("differences")].toArray()) {
            ++items;
            QCOMPARE(Keys(i.toObject()), Sorted(item));
        }
    }
    // Every command with items shows some here; raw values are numbers.
    if (!item.isEmpty())
        QVERIFY2(items > 0, qPrintable(j.strOut));
    if (!drive.isEmpty())
        QVERIFY(drives > 0);

    // CSV: the header, then lines of as many fields, each with a valid status.
    const CliRun c = m_rig.Run(Expand(args) + QStringList{QStringLiteral("--csv")});
    QCOMPARE(c.nExit, exitCode);
    const QStringList rows = c.OutLines();
    // At least one record must follow the header.
    QVERIFY(rows.size() >= 2);
    QCOMPARE(rows.first(), csv);
    const QStringList columns = csv.split(QLatin1Char(','));
    // indexOf gives −1 for a header without a status column, and then the status check is skipped.
    const int status = int(columns.indexOf(QStringLiteral("status")));
    for (int r = 1; r < rows.size(); ++r) {
        const QStringList fields = CsvFields(rows[r]);
        QCOMPARE(fields.size(), columns.size());
        if (status >= 0)
            QVERIFY2(VALID_STATUS.split(u' ').contains(fields[status]), qPrintable(rows[r]));
    }
}

QTEST_GUILESS_MAIN(tst_CCliAppSchema)
#include "tst_CCliAppSchema.moc"
