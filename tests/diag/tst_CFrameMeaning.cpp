// What the traffic monitor says a frame means, in the demo series' terms, and why a reply
// was not used.
#include "CommTestSupport.h"
#include "DiagTestSupport.h"
#include "core/record/CFrameMeaning.h"
#include "core/record/CTrafficFile.h"
#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

TRAFFIC_FRAME Frame(quint8 kind, quint8 verdict, const QByteArray &bytes, const QByteArray &request = QByteArray(),
                    qint64 latencyNs = -1)
{
    TRAFFIC_FRAME f;
    f.byKind = kind;
    f.byVerdict = verdict;
    f.bytes = bytes;
    f.request = request;
    f.nLatencyNs = latencyNs;
    f.nCom = 3;
    f.nTimeNs = 1234567890;
    return f;
}

// Requests of the demo series: P1.10 (266, one decimal, ms), P0.09 (9, 32-bit), P6.04 (1540,
// 32-bit, five decimals), P1.00..P1.02 (256..258), the monitor's speed (4096), given value
// (4100), run state (4104), alarm (4105), the command register (4112).
const QByteArray READ_P1_10 = WithCrc(Hex("0103010A0001"));
const QByteArray READ_P0_09 = WithCrc(Hex("010300090002"));
const QByteArray READ_P6_04 = WithCrc(Hex("010306040002"));  // 32-bit, five decimals
const QByteArray READ_BLOCK = WithCrc(Hex("010301000003"));
const QByteArray READ_SPEED = WithCrc(Hex("010310000001"));
const QByteArray READ_GIVEN = WithCrc(Hex("010310040002"));
const QByteArray READ_STATE = WithCrc(Hex("010310080001"));
const QByteArray READ_ALARM = WithCrc(Hex("010310090001"));
// Used both as a request and, in the echo row, as the reply, since a write single's echo repeats
// its request byte for byte.
const QByteArray WRITE_P1_10 = WithCrc(Hex("0106010A007D"));

}  // namespace

// Covers CFrameMeaning's Meaning, its static column texts, and CTrafficFile::Save writing a log
// out as text.
class tst_CFrameMeaning : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void meaning_data();
    void meaning();
    void columns();
    void savedAsText();

private:
    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<CFrameMeaning> m_pMeaning;
};

void tst_CFrameMeaning::initTestCase()
{
    m_pDefs = std::make_unique<CDefinitionTables>();
    const QString error = LoadDemoSeries(*m_pDefs);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_pMeaning = std::make_unique<CFrameMeaning>(*m_pDefs);
}

