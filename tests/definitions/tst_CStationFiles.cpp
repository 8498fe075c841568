/*
 * Runs CStationFiles::Check against temporary program folders with today fixed to m_Today, so the
 * date rules give the same answer on every run. Record builds a station record byte by byte and
 * Flipped spoils one byte of it, so each row of stationRecord_data breaks one rule.
 * MessageRecorder collects the warning boxes Check shows. The lambda passed to Check records
 * whether the window was hidden, and when. Each test makes its own QTemporaryDir, so no folder or
 * record carries over to the next test.
 */
#include "core/series/CStationFiles.h"
#include "MessageRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// The station folders beside the program and the optional station record Init/Init.bin.
class tst_CStationFiles : public QObject
{
    Q_OBJECT

    const QDate m_Today{2016, 6, 15};

    // A station record with the date and counter set and both checksums right; size may
    // cut it short or run past the 320-byte buffer.
    static QByteArray Record(int year, int month, int day, int counter, int size = 200)
    {
        // The buffer is at least 170 bytes, so the writes at offsets up to 169 stay inside it.
        // left(size) then cuts it back: a size of 60 drops both checksum bytes, while a size of
        // 320 keeps all 320.
        QByteArray b(qMax(size, 170), '\0');
        for (int i = 0; i < b.size(); ++i)
            b[i] = char((i * 37 + 11) & 0xFF);
        // The year's low byte goes to offset 10 and its high byte to 21; for 2016 (0x07E0), byte
        // 10 gets 0xE0 and byte 21 gets 0x07. Month, day and the counter's two bytes go to 31, 36,
        // 42 and 46.
        b[10] = char(year & 0xFF);
        b[21] = char(year >> 8);
        b[31] = char(month);
        b[36] = char(day);
        b[42] = char(counter & 0xFF);
        b[46] = char(counter >> 8);
        // Each checksum is the low byte of a plain sum: byte 106 covers bytes 0..105 and byte 169
        // covers bytes 107..168. Neither range contains a checksum byte, so writing them
        // afterwards changes no sum.
        unsigned a = 0, c = 0;
        for (int i = 0; i < 106; ++i)
            a += quint8(b[i]);
        for (int i = 107; i < 169; ++i)
            c += quint8(b[i]);
        b[106] = char(a & 0xFF);
        b[169] = char(c & 0xFF);
        return b.left(size);
    }

    // Toggling the lowest bit moves the byte's value by one, so the sum over its range no longer
    // matches the stored checksum.
    static QByteArray Flipped(QByteArray b, int at)
    {
        b[at] = char(b[at] ^ 0x01);
        return b;
    }

    static bool WriteFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

private slots:
    // An empty folder: Check creates all three station folders, shows no box and never calls the
    // hide callback.
    void freshFolder()
    {
        QTemporaryDir dir;
        MessageRecorder boxes;
        bool hidden = false;
        QCOMPARE(CStationFiles::Check(nullptr, dir.path(), m_Today, [&] { hidden = true; }),
                 CStationFiles::STATION_OK);
        QCOMPARE(boxes.m_Shown.size(), 0);
        QVERIFY(!hidden);
        for (const char *name : {"Init", "RecordResult", "History"})
            QVERIFY2(QFileInfo(dir.filePath(name)).isDir(), name);
    }

    void stationRecord_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hidesFirst");

