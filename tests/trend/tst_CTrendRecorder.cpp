/*
 * Tests CTrendRecorder, which writes samples as CSV rows to a file and reports its state through
 * IsRecording, Rows and Error. initTestCase pins the process time zone and fills run-state and
 * alarm tables, from which a CTrendMarks gives rows their texts, either through SetTexts or as
 * Row's third argument. Files are read back through ReadCsv and ReadLocalTimes, or by line count
 * through a separate handle. The static Row, HeaderRow and TimeText are also checked without a
 * file.
 */
#include "CsvReader.h"
#include "core/record/CTrendChannels.h"
#include "core/record/CTrendMarks.h"
#include "core/record/CTrendRecorder.h"
#include "core/series/CDefinitionTables.h"
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>
#include <memory>
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

const QStringList HEADER = {"Time (local)",       "Elapsed (s)",      "Speed (rpm)",          "Set speed (rpm)",
                            "DC bus voltage (V)", "Current (A)",      "Given value (raw)",    "Feedback value (raw)",
                            "Run state (code)",   "Run state (text)", "Alarm code",           "Alarm (text)"};
constexpr qint64 T0 = 1714565002480;  // 2024-05-01T12:03:22.480Z
// Half an hour off the hour, with no zone file needed: a time stamp taken as UTC, or an
// offset added twice, shows.
const char ZONE[] = "VQT-05:30";
const char *const TIME_FORMAT = "yyyy-MM-dd HH:mm:ss.zzz";

// Set speed, given value and feedback are fixed, so rows differ only in the values passed in.
TREND_SAMPLE Sample(qint64 ms, int speed, int voltage, int current, int state, int alarm)
{
    TREND_SAMPLE s;
    s.nTimeMs = ms;
    s.nRaw[TC_SPEED] = speed;
    s.nRaw[TC_SET_SPEED] = 1500;
    s.nRaw[TC_VOLTAGE] = voltage;
    s.nRaw[TC_CURRENT] = current;
    s.nRaw[TC_GIVEN] = -1500;
    s.nRaw[TC_FEEDBACK] = 123456789;
    s.nState = state;
    s.nAlarm = alarm;
    return s;
}

// A fresh handle sees only what the recorder has already written out; the result is -1 if the file
// cannot be opened.
int LinesOnDisk(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : -1;
}

}  // namespace

class tst_CTrendRecorder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rowsParseAsCsv();
    void valuesACycleDidNotBringAreEmpty();
    void rowsReachTheDiskWithinASecond();
    void timeStamps_data();
    void timeStamps();
    void refusedFile();
    void writeFailureStops();

private:
    QTemporaryDir m_Dir;
    CDefinitionTables m_Defs;
    std::unique_ptr<CTrendMarks> m_pMarks;
};

void tst_CTrendRecorder::initTestCase()
{
    qputenv("TZ", ZONE);
    tzset();
    // In a POSIX TZ string a minus offset lies east of UTC, so local time is UTC+5:30; this check
    // fails if the zone was not applied.
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(T0).offsetFromUtc(), 5 * 3600 + 30 * 60);
    // A run-state and an alarm table, one alarm text with a comma and quotes.
    const char *rows[][3] = {{"Code", "Short", "Text"}, {"RUN_STATES", "", ""}, {"0", "stop", "Stopped"},
                             {"2", "reverse run", "Running in reverse"}, {"ALARM_CODE", "", ""},
                             {"8", "Er.08", "Position deviation \"large\", check the gain"}, {"COM_ALARM_CODE", "", ""}};
    // The numbers given with RUN_STATES and ALARM_CODE below are row indices into this array: rows
    // 2 and 3 hold the run states, row 5 the one alarm.
    for (int i = 0; i < 7; ++i)
        for (int c = 0; c < AT_COLS; ++c)
            m_Defs.m_AlarmText[i][c] = QString::fromUtf8(rows[i][c]);
    m_Defs.m_RunStates = {QStringLiteral("RUN_STATES"), 2, 3};
    m_Defs.m_AlarmCodes = {QStringLiteral("ALARM_CODE"), 5, 5};
    m_pMarks = std::make_unique<CTrendMarks>(m_Defs);
}