void tst_CFrameMeaning::meaning_data()
{
    // Kind and verdict are carried as int and cast back to quint8 in meaning().
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<qint64>("latencyNs");
    QTest::addColumn<QString>("meaning");
    QTest::addColumn<QString>("result");

    // A sent frame has no verdict, no request and no latency, and its result column is empty.
    auto sent = [](const char *name, const QByteArray &frame, const char *meaning) {
        QTest::newRow(name) << int(TK_SENT) << int(TV_NONE) << frame << QByteArray() << qint64(-1)
                            << QString::fromUtf8(meaning) << QString();
    };
    auto reply = [](const char *name, const QByteArray &frame, const QByteArray &request, const char *meaning) {
        // A latency of 3250000 ns is shown to one decimal of a millisecond as 3.3 ms.
        QTest::newRow(name) << int(TK_RECEIVED) << int(TV_REPLY) << frame << request << qint64(3250000)
                            << QString::fromUtf8(meaning) << QStringLiteral("reply in 3.3 ms");
    };
    sent("read of a parameter", READ_P1_10, "ID 1: read P1.10 Gain switching delay");
    reply("its value, scaled with its unit", WithCrc(Hex("010302007D")), READ_P1_10,
          "ID 1: P1.10 Gain switching delay = 12.5 ms");
    sent("read of a 32-bit parameter", READ_P0_09, "ID 1: read P0.09 Encoder resolution");
    reply("its value, low word first", WithCrc(Hex("01030400000080")), READ_P0_09,
          "ID 1: P0.09 Encoder resolution = 8388608 pulse");
    // Low word first: 0x0001 × 65536 + 0x9680 = 104064, and five decimals give 1.04064.
    reply("five decimals, scaled as the edit dialog shows them", WithCrc(Hex("01030496800001")), READ_P6_04,
          "ID 1: P6.04 AI1 gain fine adjustment = 1.04064");
    sent("block read", READ_BLOCK, "ID 1: read 3 registers from 256 (P1.00 to P1.02)");
    // Each register is scaled by its own decimals: 0x0190 = 400 → 40.0 Hz, 0x00C8 = 200 → 2.00 ms,
    // 0x01E0 = 480 → 48.0 Hz.
    reply("block's values", WithCrc(Hex("010306019000C801E0")), READ_BLOCK,
          "ID 1: P1.00 = 40.0 Hz, P1.01 = 2.00 ms, P1.02 = 48.0 Hz");
    sent("monitor read", READ_SPEED, "ID 1: read Speed read-out");
    reply("speed", WithCrc(Hex("01030205DC")), READ_SPEED, "ID 1: Speed read-out = 1500 rpm");
    // The speed is read signed: 0xFF9C is -100, while 0x05DC is 1500.
    reply("reverse speed", WithCrc(Hex("010302FF9C")), READ_SPEED, "ID 1: Speed read-out = -100 rpm");
    // 0xFFFE low and 0xFFFF high make 0xFFFFFFFE, which reads -2 as signed 32-bit.
    reply("given value, 32-bit", WithCrc(Hex("010304FFFEFFFF")), READ_GIVEN,
          "ID 1: Given value (32-bit, low word first) = -2");
    reply("run state", WithCrc(Hex("0103020001")), READ_STATE, "ID 1: Run state = 1 (forward run)");
    reply("alarm", WithCrc(Hex("0103020005")), READ_ALARM,
          "ID 1: Alarm code = 5 (Er.05 Drive overheat: the heat sink temperature is too high. Check the fan and the "
          "ambient temperature.)");
    // Code 0 is named "none", while code 5 above brings the series' whole alarm text.
    reply("no alarm", WithCrc(Hex("0103020000")), READ_ALARM, "ID 1: Alarm code = 0 (none)");
    sent("write of a parameter", WRITE_P1_10, "ID 1: write P1.10 Gain switching delay = 12.5 ms");
    // The echo equals the request, and as a reply it reads "wrote" rather than "write".
    reply("its echo", WRITE_P1_10, WRITE_P1_10, "ID 1: wrote P1.10 Gain switching delay = 12.5 ms");
    sent("command to all drives", WithCrc(Hex("000610100002")), "All drives: write Command register = 2 (Forward Run command code)");
    sent("32-bit write", WithCrc(Hex("0110020500020400801000")), "ID 1: write P2.05 Electronic gear numerator 1 = 268435584");
    // An unnamed register is given by number and a function with no layout by its hex code.
    sent("unknown register", WithCrc(Hex("010313880001")), "ID 1: read register 5000");
    sent("function the tool does not send", WithCrc(Hex("01040000000A")), "ID 1: function 0x04");

    // An exception is named by the request it refused, and its result is the exception code.
    QTest::newRow("exception") << int(TK_RECEIVED) << int(TV_EXCEPTION) << WithCrc(Hex("018302000000")) << READ_P1_10
                               << qint64(4000000) << "ID 1 refused: read P1.10 Gain switching delay"
                               << "exception 02 (illegal data address)";
    // 2020400000 ns gives whole milliseconds: 2020 ms.
    QTest::newRow("time-out") << int(TK_TIMEOUT) << int(TV_TIMEOUT) << QByteArray() << READ_P1_10
                              << qint64(2020400000) << "ID 1 did not answer: read P1.10 Gain switching delay"
                              << "time-out: no answer within 2020 ms";
    // A scan's silence has the same meaning as a time-out, but its result names the bus scan:
    // 50400000 ns → 50 ms.
    QTest::newRow("a bus scan's silence") << int(TK_TIMEOUT) << int(TV_SILENCE) << QByteArray() << READ_P1_10
                                          << qint64(50400000) << "ID 1 did not answer: read P1.10 Gain switching delay"
                                          << "bus scan: no drive answered within 50 ms";
    // A rejected reply still has its bytes read against the request. Only the result says why it
    // was not used.
    QTest::newRow("bad CRC") << int(TK_RECEIVED) << int(TV_BAD_CRC) << Hex("010302007DFFFF") << READ_P1_10
                             << qint64(1) << "ID 1: P1.10 Gain switching delay = 12.5 ms" << "bad CRC";
    // The meaning takes the ID from the reply, 2, not from the request.
    QTest::newRow("another slave") << int(TK_RECEIVED) << int(TV_OTHER_SLAVE) << WithCrc(Hex("020302007D")) << READ_P1_10
                                   << qint64(1) << "ID 2: P1.10 Gain switching delay = 12.5 ms"
                                   << "answer from another slave (ID 2)";
    QTest::newRow("another function") << int(TK_RECEIVED) << int(TV_OTHER_FUNCTION) << WRITE_P1_10 << READ_P1_10
                                      << qint64(1) << "ID 1: wrote P1.10 Gain switching delay = 12.5 ms"
                                      << "answer to another function";
    // A byte count of 4 is read as two registers from the request's start, P1.10 and then P1.11.
    QTest::newRow("wrong byte count") << int(TK_RECEIVED) << int(TV_BAD_BYTE_COUNT) << WithCrc(Hex("010304007D0000"))
                                      << READ_P1_10 << qint64(1)
                                      << "ID 1: P1.10 = 12.5 ms, P1.11 = 0.00" << "wrong byte count";
    // A read reply of one register takes 3 + 2 + 2 = 7 bytes, and only 4 came.
    QTest::newRow("cut short") << int(TK_RECEIVED) << int(TV_BAD_LENGTH) << Hex("01030200") << READ_P1_10 << qint64(1)
                               << "ID 1: a read reply without whole values" << "incomplete answer (4 of 7 bytes)";
    QTest::newRow("after the time-out") << int(TK_RECEIVED) << int(TV_LATE) << WithCrc(Hex("010302007D")) << READ_P1_10
                                        << qint64(-1) << "ID 1: P1.10 Gain switching delay = 12.5 ms"
                                        << "reply after the time-out";
    QTest::newRow("no reply awaited") << int(TK_RECEIVED) << int(TV_UNEXPECTED) << WithCrc(Hex("010302007D"))
                                      << QByteArray() << qint64(-1) << "ID 1: 1 register: 007D"
                                      << "arrived while no reply was awaited";
    QTest::newRow("before the recording's first request")
        << int(TK_RECEIVED) << int(TV_NONE) << WithCrc(Hex("010302007D")) << QByteArray() << qint64(-1)
        << "ID 1: 1 register: 007D" << "its request came before the recording";
    QTest::newRow("port opened") << int(TK_OPENED) << int(TV_NONE) << QByteArray("19200,E,8,1") << QByteArray()
                                 << qint64(-1) << "COM3 opened at 19200,E,8,1" << QString();
}

