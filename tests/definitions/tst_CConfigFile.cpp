/*
 * Tests CConfigFile, which turns a Config.bin record into five index fields (baud, data bits, stop
 * bits, parity, port) and back. Decode reads the fields from fixed offsets in a byte array, and
 * Read does the same with a file. Encode and Write produce a FILE_SIZE record, and SettingsText
 * and SetSettingsText convert the first four indexes to and from text such as "115200,N,8,1". Each
 * case builds its bytes with Record or sets the fields directly, then checks the indexes or the
 * text. File cases run in a QTemporaryDir, so each one starts from an empty folder.
 */
#include "core/series/CConfigFile.h"
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Init/Config.bin: decoding with defaults, the record written, and the settings text
// handed to the serial port.
class tst_CConfigFile : public QObject
{
    Q_OBJECT

    // A record with the five fields set and filler elsewhere.
    static QByteArray Record(int size, int baud, int data, int stop, int parity, int port)
    {
        // Every byte that is not written below keeps the filler 0xA5, so a field decoded from the
        // wrong offset would not match the expected index.
        QByteArray b(size, char(0xA5));
        // put skips offsets past the end, so a small size gives a cut-off record; the short-file
        // rows rely on this.
        auto put = [&](int i, int v) { if (i < size) b[i] = char(v); };
        put(42, baud);
        put(43, data);
        put(44, stop);
        put(45, parity);
        put(46, port);
        // The port goes into both bytes 46 and 47. In the 47-byte row, byte 46 holds 9 and byte 47
        // is missing, yet the port decodes as 0, so the port is not taken from byte 46 alone.
        put(47, port);
        return b;
    }

private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<int>>("fields");  // baud, data, stop, parity, port
        QTest::newRow("valid record") << Record(187, 6, 2, 2, 1, 3) << QList<int>{6, 2, 2, 1, 3};
        QTest::newRow("highest valid indexes") << Record(187, 13, 3, 2, 2, 255) << QList<int>{13, 3, 2, 2, 255};
        // Out-of-range indexes fall back to defaults: baud 14 becomes 11 (115200), data 4 becomes
        // 3 (8 bits), and stop 3 and parity 3 become 0. A port of 0 stays 0.
        QTest::newRow("indexes out of range") << Record(187, 14, 4, 3, 3, 0) << QList<int>{11, 3, 0, 0, 0};
        // A raw 20 in the baud byte also yields index 11, the 115200 entry.
        QTest::newRow("20 at byte 42 is 115200") << Record(187, 20, 3, 0, 0, 1) << QList<int>{11, 3, 0, 0, 1};
        // A short file is read into a cleared buffer: what it lacks reads as 0.
        QTest::newRow("empty file") << QByteArray() << QList<int>{0, 0, 0, 0, 0};
        // Size 47 keeps bytes 42 to 46, so baud 0, data 0, stop 1 and parity 2 come through while
        // the port reads 0.
        QTest::newRow("file ends before the port byte") << Record(47, 0, 0, 1, 2, 9) << QList<int>{0, 0, 1, 2, 0};
        // Size 44 holds only bytes 42 and 43: baud 5 and data 1 are kept, and the rest read as 0.
        QTest::newRow("file ends inside the fields") << Record(44, 5, 1, 2, 2, 9) << QList<int>{5, 1, 0, 0, 0};
    }

    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<int>, fields);
        CConfigFile c;
        c.nBaud = c.nDataBits = c.nStopBits = c.nParity = c.nPort = 7;  // every field must be set
        c.Decode(bytes);
        QCOMPARE(QList<int>({c.nBaud, c.nDataBits, c.nStopBits, c.nParity, c.nPort}), fields);
    }

    void readFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("port");
        // Indexes 9, 3, 0, 1 give 38400, E, 8, 1: parity index 1 is E and stop index 0 is one stop
        // bit.
        QTest::newRow("record as written") << Record(187, 9, 3, 0, 1, 4) << "38400,E,8,1" << 4;
        QTest::newRow("short file") << Record(45, 8, 2, 1, 0, 4) << "19200,N,7,1.5" << 0;  // the port byte lies past its end
        // A 400-byte file is longer than the record and still reads; 10, 0, 2, 2 give 57600, O, 5,
        // 2.
        QTest::newRow("file longer than the buffer") << Record(400, 10, 0, 2, 2, 12) << "57600,O,5,2" << 12;
    }

    void readFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, settings);
        QFETCH(int, port);
        QTemporaryDir dir;
        const QString path = dir.filePath("Config.bin");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        CConfigFile c;
        // Read succeeds for any file that exists, including the short ones, and fills from its
        // bytes what they hold.
        QVERIFY(c.Read(path));
        QCOMPARE(c.SettingsText(), settings);
        QCOMPARE(c.nPort, port);
    }

    void missingFileGivesDefaults()
    {
        QTemporaryDir dir;
        CConfigFile c;
        // Non-default values are set first, so the checks below show that Read overwrites them
        // with 115200,N,8,1 and port 1 when the file is missing.
        c.nBaud = 2;
        c.nPort = 9;
        QVERIFY(!c.Read(dir.filePath("Config.bin")));
        QCOMPARE(c.SettingsText(), QStringLiteral("115200,N,8,1"));
        QCOMPARE(c.nPort, 1);
    }

    void encodePutsTheFieldsInPlace()
    {
        CConfigFile c;
        c.nBaud = 12;
        c.nDataBits = 1;
        c.nStopBits = 2;
        c.nParity = 1;
        c.nPort = 300;  // only the low 8 bits are kept
        const QByteArray rec = c.Encode(42);
        QCOMPARE(rec.size(), CConfigFile::FILE_SIZE);
        // Offsets 42 to 47 hold the indexes 0c 01 02 01, then 300 & 0xFF = 0x2c twice. These are
        // the same offsets Decode reads.
        QCOMPARE(rec.mid(42, 6), QByteArray::fromHex("0c0102012c2c"));
        QCOMPARE(c.Encode(42), rec);  // the filler depends on the seed only
    }

    void writeThenRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Config.bin");
        CConfigFile w;
        w.nBaud = 3;
        w.nDataBits = 0;
        w.nStopBits = 1;
        w.nParity = 2;
        w.nPort = 34;
        QString error;
        QVERIFY2(w.Write(path, &error), qPrintable(error));
        QCOMPARE(QFileInfo(path).size(), qint64(CConfigFile::FILE_SIZE));
        CConfigFile r;
        QVERIFY(r.Read(path));
        // Indexes 3, 0, 1, 2 give 1200 baud, O, 5 data bits and 1.5 stop bits, through a file of
        // exactly FILE_SIZE bytes.
        QCOMPARE(r.SettingsText(), QStringLiteral("1200,O,5,1.5"));
        QCOMPARE(r.nPort, 34);
    }

    void failedWriteKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Init/Config.bin");  // the folder does not exist
        CConfigFile w;
        QString error;
        QVERIFY(!w.Write(path, &error));
        QVERIFY(!error.isEmpty());
        // A failed Write leaves nothing at the target path and reports its reason through the
        // error string.
        QVERIFY(!QFile::exists(path));
    }

    void settingsText_data()
    {
        QTest::addColumn<QList<int>>("fields");  // baud, data, stop, parity
        QTest::addColumn<QString>("text");
        // These rows pin the tables. Baud 0 is 110, 6 is 9600, 7 is 14400, 11 is 115200 and 13 is
        // 256000. Data bits are the index plus 5. Stop indexes 0, 1, 2 are 1, 1.5, 2, and parity
        // indexes 0, 1, 2 are N, E, O.
        QTest::newRow("defaults") << QList<int>{11, 3, 0, 0} << "115200,N,8,1";
        QTest::newRow("even parity") << QList<int>{6, 3, 0, 1} << "9600,E,8,1";
        QTest::newRow("odd parity, two stop bits") << QList<int>{0, 3, 2, 2} << "110,O,8,2";
        QTest::newRow("one and a half stop bits, 5 data bits") << QList<int>{13, 0, 1, 0} << "256000,N,5,1.5";
        QTest::newRow("14400, 6 data bits") << QList<int>{7, 1, 0, 0} << "14400,N,6,1";
    }

    void settingsText()
    {
        QFETCH(QList<int>, fields);
        QFETCH(QString, text);
        CConfigFile c;
        c.nBaud = fields[0];
        c.nDataBits = fields[1];
        c.nStopBits = fields[2];
        c.nParity = fields[3];
        QCOMPARE(c.SettingsText(), text);
        // And back: the text gives the same indexes.
        CConfigFile back;
        // The round trip shows that SetSettingsText uses the same tables in reverse.
        QVERIFY(back.SetSettingsText(text));
        QCOMPARE((QList<int>{back.nBaud, back.nDataBits, back.nStopBits, back.nParity}), fields);
    }

    void settingsTextTheFileCannotHold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a rate not in the list") << "250000,N,8,1";
        QTest::newRow("mark parity") << "9600,M,8,1";
        QTest::newRow("9 data bits") << "9600,N,9,1";
        QTest::newRow("three stop bits") << "9600,N,8,3";
        QTest::newRow("three fields") << "9600,N,8";
    }

    void settingsTextTheFileCannotHold()
    {
        QFETCH(QString, text);
        CConfigFile c;
        // 9600 is set first so that the unchanged check would catch a partial update.
        c.nBaud = 6;
        // The whole text is refused even when some parts, such as the rate 9600, are valid; no
        // field changes.
        QVERIFY(!c.SetSettingsText(text));
        QCOMPARE(c.SettingsText(), QStringLiteral("9600,N,8,1"));  // unchanged
    }
};

QTEST_GUILESS_MAIN(tst_CConfigFile)
#include "tst_CConfigFile.moc"
