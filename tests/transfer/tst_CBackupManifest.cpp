// The manifest of a backup folder: written and read back whole, refused whole when any
// part of it is wrong, file names a manifest may give, and the rows that changed between
// two sets, compared as the drive holds them.
#include "core/params/CBackupManifest.h"
#include "core/series/CDefinitionTables.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <memory>

// Exercises CBackupManifest through a fixed two-drive sample, which round-trips through ToJson and
// FromJson with every field intact. The refusal rows each change one key of that sample's JSON,
// then check both the error text and that the manifest read earlier is untouched. Further tests
// cover the file name built from a port and ID, Put and Find keyed on port and ID, and ChangedRows
// working at each row's register width.
class tst_CBackupManifest : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void refused_data();
    void refused();
    void driveFileNames_data();
    void driveFileNames();
    void putReplacesByPortAndId();
    void changedRows();
};

namespace {

// The second drive has no file, checksum or time and carries a failed result with its error, so
// the round trip also carries empty strings.
CBackupManifest Sample()
{
    CBackupManifest m;
    m.m_strTime = QStringLiteral("2026-12-17T10:15:02+01:00");
    m.m_strSeries = QStringLiteral("HMR400 Series Servo");
    m.m_nSeriesCode = 9;
    m.m_strTool = QStringLiteral("velquist-cli 0.0.3.4");
    m.m_Drives.append({QStringLiteral("COM7"), 1, QStringLiteral("COM7_ID1.txt"), CBackupManifest::Sha256("one"),
                       m.m_strTime, QStringLiteral("ok"), QString()});
    m.m_Drives.append({QStringLiteral("/dev/ttyUSB0"), 247, QString(), QString(), QString(), QStringLiteral("failed"),
                       QStringLiteral("reading P0.00: no answer within 100 ms")});
    return m;
}

// Parses the sample's JSON, lets the lambda change it and serializes it again, so each refusal row
// differs from a valid manifest only in what the lambda touches.
QByteArray Edited(const std::function<void(QJsonObject &)> &edit)
{
    QJsonObject o = QJsonDocument::fromJson(Sample().ToJson()).object();
    edit(o);
    return QJsonDocument(o).toJson();
}

}  // namespace

void tst_CBackupManifest::roundTrip()
{
    const CBackupManifest m = Sample();
    CBackupManifest back;
    // An empty string from FromJson means the manifest was taken; a refusal returns the error text
    // instead.
    QCOMPARE(back.FromJson(m.ToJson()), QString());
    QCOMPARE(back.m_strTime, m.m_strTime);
    QCOMPARE(back.m_strSeries, m.m_strSeries);
    QCOMPARE(back.m_nSeriesCode, 9);
    QCOMPARE(back.m_strTool, m.m_strTool);
    QCOMPARE(back.m_Drives.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(back.m_Drives[i].strPort, m.m_Drives[i].strPort);
        QCOMPARE(back.m_Drives[i].nId, m.m_Drives[i].nId);
        QCOMPARE(back.m_Drives[i].strFile, m.m_Drives[i].strFile);
        QCOMPARE(back.m_Drives[i].strSha256, m.m_Drives[i].strSha256);
        QCOMPARE(back.m_Drives[i].strTime, m.m_Drives[i].strTime);
        QCOMPARE(back.m_Drives[i].strResult, m.m_Drives[i].strResult);
        QCOMPARE(back.m_Drives[i].strError, m.m_Drives[i].strError);
    }
    // The written JSON must carry schema 1 and the kind string that the refusal rows alter.
    const QJsonObject o = QJsonDocument::fromJson(m.ToJson()).object();
    QCOMPARE(o[QStringLiteral("schema")].toInt(), 1);
    QCOMPARE(o[QStringLiteral("kind")].toString(), QStringLiteral("velquist-backup"));
}