void tst_CFrameMeaning::meaning()
{
    QFETCH(int, kind);
    QFETCH(int, verdict);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, request);
    QFETCH(qint64, latencyNs);
    QFETCH(QString, meaning);
    QFETCH(QString, result);
    // The int columns go back to the quint8 fields of a log entry.
    const TRAFFIC_FRAME f = Frame(quint8(kind), quint8(verdict), bytes, request, latencyNs);
    QCOMPARE(m_pMeaning->Meaning(f), meaning);
    QCOMPARE(CFrameMeaning::ResultText(f), result);
}

void tst_CFrameMeaning::columns()
{
    TRAFFIC_FRAME sent = Frame(TK_SENT, TV_NONE, READ_P1_10);
    // The times from where the recording began, whatever the port's own.
    const TRAFFIC_ORIGIN origin{5000000000, QDateTime(QDate(2024, 5, 1), QTime(23, 59, 59, 500)).toMSecsSinceEpoch()};
    sent.nClockNs = origin.nClockNs + 1234567890;
    // TimeText gives ms since the origin to one decimal: 1234567890 ns → 1234.6.
    QCOMPARE(CFrameMeaning::TimeText(sent, origin), QStringLiteral("1234.6"));
    // ClockText adds the whole ms since the origin to the wall time, 23:59:59.500 + 1234 ms =
    // 00:00:00.734, and drops the day.
    QCOMPARE(CFrameMeaning::ClockText(sent, origin), QStringLiteral("00:00:00.734"));
    sent.nClockNs = origin.nClockNs - 1;  // a frame noted a hair before the origin was taken
    // One ns before the origin rounds down to a whole ms before it, giving .499 and not .500.
    QCOMPARE(CFrameMeaning::ClockText(sent, origin), QStringLiteral("23:59:59.499"));
    QCOMPARE(CFrameMeaning::PortText(sent), QStringLiteral("COM3"));
    QCOMPARE(CFrameMeaning::DirectionText(sent), QStringLiteral("sent"));
    // BytesText shows each byte as spaced uppercase hex, the CRC included.
    QCOMPARE(CFrameMeaning::BytesText(sent), QStringLiteral("01 03 01 0A 00 01 A5 F4"));
    const TRAFFIC_FRAME timeout = Frame(TK_TIMEOUT, TV_TIMEOUT, QByteArray(), READ_P1_10, 20000000);
    QCOMPARE(CFrameMeaning::DirectionText(timeout), QString());
    // A time-out has neither direction nor bytes of its own.
    QCOMPARE(CFrameMeaning::BytesText(timeout), QString());
}