void tst_CTrendRecorder::rowsParseAsCsv()
{
    const QString path = m_Dir.filePath(QStringLiteral("run.csv"));
    CTrendRecorder rec;
    rec.SetTexts(m_pMarks.get());
    QCOMPARE(rec.Start(path), QString());
    QVERIFY(rec.IsRecording());
    rec.Append(Sample(T0, 0, 3100, 0, 0, 0));
    // The expected rows show the scaling: raw 65036 reads as a signed 16-bit value, -500 rpm, and
    // 65486 gives -0.50 A; voltage is raw/10 (3105 gives 310.5) and current raw/100 (500 gives
    // 5.00).
    rec.Append(Sample(T0 + 480, 65036, 3105, 65486, 2, 0));
    // Alarm 8's short and long texts are joined, and its comma and quotes must be quoted in the
    // CSV for the row to still parse into twelve fields.
    rec.Append(Sample(T0 + 1480, 1500, 3099, 500, 0, 8));
    QCOMPARE(rec.Rows(), qint64(3));
    rec.Stop();
    QVERIFY(!rec.IsRecording());

    QList<QStringList> rows;
    const QString error = ReadCsv(path, &rows);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0], HEADER);
    const QStringList expected[] = {
        {"0.000", "0", "1500", "310.0", "0.00", "-1500", "123456789", "0", "stop", "0", "none"},
        {"0.480", "-500", "1500", "310.5", "-0.50", "-1500", "123456789", "2", "reverse run", "0", "none"},
        {"1.480", "1500", "1500", "309.9", "5.00", "-1500", "123456789", "0", "stop", "8",
         "Er.08 Position deviation \"large\", check the gain"},
    };
    const qint64 times[] = {T0, T0 + 480, T0 + 1480};
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(rows[r + 1].size(), HEADER.size());
        QCOMPARE(rows[r + 1].mid(1), expected[r]);
        // The local time of day, which a spreadsheet takes as it is.
        const QDateTime local = QDateTime::fromString(rows[r + 1][0], QLatin1String(TIME_FORMAT));
        QVERIFY2(local.isValid(), qPrintable(rows[r + 1][0]));
        QCOMPARE(local.toMSecsSinceEpoch(), times[r]);
    }
    // T0 is 12:03:22.480 UTC; adding 5:30 gives 17:33:22.480 local.
    QCOMPARE(rows[1][0], QStringLiteral("2024-05-01 17:33:22.480"));
    // Read as local times by another reader, in the zone of the environment.
    QList<qint64> ms;
    const QString timesError = ReadLocalTimes(path, 0, &ms);
    QVERIFY2(timesError.isEmpty(), qPrintable(timesError));
    QCOMPARE(ms, (QList<qint64>{times[0], times[1], times[2]}));

    // A new recording into the same file starts it afresh.
    QCOMPARE(rec.Start(path), QString());
    rec.Stop();
    QCOMPARE(ReadCsv(path, &rows), QString());
    // Only the header is left: Start truncates an existing file.
    QCOMPARE(rows.size(), 1);
}

void tst_CTrendRecorder::valuesACycleDidNotBringAreEmpty()
{
    TREND_SAMPLE s = Sample(T0, 1500, 3100, 25, 2, 0);
    // Each channel has a missing bit; the voltage bit and TREND_NO_ALARM empty the voltage and
    // both alarm columns while run state stays filled.
    s.byMissing = quint8(1u << TC_VOLTAGE) | TREND_NO_ALARM;
    const QByteArray row = CTrendRecorder::Row(s, T0, m_pMarks.get());
    QCOMPARE(row, QByteArray("2024-05-01 17:33:22.480,0.000,1500,1500,,0.25,-1500,123456789,2,reverse run,,\r\n"));
    // Without the series' texts the text fields stay empty; the columns stay where they are.
    TREND_SAMPLE gap;
    gap.nTimeMs = T0 + 1000;
    gap.byMissing = TREND_NOTHING;
    // A sample with nothing in it still gets its time and elapsed seconds (1.000 after T0), with
    // every value column empty.
    QCOMPARE(CTrendRecorder::Row(gap, T0), QByteArray("2024-05-01 17:33:23.480,1.000,,,,,,,,,,\r\n"));
    // Eleven commas for twelve columns.
    QCOMPARE(CTrendRecorder::Row(Sample(T0, 0, 3100, 0, 0, 0), T0).count(','), HEADER.size() - 1);
}