        const QString year = QString::fromUtf8("配置文件初始化失败！");
        const QString date = QString::fromUtf8("配置文件上次写入日期错误！");
        const QString data = QString::fromUtf8("配置文件数据错误，请勿随意修改！");
        const QByteArray valid = Record(2016, 6, 15, 32767);
        QTest::newRow("valid, dated today, highest counter") << valid << int(CStationFiles::STATION_OK) << QString() << false;
        // 2015-12-31 lies before today even though its month is later, so the date is compared as
        // a whole, not field by field.
        QTest::newRow("earlier year, later month") << Record(2015, 12, 31, 0) << int(CStationFiles::STATION_OK) << QString() << false;
        QTest::newRow("year 2018") << Record(2018, 1, 1, 0) << int(CStationFiles::STATION_BAD_YEAR) << year << true;
        QTest::newRow("year 2013") << Record(2013, 1, 1, 0) << int(CStationFiles::STATION_BAD_YEAR) << year << true;
        QTest::newRow("dated tomorrow") << Record(2016, 6, 16, 0) << int(CStationFiles::STATION_BAD_DATE) << date << true;
        QTest::newRow("next month, earlier day") << Record(2016, 7, 1, 0) << int(CStationFiles::STATION_BAD_DATE) << date << true;
        // The first row's counter of 32767 is accepted; one more is rejected as a bad date even
        // though the date itself is earlier than today.
        QTest::newRow("counter 32768") << Record(2016, 1, 1, 32768) << int(CStationFiles::STATION_BAD_DATE) << date << true;
        QTest::newRow("flipped byte among 0..105") << Flipped(valid, 50) << int(CStationFiles::STATION_BAD_CHECKSUM) << data << false;
        QTest::newRow("flipped byte among 107..168") << Flipped(valid, 150) << int(CStationFiles::STATION_BAD_CHECKSUM) << data << false;
        // The buffer is cleared first: what the file lacks reads as zero, and zero is the
        // right sum of the missing bytes 107..168.
        QTest::newRow("short file, rest reads zero") << Record(2016, 6, 15, 0, 107) << int(CStationFiles::STATION_OK) << QString() << false;
        // At 60 bytes the checksum at offset 106 is cut off and reads zero, which does not match
        // the sum of bytes 0..105.
        QTest::newRow("short file without checksums") << Record(2016, 6, 15, 0, 60) << int(CStationFiles::STATION_BAD_CHECKSUM) << data << false;
        // The row expects the 80 bytes past the 320-byte buffer to have no effect on the result.
        QTest::newRow("400-byte file") << (Record(2016, 6, 15, 0, 320) + QByteArray(80, '\xEE'))
                                      << int(CStationFiles::STATION_OK) << QString() << false;
    }

    void stationRecord()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        QFETCH(QString, text);
        QFETCH(bool, hidesFirst);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("Init"));
        QVERIFY(WriteFile(dir.filePath("Init/Init.bin"), bytes));

        MessageRecorder boxes;
        bool hidden = false;
        // Runs when a box appears, so it checks the hide flag at that moment: year and date
        // failures hide the window before their box, while checksum failures warn with the window
        // still shown.
        boxes.onShown = [&](const VqMessage &) { QVERIFY2(hidden == hidesFirst, "window hidden at the wrong time"); };
        QCOMPARE(int(CStationFiles::Check(nullptr, dir.path(), m_Today, [&] { hidden = true; })), result);
        QCOMPARE(hidden, hidesFirst);
        if (result == CStationFiles::STATION_OK) {
            QCOMPARE(boxes.m_Shown.size(), 0);
            QVERIFY(QFileInfo(dir.filePath("History")).isDir());
        } else {
            QCOMPARE(boxes.Texts(), QStringList{text});
            QCOMPARE(boxes.m_Shown[0].caption, QString::fromUtf8("警告"));
            QCOMPARE(boxes.m_Shown[0].icon, int(MB_ICONWARNING));
            // The check stops at the first failure.
            QVERIFY(!QFileInfo::exists(dir.filePath("RecordResult")));
        }
    }

    // Check accepts any existing entry of the needed name, even a plain file or a dangling link,
    // and leaves it in place.
    void anyEntryNamedRecordResultCounts()
    {
        QTemporaryDir dir;
        QVERIFY(WriteFile(dir.filePath("RecordResult"), "x"));
        QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("History")));  // a dangling link
        MessageRecorder boxes;
        QCOMPARE(CStationFiles::Check(nullptr, dir.path(), m_Today), CStationFiles::STATION_OK);
        QCOMPARE(boxes.m_Shown.size(), 0);
        QVERIFY(QFileInfo(dir.filePath("RecordResult")).isFile());
        QVERIFY(QFileInfo(dir.filePath("History")).isSymLink());
    }

    // Each row leaves exactly one station folder that Check cannot create; the Init failure has a
    // different caption from the two later failures.
    void folderCannotBeCreated_data()
    {
        QTest::addColumn<QStringList>("present");  // entries made before the check
        QTest::addColumn<bool>("readOnly");        // program folder without write permission
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("caption");
        const QString prompt = QString::fromUtf8("提示");
        const QString promptBang = QString::fromUtf8("提示！");
        QTest::newRow("Init is a plain file") << QStringList{"Init:file"} << false
                                              << int(CStationFiles::STATION_NO_INIT_FOLDER) << prompt;
        QTest::newRow("read-only folder, no Init") << QStringList{} << true
                                                   << int(CStationFiles::STATION_NO_INIT_FOLDER) << prompt;
        QTest::newRow("read-only folder, no RecordResult") << QStringList{"Init"} << true
                                                           << int(CStationFiles::STATION_NO_RECORD_FOLDER) << promptBang;
        QTest::newRow("read-only folder, no History") << QStringList{"Init", "RecordResult"} << true
                                                      << int(CStationFiles::STATION_NO_HISTORY_FOLDER) << promptBang;
    }

    void folderCannotBeCreated()
    {
        QFETCH(QStringList, present);
        QFETCH(bool, readOnly);
        QFETCH(int, result);
        QFETCH(QString, caption);
        // Root can write into a folder without write permission, so the read-only rows would not
        // fail when run as root.
        if (readOnly && geteuid() == 0)
            QSKIP("folder permissions do not bind the superuser");
        QTemporaryDir dir;
        // An entry ending in :file becomes a plain file named by the part before the colon; any
        // other entry becomes a folder.
        for (const QString &entry : present) {
            if (entry.endsWith(":file"))
                QVERIFY(WriteFile(dir.filePath(entry.section(':', 0, 0)), "x"));
            else
                QVERIFY(QDir(dir.path()).mkdir(entry));
        }
        QFile folder(dir.path());
        const QFile::Permissions before = folder.permissions();
        if (readOnly)
            QVERIFY(folder.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        MessageRecorder boxes;
        const int r = CStationFiles::Check(nullptr, dir.path(), m_Today);
        // Permissions are restored before any comparison, because a failing QCOMPARE returns at
        // once and a read-only folder would then stop QTemporaryDir from removing it.
        folder.setPermissions(before);
        QCOMPARE(r, result);
        // Every row shows the same text; only the result code and caption tell the failures apart.
        QCOMPARE(boxes.Texts(), QStringList{QString::fromUtf8("请以管理员模式运行！")});
        QCOMPARE(boxes.m_Shown[0].caption, caption);
        QCOMPARE(boxes.m_Shown[0].icon, int(MB_ICONWARNING));
    }
};

QTEST_GUILESS_MAIN(tst_CStationFiles)
#include "tst_CStationFiles.moc"