void tst_CFrameMeaning::savedAsText()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CTrafficLog log;
    // Recording on, so Add keeps the entries that Save will write.
    log.SetRecording(true);
    const TRAFFIC_ORIGIN origin = log.Origin();
    TRAFFIC_FRAME sent = Frame(TK_SENT, TV_NONE, READ_P1_10);
    sent.nClockNs = origin.nClockNs + 1234567890;
    log.Add(sent);
    // A reply with a bad CRC counts as a CRC error and not as a reply, which the counters line
    // below shows.
    log.Add(Frame(TK_RECEIVED, TV_BAD_CRC, Hex("010302007DFFFF"), READ_P1_10, 1000000));
    quint64 next = 0;
    const QString path = dir.filePath(QStringLiteral("traffic.txt"));
    // Save returns an empty string when the file is written and the reason when it is not.
    QCOMPARE(CTrafficFile::Save(path, log.Since(0, &next), log.Counters(), *m_pMeaning, origin), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Title, counters, column headings and one line per entry: five lines.
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines[0].startsWith(QLatin1String("Velquist traffic monitor, saved ")));
    // With no accepted reply, the mean and the max latency stay 0.0 ms.
    QCOMPARE(lines[1], QStringLiteral("Requests 1, replies 0, time-outs 0, CRC errors 1, other rejected 0, exceptions 0, "
                                      "scan silences 0, reply latency mean 0.0 ms, max 0.0 ms"));
    QCOMPARE(lines[2], QStringLiteral("Time of day\tTime (ms)\tPort\tDirection\tFrame\tMeaning\tResult"));
    const QString clock = QDateTime::fromMSecsSinceEpoch(origin.nWallMs + 1234).toString(QStringLiteral("HH:mm:ss.zzz"));
    // The time of day is the wall time plus whole ms since the origin. A sent frame has no result,
    // so its line ends in a tab.
    QCOMPARE(lines[3], clock + QStringLiteral("\t1234.6\tCOM3\tsent\t01 03 01 0A 00 01 A5 F4\tID 1: read P1.10 Gain switching delay\t"));
    QCOMPARE(lines[4].split(u'\t').last(), QStringLiteral("bad CRC"));

    // A folder that is not there: the file is not written, and the reason comes back.
    const QString bad = dir.filePath(QStringLiteral("missing/traffic.txt"));
    // Nothing is written into a folder that does not exist, and the error string is non-empty.
    QVERIFY(!CTrafficFile::Save(bad, {}, log.Counters(), *m_pMeaning, origin).isEmpty());
    QVERIFY(!QFile::exists(bad));
}

QTEST_GUILESS_MAIN(tst_CFrameMeaning)
#include "tst_CFrameMeaning.moc"