void tst_CTrendRecorder::rowsReachTheDiskWithinASecond()
{
    // Read by another handle while the recording runs: what a crash would leave.
    const QString path = m_Dir.filePath(QStringLiteral("live.csv"));
    CTrendRecorder rec;
    QCOMPARE(rec.Start(path), QString());
    // The header is on disk as soon as Start returns, before any Append.
    QCOMPARE(LinesOnDisk(path), 1);
    for (int i = 1; i <= 3; ++i) {
        rec.Append(Sample(T0 + i * 480, i, 3100, 0, 1, 0));
        // Each row must reach the file within 1000 ms while recording continues, without Stop.
        QTRY_COMPARE_WITH_TIMEOUT(LinesOnDisk(path), 1 + i, 1000);
    }
}

void tst_CTrendRecorder::timeStamps_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::newRow("milliseconds kept") << T0;
    QTest::newRow("whole second") << qint64(1714565002000);
    // 23:59:59.999 UTC plus 5:30 falls in the next year locally, and the .999 checks that
    // milliseconds are not rounded away.
    QTest::newRow("new year's eve") << qint64(1704067199999);  // 2023-12-31T23:59:59.999Z, 2024 local
}

void tst_CTrendRecorder::timeStamps()
{
    QFETCH(qint64, ms);
    const QString text = CTrendRecorder::TimeText(ms);
    // ISO 8601 with a space for the T and no offset: what spreadsheets read as a date and time.
    static const QRegularExpression local(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$)"));
    QVERIFY2(local.match(text).hasMatch(), qPrintable(text));
    // Parsing the text back as local time must give the same instant, so the text is local time,
    // not UTC.
    QCOMPARE(QDateTime::fromString(text, QLatin1String(TIME_FORMAT)).toMSecsSinceEpoch(), ms);
}

void tst_CTrendRecorder::refusedFile()
{
    CTrendRecorder rec;
    const QString path = m_Dir.filePath(QStringLiteral("no/such/folder/run.csv"));
    // A failed Start returns a message naming the path and leaves recording off; the Append after
    // it adds no row.
    const QString error = rec.Start(path);
    QVERIFY(error.contains(path));
    QVERIFY(!rec.IsRecording());
    rec.Append(Sample(T0, 1, 2, 3, 0, 0));
    QCOMPARE(rec.Rows(), qint64(0));
}

void tst_CTrendRecorder::writeFailureStops()
{
#ifdef Q_OS_LINUX
    // A file-size limit makes the disk "full" after the header and a row.
    const QString path = m_Dir.filePath(QStringLiteral("full.csv"));
    // The limit allows exactly the header and one row, so the second row's write is the first to
    // exceed it.
    const qint64 room = CTrendRecorder::HeaderRow().size() + CTrendRecorder::Row(Sample(T0, 1, 2, 3, 0, 0), T0).size();
    rlimit old {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = rlim_t(room);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    CTrendRecorder rec;
    const QString started = rec.Start(path);
    rec.Append(Sample(T0, 1, 2, 3, 0, 0));
    // WritePending writes the queued row at once, so IsRecording can be checked right after each
    // write.
    rec.WritePending();
    const bool recordingBetween = rec.IsRecording();
    rec.Append(Sample(T0 + 480, 1, 2, 3, 0, 0));
    rec.WritePending();
    const bool recordingAfter = rec.IsRecording();
    // The limit and handler are restored before any check, because a failing QCOMPARE returns
    // early and would leave them set for the following tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(started, QString());
    QVERIFY(recordingBetween);
    QVERIFY(!recordingAfter);
    QVERIFY2(rec.Error().contains(path), qPrintable(rec.Error()));
    // Header and first row only.
    QCOMPARE(LinesOnDisk(path), 2);
    // A new start clears the error.
    QCOMPARE(rec.Start(m_Dir.filePath(QStringLiteral("next.csv"))), QString());
    QCOMPARE(rec.Error(), QString());
#else
    QSKIP("needs a file-size limit");
#endif
}

QTEST_GUILESS_MAIN(tst_CTrendRecorder)
#include "tst_CTrendRecorder.moc"