void tst_CBackupManifest::refused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("why");
    QTest::newRow("not JSON") << QByteArray("{") << "not JSON";
    QTest::newRow("an array") << QByteArray("[]") << "not a backup manifest";
    QTest::newRow("another kind") << Edited([](QJsonObject &o) { o[QStringLiteral("kind")] = QStringLiteral("x"); })
                                  << "not a backup manifest";
    QTest::newRow("no schema") << Edited([](QJsonObject &o) { o.remove(QStringLiteral("schema")); }) << "no \"schema\"";
    // A schema above 1 is refused, and the message names the schema found.
    QTest::newRow("a newer schema") << Edited([](QJsonObject &o) { o[QStringLiteral("schema")] = 2; })
                                    << "written in schema 2 by a newer version";
    // The series code is read from the series key; without it the manifest is refused.
    QTest::newRow("no series code") << Edited([](QJsonObject &o) { o.remove(QStringLiteral("series")); }) << "no series code";
    // Changes one key of the first drive. QJsonArray and QJsonObject hold values, so the entry and
    // the array are copied out, edited and assigned back; without the assignments the edit would
    // be lost.
    auto drive = [](const char *key, const QJsonValue &v) {
        return Edited([=](QJsonObject &o) {
            QJsonArray drives = o[QStringLiteral("drives")].toArray();
            QJsonObject d = drives[0].toObject();
            d[QLatin1String(key)] = v;
            drives[0] = d;
            o[QStringLiteral("drives")] = drives;
        });
    };
    // The ID must lie in 1..255, checked at both ends; the message counts drives from 1.
    QTest::newRow("ID 0") << drive("id", 0) << "drive 1: no port, or an ID outside 1..255";
    QTest::newRow("ID 256") << drive("id", 256) << "drive 1: no port, or an ID outside 1..255";
    QTest::newRow("no port") << drive("port", QString()) << "drive 1: no port";
    // A drive's file must be a plain name inside the backup folder: no path part, no leading dot,
    // and not the name of the manifest itself.
    QTest::newRow("a file in another folder") << drive("file", QStringLiteral("../COM7_ID1.txt")) << "not a plain name";
    QTest::newRow("a hidden file") << drive("file", QStringLiteral(".x")) << "not a plain name";
    QTest::newRow("the manifest as a file") << drive("file", QStringLiteral("backup.json")) << "not a plain name";
    // A checksum is refused unless it is exactly 64 hex digits.
    QTest::newRow("a short checksum") << drive("sha256", QStringLiteral("abc")) << "64 hex digits";
    // Appending the first drive again makes a third entry; the error names that later entry, drive
    // 3, with its port and ID.
    QTest::newRow("a drive twice") << Edited([](QJsonObject &o) {
        QJsonArray drives = o[QStringLiteral("drives")].toArray();
        drives.append(drives[0]);
        o[QStringLiteral("drives")] = drives;
    }) << "drive 3: COM7 ID 1 is listed twice";
}

// A manifest is taken whole or not at all: the one read before stays as it was.
void tst_CBackupManifest::refused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, why);
    CBackupManifest m = Sample();
    const QString error = m.FromJson(json);
    QVERIFY2(error.contains(why), qPrintable(error));
    // Comparing the whole ToJson output catches a change to any field, not only the one the error
    // is about.
    QCOMPARE(m.ToJson(), Sample().ToJson());
}

void tst_CBackupManifest::driveFileNames_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::newRow("COM") << "COM7" << 1 << "COM7_ID1.txt";
    // Characters outside a plain name become underscores and leading separators are dropped:
    // /dev/ttyUSB0 with ID 3 gives dev_ttyUSB0_ID3.txt.
    QTest::newRow("a device") << "/dev/ttyUSB0" << 3 << "dev_ttyUSB0_ID3.txt";
    QTest::newRow("a by-id name") << "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0" << 247
                                  << "dev_serial_by-id_usb-FTDI_FT232R-if00-port0_ID247.txt";
    // The colon and both slashes each become their own underscore, giving socket___, while dots
    // stay.
    QTest::newRow("a network port") << "socket://10.0.0.5:4001" << 2 << "socket___10.0.0.5_4001_ID2.txt";
    // The leading ../ is dropped whole, so the name stays inside the folder.
    QTest::newRow("a relative path") << "../tty" << 1 << "tty_ID1.txt";
}

void tst_CBackupManifest::driveFileNames()
{
    QFETCH(QString, port);
    QFETCH(int, id);
    QFETCH(QString, name);
    QCOMPARE(CBackupManifest::DriveFileName(port, id), name);
    // A derived name must itself pass the plain-name check.
    QVERIFY(CBackupManifest::IsPlainFileName(name));
}

void tst_CBackupManifest::putReplacesByPortAndId()
{
    CBackupManifest m = Sample();
    BACKUP_DRIVE d = m.m_Drives[0];
    d.strResult = QStringLiteral("failed");
    m.Put(d);
    QCOMPARE(m.m_Drives.size(), 2);
    QCOMPARE(m.m_Drives[0].strResult, QStringLiteral("failed"));
    d.nId = 2;
    m.Put(d);
    // A new ID on the same port is a new entry, appended after the two.
    QCOMPARE(m.m_Drives.size(), 3);
    QCOMPARE(m.Find(QStringLiteral("COM7"), 2), 2);
    // Find gives -1 when no entry has that port and ID.
    QCOMPARE(m.Find(QStringLiteral("COM8"), 1), -1);
}

// Parameter rows only, compared as the drive holds them: -5 and 65531 are one value of
// a signed 16-bit row, 65536 + 50 and 50 are not.
void tst_CBackupManifest::changedRows()
{
    auto defs = std::make_unique<CDefinitionTables>();
    // Rows 0 to 5 are counted; row 0 is the title row and is left out of the comparison.
    defs->m_nParamCount = 6;
    // Width as text, range and register address per row; row 4 has CELL_NONE, no register, so it
    // is not a parameter.
    const struct {
        int row;
        const char *width;
        int min, max, addr;
    } rows[] = {{1, "16", 0, 10000, 266}, {2, "16", -1000, 1000, 1035}, {3, "32", -1073741824, 1073741824, 532},
                {4, "16", 0, 100, CELL_NONE}, {5, "16", 0, 100, 300}};
    for (const auto &r : rows) {
        defs->m_ParamText[r.row][PT_WIDTH] = QString::fromLatin1(r.width);
        defs->m_ParamText[r.row][PT_NAME] = QStringLiteral("Parameter");
        defs->m_ParamNum[r.row][PN_MIN] = r.min;
        defs->m_ParamNum[r.row][PN_MAX] = r.max;
        defs->m_ParamAddr[r.row] = r.addr;
    }
    QVector<qint32> before(PARAM_ROWS, 0), after(PARAM_ROWS, 0);
    // 50 and 65586 share their low 16 bits, yet row 1 counts as changed.
    before[1] = 50;
    after[1] = 65536 + 50;  // not the same setting
    // 65531 is 0xFFFB, the 16-bit pattern of -5, so row 2 counts as unchanged.
    before[2] = 65531;
    after[2] = -5;          // the same
    // Row 3 is 32 bits wide, so 7 and -7 differ.
    before[3] = 7;
    after[3] = -7;          // changed
    before[4] = 1;
    after[4] = 2;           // no register: no parameter
    before[0] = 1;          // the title row
    // Only rows 1 and 3 qualify; comparing a set with itself yields no rows.
    QCOMPARE(CBackupManifest::ChangedRows(*defs, before, after), QList<int>({1, 3}));
    QCOMPARE(CBackupManifest::ChangedRows(*defs, after, after), QList<int>());
}

QTEST_GUILESS_MAIN(tst_CBackupManifest)
#include "tst_CBackupManifest.moc"
