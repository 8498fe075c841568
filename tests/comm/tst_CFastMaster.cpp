// The fast master: reply checks, both exception forms, retries, late answers and stale
// input, the quiet time between frames; first on scripted links, then against the
// simulated drive.
#include "CommTestSupport.h"
#include "FakeSerialLink.h"
#include "ServoSimProcess.h"
#include "TimedLink.h"
#include "core/line/CBlockReader.h"
#include "core/line/CFastMaster.h"
#include "core/base/VqClock.h"
#include "core/line/CSerialLink.h"
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

namespace {

constexpr int TIMEOUT_MS = 20;

// The register the drive answers a read of 0x010A with.
const QByteArray READ_REQUEST = Hex("0103010A0001A5F4");
const QByteArray READ_REPLY = Hex("010302003239 91");

// A read of the next register, which the drive answers with 0x55.
constexpr int NEXT_ADDR = 0x010B;
constexpr int NEXT_VALUE = 0x55;

QByteArrayList Chunks(const QByteArray &bytes, int at)
{
    if (at <= 0 || at >= bytes.size())
        return {bytes};
    return {bytes.left(at), bytes.mid(at)};
}

// Chunks spelled "MS HEX": the bytes come MS ms after the request (or from now).
QList<TimedLink::CHUNK> Timed(const QStringList &script)
{
    QList<TimedLink::CHUNK> chunks;
    for (const QString &c : script) {
        const int space = int(c.indexOf(u' '));
        chunks.append({c.left(space).toInt(), Hex(c.mid(space + 1).remove(u' '))});
    }
    return chunks;
}

// When the last chunk of a script comes.
int LastMs(const QStringList &script)
{
    return script.isEmpty() ? 0 : script.last().section(u' ', 0, 0).toInt();
}

constexpr qint64 MS = 1000000;

}  // namespace

class tst_CFastMaster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void replies_data();
    void replies();
    void retriesAfterTimeoutAndRejectNeverAfterException();
    void writesCheckTheirEcho();
    void lateAnswerNeverPassesForTheNext_data();
    void lateAnswerNeverPassesForTheNext();
    void inputAtStartIsThrownAway_data();
    void inputAtStartIsThrownAway();
    void quietTimeBetweenFrames();
    void cancelStopsBeforeSending();
    void cancelEndsTheWaitForAReply();
    void quietSinceSparesTheOpeningWait_data();
    void quietSinceSparesTheOpeningWait();
    void blockReadsAndExceptionFallback();
    void blockPlan_data();
    void blockPlan();
    void againstTheLinePace();
    void lateAnswersOfTheDrive_data();
    void lateAnswersOfTheDrive();

private:
    QTemporaryDir m_dir;
};

void tst_CFastMaster::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_CFastMaster::replies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("split");  // the reply arrives in two pieces at this byte
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("value");

    QTest::newRow("good reply") << READ_REPLY << 0 << int(FAST_OK) << QString() << 0x32;
    QTest::newRow("good reply in two pieces") << READ_REPLY << 3 << int(FAST_OK) << QString() << 0x32;
    QTest::newRow("bad CRC") << Hex("010302003239 92") << 0 << int(FAST_REJECTED) << "bad CRC" << 0;
    QTest::newRow("another slave") << WithCrc(Hex("0203020032")) << 0 << int(FAST_REJECTED)
                                   << "answer from another slave" << 0;
    QTest::newRow("another function") << WithCrc(Hex("0104020032")) << 0 << int(FAST_REJECTED)
                                      << "answer to another function" << 0;
    QTest::newRow("byte count of two registers") << WithCrc(Hex("0103040032")) << 0 << int(FAST_REJECTED)
                                                 << "wrong byte count" << 0;
    QTest::newRow("stops short") << READ_REPLY.left(5) << 0 << int(FAST_REJECTED)
                                 << "incomplete answer (5 of 7 bytes)" << 0;
    QTest::newRow("standard 5-byte exception") << WithCrc(Hex("018302")) << 0 << int(FAST_EXCEPTION)
                                               << "exception 02 (illegal data address)" << 0;
    QTest::newRow("series 8-byte exception") << WithCrc(Hex("018304000000")) << 0 << int(FAST_EXCEPTION)
                                             << "exception 04 (slave device failure)" << 0;
    QTest::newRow("series exception in pieces") << WithCrc(Hex("018304000000")) << 4 << int(FAST_EXCEPTION)
                                                << "exception 04 (slave device failure)" << 0;
    QTest::newRow("exception of another slave") << WithCrc(Hex("028302")) << 0 << int(FAST_REJECTED)
                                                << "answer from another slave" << 0;
    QTest::newRow("silent") << QByteArray() << 0 << int(FAST_TIMEOUT) << "no answer within 20 ms" << 0;
}

void tst_CFastMaster::replies()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, split);
    QFETCH(int, outcome);
    QFETCH(QString, reason);
    QFETCH(int, value);

    FakeSerialLink link;
    link.m_bOpen = true;
    link.m_Responder = [&](const QByteArray &) { return reply.isEmpty() ? QByteArrayList() : Chunks(reply, split); };
    CFastMaster master(link);
    master.SetTimeoutMs(TIMEOUT_MS);
    master.SetRetries(0);
    QList<FAST_TRANSACTION> seen;
    master.onTransaction = [&](const FAST_TRANSACTION &t) { seen.append(t); };

    quint16 reg = 0xFFFF;
    const FAST_RESULT r = master.ReadRegisters(1, 0x010A, 1, &reg);
    QCOMPARE(link.m_Written, QByteArrayList{READ_REQUEST});
    QCOMPARE(r.nOutcome, outcome);
    QCOMPARE(r.strReason, reason);
    QCOMPARE(r.nAttempts, 1);
    if (outcome == FAST_OK)
        QCOMPARE(int(reg), value);
    else
        QCOMPARE(int(reg), 0xFFFF);  // nothing stored from a reply not used
    if (outcome == FAST_EXCEPTION)
        QCOMPARE(r.nException, int(quint8(reply.at(2))));
    // What the traffic monitor will be told.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].request, READ_REQUEST);
    QCOMPARE(seen[0].reply, reply);
    QCOMPARE(seen[0].nOutcome, outcome);
    QVERIFY(seen[0].nDoneNs >= seen[0].nSentNs);
}

void tst_CFastMaster::retriesAfterTimeoutAndRejectNeverAfterException()
{
    FakeSerialLink link;
    link.m_bOpen = true;
    QList<QByteArrayList> script;
    link.m_Responder = [&](const QByteArray &) { return script.isEmpty() ? QByteArrayList() : script.takeFirst(); };
    CFastMaster master(link);
    master.SetTimeoutMs(TIMEOUT_MS);
    master.SetRetries(2);
    quint16 reg = 0;

    // Silent, then a bad CRC, then good: the third try succeeds.
    script = {{}, {Hex("010302003239 92")}, {READ_REPLY}};
    FAST_RESULT r = master.ReadRegisters(1, 0x010A, 1, &reg);
    QVERIFY(r.Ok());
    QCOMPARE(r.nAttempts, 3);
    QCOMPARE(link.m_Written.size(), 3);

    // Silent every time: one try and two retries, then the time-out stands.
    link.m_Written.clear();
    script.clear();
    r = master.ReadRegisters(1, 0x010A, 1, &reg);
    QCOMPARE(r.nOutcome, int(FAST_TIMEOUT));
    QCOMPARE(r.nAttempts, 3);
    QCOMPARE(link.m_Written.size(), 3);

    // An exception ends it at once.
    link.m_Written.clear();
    script = {{WithCrc(Hex("018302"))}, {READ_REPLY}};
    r = master.ReadRegisters(1, 0x010A, 1, &reg);
    QCOMPARE(r.nOutcome, int(FAST_EXCEPTION));
    QCOMPARE(r.nAttempts, 1);
    QCOMPARE(link.m_Written.size(), 1);
}

void tst_CFastMaster::writesCheckTheirEcho()
{
    FakeSerialLink link;
    link.m_bOpen = true;
    QByteArray echo;
    link.m_Responder = [&](const QByteArray &frame) { return QByteArrayList{echo.isEmpty() ? ReplyFor(frame, 0) : echo}; };
    CFastMaster master(link);
    master.SetTimeoutMs(TIMEOUT_MS);
    master.SetRetries(0);

    QVERIFY(master.WriteRegister(1, 0x010A, 125).Ok());
    QCOMPARE(link.m_Written.last(), WithCrc(Hex("0106010A007D")));
    QVERIFY(master.WriteRegister32(1, 0x0205, -2).Ok());
    QCOMPARE(link.m_Written.last(), WithCrc(Hex("01100205000204FFFEFFFF")));

    echo = WithCrc(Hex("0106010A007C"));  // another value echoed
    FAST_RESULT r = master.WriteRegister(1, 0x010A, 125);
    QCOMPARE(r.nOutcome, int(FAST_REJECTED));
    QCOMPARE(r.strReason, QStringLiteral("write not echoed"));
    echo = WithCrc(Hex("011002050001"));  // another quantity
    r = master.WriteRegister32(1, 0x0205, -2);
    QCOMPARE(r.strReason, QStringLiteral("write not echoed"));
}

void tst_CFastMaster::lateAnswerNeverPassesForTheNext_data()
{
    QTest::addColumn<QStringList>("answer");  // what the drive sends for the first read
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("discarded");  // thrown away before the next read

    // With a time-out of 40 ms, late bytes come 20 ms after the master gives up and 20 ms
    // before the quiet time-out after that would end: a busy machine that wakes the master
    // late neither makes them timely nor lets them miss the quiet time.
    const QString reply = QString::fromLatin1(READ_REPLY.toHex());
    QTest::newRow("late answer after a time-out") << QStringList{"60 " + reply} << int(FAST_TIMEOUT)
                                                  << "no answer within 40 ms" << READ_REPLY;
    // The quiet time starts again with each byte.
    QTest::newRow("late answer in pieces after a time-out")
        << QStringList{"60 0103", "90 0200323991"} << int(FAST_TIMEOUT) << "no answer within 40 ms" << READ_REPLY;
    QTest::newRow("late answer after a bad CRC") << QStringList{"2 01030200323992", "22 " + reply} << int(FAST_REJECTED)
                                                 << "bad CRC" << READ_REPLY;
    QTest::newRow("late answer after another slave's")
        << QStringList{"2 " + QString::fromLatin1(WithCrc(Hex("0203020032")).toHex()), "22 " + reply}
        << int(FAST_REJECTED) << "answer from another slave" << READ_REPLY;
    QTest::newRow("the rest after a cut-short answer") << QStringList{"2 010302", "62 00323991"} << int(FAST_REJECTED)
                                                       << "incomplete answer (3 of 7 bytes)" << Hex("00323991");
}

// The first read is given up; its answer, or the rest of it, comes late. The next read, of
// the same length, must get its own answer, not that one, and goes out only once the line
// has been quiet for a time-out after the first was given up and after the last late byte.
void tst_CFastMaster::lateAnswerNeverPassesForTheNext()
{
    QFETCH(QStringList, answer);
    QFETCH(int, outcome);
    QFETCH(QString, reason);
    QFETCH(QByteArray, discarded);

    TimedLink link;
    link.m_Responder = [&](const QByteArray &frame) {
        return FrameAddr(frame) == NEXT_ADDR ? QList<TimedLink::CHUNK>{{2, ReplyFor(frame, NEXT_VALUE)}} : Timed(answer);
    };
    constexpr int TIMEOUT = 40;
    CFastMaster master(link);
    master.SetTimeoutMs(TIMEOUT);
    master.SetRetries(0);
    master.Settle();
    QList<FAST_TRANSACTION> seen;
    master.onTransaction = [&](const FAST_TRANSACTION &t) { seen.append(t); };

    quint16 reg = 0xFFFF;
    const FAST_RESULT first = master.ReadRegisters(1, 0x010A, 1, &reg);
    QCOMPARE(first.nOutcome, outcome);
    QCOMPARE(first.strReason, reason);
    QVERIFY(!master.IsSettled());
    const FAST_RESULT next = master.ReadRegisters(1, NEXT_ADDR, 1, &reg);
    QVERIFY2(next.Ok(), qPrintable(next.strReason));
    QCOMPARE(int(reg), NEXT_VALUE);
    QVERIFY(master.IsSettled());  // a good answer: the next request may follow at once

    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[1].discarded, discarded);  // for the traffic monitor
    const qint64 afterGivingUp = seen[1].nSentNs - seen[0].nDoneNs;
    const qint64 afterLastByte = seen[1].nSentNs - (link.m_WrittenNs[0] + LastMs(answer) * MS);
    QVERIFY2(afterGivingUp >= TIMEOUT * MS, qPrintable(QString::number(afterGivingUp)));
    QVERIFY2(afterLastByte >= TIMEOUT * MS, qPrintable(QString::number(afterLastByte)));
}

void tst_CFastMaster::inputAtStartIsThrownAway_data()
{
    QTest::addColumn<QStringList>("input");  // bytes that come unasked, from the start on
    QTest::addColumn<bool>("reopened");      // the port was opened again after a good read

    const QString late = QString::fromLatin1(WithCrc(Hex("0103020099")).toHex());
    QTest::newRow("a late answer waits") << QStringList{"0 " + late} << false;
    QTest::newRow("a late answer comes soon after") << QStringList{"10 " + late} << false;
    QTest::newRow("noise waits, a late answer follows") << QStringList{"0 5AA5", "15 " + late} << false;
    QTest::newRow("a late answer after the port opened again") << QStringList{"10 " + late} << true;
}

// A master on a freshly opened port first throws away what waits and lets the line be
// quiet for a time-out: the port's last user may have given up a request.
void tst_CFastMaster::inputAtStartIsThrownAway()
{
    QFETCH(QStringList, input);
    QFETCH(bool, reopened);

    TimedLink link;
    link.m_Responder = [](const QByteArray &frame) { return QList<TimedLink::CHUNK>{{2, ReplyFor(frame, NEXT_VALUE)}}; };
    CFastMaster master(link);
    master.SetTimeoutMs(TIMEOUT_MS);
    QList<FAST_TRANSACTION> seen;
    master.onTransaction = [&](const FAST_TRANSACTION &t) { seen.append(t); };
    quint16 reg = 0;
    if (reopened) {
        QVERIFY(master.ReadRegisters(1, NEXT_ADDR, 1, &reg).Ok());
        master.LineOpened();
        QVERIFY(!master.IsSettled());
    }
    const qint64 start = VqNowNs();
    QByteArray expected;
    for (const TimedLink::CHUNK &c : Timed(input)) {
        link.Arrive(c);
        expected += c.bytes;
    }
    reg = 0;
    QVERIFY(master.ReadRegisters(1, NEXT_ADDR, 1, &reg).Ok());
    QCOMPARE(int(reg), NEXT_VALUE);
    QCOMPARE(seen.last().discarded, expected);
    QVERIFY(seen.last().nSentNs - start >= TIMEOUT_MS * MS);
    QVERIFY(seen.last().nSentNs - (start + LastMs(input) * MS) >= TIMEOUT_MS * MS);
}

void tst_CFastMaster::quietTimeBetweenFrames()
{
    FakeSerialLink link;
    link.m_bOpen = true;
    CFastMaster master(link);
    QList<qint64> sent;
    link.m_Responder = [&](const QByteArray &) {
        sent.append(VqNowNs());
        return QByteArrayList{READ_REPLY};
    };
    // 9600,E,8,1: 11 bits a character, 3.5 characters are 4.01 ms.
    SerialLineSettings s;
    s.nBaud = 9600;
    s.cParity = 'E';
    master.SetLineSettings(s);
    QCOMPARE(master.QuietNs(), qint64(4010417));
    QList<qint64> done;
    master.onTransaction = [&](const FAST_TRANSACTION &t) { done.append(t.nDoneNs); };
    quint16 reg = 0;
    for (int i = 0; i < 3; ++i)
        QVERIFY(master.ReadRegisters(1, 0x010A, 1, &reg).Ok());
    for (int i = 1; i < 3; ++i)
        QVERIFY2(sent[i] - done[i - 1] >= master.QuietNs(), qPrintable(QString::number(sent[i] - done[i - 1])));

    // Above 19200 baud the silence is a fixed 1.75 ms.
    s.nBaud = 115200;
    s.cParity = 'N';
    master.SetLineSettings(s);
    QCOMPARE(master.QuietNs(), qint64(1750000));
    QCOMPARE(master.Timing().CharNs(), qint64(86806));
}

void tst_CFastMaster::cancelStopsBeforeSending()
{
    FakeSerialLink link;
    link.m_bOpen = true;
    CFastMaster master(link);
    std::atomic_bool cancel{true};
    master.SetCancelFlag(&cancel);
    quint16 reg = 0;
    QCOMPARE(master.ReadRegisters(1, 0, 1, &reg).nOutcome, int(FAST_CANCELLED));
    QVERIFY(link.m_Written.isEmpty());
    cancel = false;
    link.m_bOpen = false;
    QCOMPARE(master.ReadRegisters(1, 0, 1, &reg).nOutcome, int(FAST_NO_PORT));
    QVERIFY(link.m_Written.isEmpty());
}

// A cancel while the master waits for a reply ends the wait within a slice of it; the
// answer may still come, so the line is left to settle.
void tst_CFastMaster::cancelEndsTheWaitForAReply()
{
    TimedLink link;  // a drive that never answers
    CFastMaster master(link);
    master.SetTimeoutMs(5000);
    master.SetRetries(0);
    master.LineQuietSince(CFastMaster::Clock::now());
    std::atomic_bool cancel{false};
    master.SetCancelFlag(&cancel);
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel = true;
    });
    const qint64 start = VqNowNs();
    quint16 reg = 0;
    const FAST_RESULT r = master.ReadRegisters(1, NEXT_ADDR, 1, &reg);
    const qint64 took = VqNowNs() - start;
    canceller.join();
    QCOMPARE(r.nOutcome, int(FAST_CANCELLED));
    QCOMPARE(r.nAttempts, 1);  // it was sent
    QCOMPARE(link.m_Written.size(), 1);
    QVERIFY2(took < 2500 * MS, qPrintable(QString::number(took / MS)));
    QVERIFY(!master.IsSettled());
}

void tst_CFastMaster::quietSinceSparesTheOpeningWait_data()
{
    QTest::addColumn<int>("quietForMs");  // the line has been quiet this long when the port opens
    QTest::addColumn<QString>("stale");   // bytes already waiting in the port's input (hex)
    QTest::newRow("quiet long since") << 1000 << "";
    QTest::newRow("quiet since just now") << 0 << "";
    QTest::newRow("noise waiting is thrown away") << 1000 << "5AA5";
}

// A port whose line is known to have been quiet since a clean end (CLineQuietRecord)
// sends its first request without the time-out's wait, keeping only the gap between
// frames; what waits in the input is still thrown away, never taken for the reply.
void tst_CFastMaster::quietSinceSparesTheOpeningWait()
{
    QFETCH(int, quietForMs);
    QFETCH(QString, stale);
    TimedLink link;
    link.m_Responder = [](const QByteArray &frame) { return QList<TimedLink::CHUNK>{{1, ReplyFor(frame, NEXT_VALUE)}}; };
    CFastMaster master(link);
    master.SetTimeoutMs(200);
    QList<FAST_TRANSACTION> seen;
    master.onTransaction = [&](const FAST_TRANSACTION &t) { seen.append(t); };
    if (!stale.isEmpty())
        link.Arrive({0, Hex(stale)});
    const CFastMaster::Clock::time_point quietSince = CFastMaster::Clock::now() - std::chrono::milliseconds(quietForMs);
    master.LineOpened();
    QVERIFY(!master.IsSettled());
    master.LineQuietSince(quietSince);
    QVERIFY(master.IsSettled());
    const qint64 start = VqNowNs();
    quint16 reg = 0;
    QVERIFY(master.ReadRegisters(1, NEXT_ADDR, 1, &reg).Ok());
    QCOMPARE(int(reg), NEXT_VALUE);
    const qint64 quietNs = std::chrono::duration_cast<std::chrono::nanoseconds>(quietSince.time_since_epoch()).count();
    QVERIFY(seen.first().nSentNs - quietNs >= master.QuietNs());
    QVERIFY2(seen.first().nSentNs - start < 100 * MS, qPrintable(QString::number((seen.first().nSentNs - start) / MS)));
    QCOMPARE(seen.first().discarded, Hex(stale));
}

void tst_CFastMaster::blockReadsAndExceptionFallback()
{
    // The drive has registers 10..14 and 20..21 (a 32-bit value) but not 12; each holds
    // 100 + its address.
    auto known = [](int addr) { return (addr >= 10 && addr <= 14 && addr != 12) || addr == 20 || addr == 21; };
    FakeSerialLink link;
    link.m_bOpen = true;
    link.m_Responder = [&](const QByteArray &frame) {
        const int addr = FrameAddr(frame);
        const int count = quint8(frame.at(5));
        QByteArray body = frame.left(2) + char(2 * count);
        for (int a = addr; a < addr + count; ++a) {
            if (!known(a))
                return QByteArrayList{WithCrc(frame.left(1) + char(0x83) + char(0x02) + QByteArray(3, '\0'))};
            body.append(char(0)).append(char(100 + a));
        }
        return QByteArrayList{WithCrc(body)};
    };
    CFastMaster master(link);
    master.SetTimeoutMs(TIMEOUT_MS);
    CBlockReader reader(master);
    // 12 is asked for although the drive lacks it (a workbook that says otherwise).
    const QList<REG_ITEM> items{{14, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {20, 2}};
    QVector<qint32> values;
    QVector<FAST_RESULT> results;
    QList<int> progress;
    reader.onProgress = [&](int done, int total) {
        QCOMPARE(total, 6);
        progress.append(done);
    };
    QVERIFY(!reader.Read(1, items, false, &values, &results));
    // Blocks 10..14 and 20..21; the first, refused, read again one by one.
    QStringList asked;
    for (const QByteArray &f : link.m_Written)
        asked.append(QStringLiteral("%1+%2").arg(FrameAddr(f)).arg(quint8(f.at(5))));
    QCOMPARE(asked, QStringList({"10+5", "10+1", "11+1", "12+1", "13+1", "14+1", "20+2"}));
    QCOMPARE(values, QVector<qint32>({114, 110, 111, 0, 113, (121 << 16) | 120}));
    for (int i : {0, 1, 2, 4, 5})
        QVERIFY(results[i].Ok());
    QCOMPARE(results[3].nOutcome, int(FAST_EXCEPTION));
    QCOMPARE(progress.last(), 6);
    reader.onProgress = nullptr;

    // One request an item when asked so.
    link.m_Written.clear();
    QVERIFY(reader.Read(1, {{10, 1}, {11, 1}, {20, 2}}, true, &values, &results));
    QCOMPARE(link.m_Written.size(), 3);
    QCOMPARE(values, QVector<qint32>({110, 111, (121 << 16) | 120}));

    // A drive that stops answering ends the read; the rest is not tried.
    link.m_Written.clear();
    link.m_Responder = nullptr;
    master.SetRetries(0);
    QVERIFY(!reader.Read(1, items, false, &values, &results));
    QCOMPARE(link.m_Written.size(), 1);
    QCOMPARE(results[1].nOutcome, int(FAST_TIMEOUT));
    QCOMPARE(results[5].nOutcome, int(FAST_SKIPPED));
}

void tst_CFastMaster::blockPlan_data()
{
    QTest::addColumn<QList<int>>("items");  // address, registers, address, registers...
    QTest::addColumn<int>("max");
    QTest::addColumn<QStringList>("blocks");

    QTest::newRow("a run") << QList<int>{0, 1, 1, 1, 2, 1} << 125 << QStringList{"0+3"};
    QTest::newRow("a gap starts a block") << QList<int>{0, 1, 2, 1} << 125 << QStringList{"0+1", "2+1"};
    QTest::newRow("32-bit is two registers") << QList<int>{9, 2, 11, 1, 13, 1} << 125 << QStringList{"9+3", "13+1"};
    QTest::newRow("sorted by address") << QList<int>{5, 1, 3, 1, 4, 1} << 125 << QStringList{"3+3"};
    QTest::newRow("the same register twice") << QList<int>{3, 1, 3, 1} << 125 << QStringList{"3+1"};
    QTest::newRow("at most max") << QList<int>{0, 1, 1, 1, 2, 1, 3, 1} << 3 << QStringList{"0+3", "3+1"};
    QTest::newRow("32-bit not split at max") << QList<int>{0, 1, 1, 1, 2, 2} << 3 << QStringList{"0+2", "2+2"};
    QTest::newRow("one each") << QList<int>{0, 1, 1, 2} << 1 << QStringList{"0+1", "1+2"};
    QList<int> many;
    for (int a = 100; a < 400; ++a)
        many << a << 1;
    QTest::newRow("300 registers") << many << 125 << QStringList{"100+125", "225+125", "350+50"};
}

void tst_CFastMaster::blockPlan()
{
    QFETCH(QList<int>, items);
    QFETCH(int, max);
    QFETCH(QStringList, blocks);
    QList<REG_ITEM> list;
    for (int i = 0; i + 1 < items.size(); i += 2)
        list.append(REG_ITEM{items[i], items[i + 1]});
    QStringList got;
    int held = 0;
    for (const REG_BLOCK &b : CBlockReader::Plan(list, max)) {
        got.append(QStringLiteral("%1+%2").arg(b.nAddr).arg(b.nCount));
        for (int i : b.items)
            QVERIFY(list[i].nAddr >= b.nAddr && list[i].nAddr + list[i].nCount <= b.nAddr + b.nCount);
        held += int(b.items.size());
    }
    QCOMPARE(got, blocks);
    QCOMPARE(held, int(list.size()));
}

// Against servo-sim with --line-timing: every answer comes after the time the line
// needs, and a master that keeps the 3.5-character silence is always heard. One that
// does not is not: the drive takes its request for part of the last answer.
void tst_CFastMaster::againstTheLinePace()
{
    if (!QFileInfo(ServoSimProcess::Binary()).isExecutable())
        QSKIP("no simulated drive on this platform");
    // 1200 baud: 3.5 characters are 29 ms, far more than a busy machine's scheduling delay.
    ServoSimProcess sim;
    const QString workbook = QDir(qEnvironmentVariable("VQ_PROGRAM_DIR")).filePath(QStringLiteral("Inverter/KL850.dat"));
    QVERIFY2(sim.Start(m_dir.path(), 12,
                       {QStringLiteral("--workbook"), workbook, QStringLiteral("--line-timing"), QStringLiteral("--baud"),
                        QStringLiteral("1200"), QStringLiteral("--turnaround-ms"), QStringLiteral("2")}),
             qPrintable(sim.Error()));
    QCOMPARE(sim.Command(QStringLiteral("set 266 77")), QStringLiteral("ok"));
    CSerialLink link(m_dir.path());
    link.SetSettings(QStringLiteral("1200,N,8,1"));
    QString error;
    QVERIFY2(link.OpenDevice(sim.PtyPath(), &error), qPrintable(error));
    CFastMaster master(link);
    SerialLineSettings s;
    s.nBaud = 1200;
    master.SetLineSettings(s);
    master.SetTimeoutMs(300);
    master.SetRetries(0);
    QList<FAST_TRANSACTION> seen;
    master.onTransaction = [&](const FAST_TRANSACTION &t) { seen.append(t); };

    quint16 regs[2] = {};
    for (int i = 0; i < 2; ++i) {
        QVERIFY(master.ReadRegisters(1, 266, 2, regs).Ok());
        QCOMPARE(int(regs[0]), 77);
    }
    // 8 + 9 bytes at 10 bits a character, 3.5 characters and 2 ms turnaround.
    const qint64 lineNs = master.Timing().FrameNs(8 + 9) + master.QuietNs() + 2000000;
    for (const FAST_TRANSACTION &t : seen)
        QVERIFY2(t.nDoneNs - t.nSentNs >= lineNs, qPrintable(QString::number(t.nDoneNs - t.nSentNs)));

    // Without the silence the next request runs into the answer before it.
    master.SetQuietNs(0);
    QCOMPARE(master.ReadRegisters(1, 266, 1, regs).nOutcome, int(FAST_TIMEOUT));
    master.SetQuietNs(-1);
    QVERIFY(master.ReadRegisters(1, 266, 1, regs).Ok());
    // At another baud rate the drive hears nothing either.
    link.SetSettings(QStringLiteral("9600,N,8,1"));
    QVERIFY2(link.OpenDevice(sim.PtyPath(), &error), qPrintable(error));
    QCOMPARE(master.ReadRegisters(1, 266, 1, regs).nOutcome, int(FAST_TIMEOUT));
}

void tst_CFastMaster::lateAnswersOfTheDrive_data()
{
    QTest::addColumn<bool>("newMaster");  // the next read on the port opened afresh, as the next command does
    QTest::newRow("the next read") << false;
    QTest::newRow("the port's next user") << true;
}

// Against servo-sim: a read is given up, its answer comes 30 ms after the time-out, and the
// next read of the same length (on the same master, or on the port opened again by a new
// one) is answered within its time-out but after that late answer. The late answer is
// thrown away, never taken for the next read's.
void tst_CFastMaster::lateAnswersOfTheDrive()
{
    QFETCH(bool, newMaster);
    if (!QFileInfo(ServoSimProcess::Binary()).isExecutable())
        QSKIP("no simulated drive on this platform");
    constexpr int TIMEOUT = 60;
    ServoSimProcess sim;
    const QString workbook = QDir(qEnvironmentVariable("VQ_PROGRAM_DIR")).filePath(QStringLiteral("Inverter/KL850.dat"));
    QVERIFY2(sim.Start(m_dir.path(), 13, {QStringLiteral("--workbook"), workbook}), qPrintable(sim.Error()));
    QCOMPARE(sim.Command(QStringLiteral("set 266 77")), QStringLiteral("ok"));
    QCOMPARE(sim.Command(QStringLiteral("set 267 5")), QStringLiteral("ok"));
    auto open = [&](CSerialLink &link) {
        link.SetSettings(QStringLiteral("115200,N,8,1"));
        QString error;
        QVERIFY2(link.OpenDevice(sim.PtyPath(), &error), qPrintable(error));
    };
    QList<FAST_TRANSACTION> seen;
    auto makeMaster = [&](CSerialLink &link) {
        auto master = std::make_unique<CFastMaster>(link);
        master->SetLineSettings(SerialLineSettings());
        master->SetTimeoutMs(TIMEOUT);
        master->SetRetries(0);
        master->onTransaction = [&](const FAST_TRANSACTION &t) { seen.append(t); };
        return master;
    };
    CSerialLink first(m_dir.path());
    open(first);
    std::unique_ptr<CFastMaster> master = makeMaster(first);

    QCOMPARE(sim.Command(QStringLiteral("late %1").arg(TIMEOUT + 30)), QStringLiteral("ok"));
    quint16 reg = 0;
    QCOMPARE(master->ReadRegisters(1, 266, 1, &reg).nOutcome, int(FAST_TIMEOUT));
    QCOMPARE(sim.Command(QStringLiteral("late %1").arg(TIMEOUT * 3 / 4)), QStringLiteral("ok"));
    CSerialLink second(m_dir.path());
    if (newMaster) {
        first.Close();
        open(second);
        master = makeMaster(second);
    }
    const FAST_RESULT next = master->ReadRegisters(1, 267, 1, &reg);
    QVERIFY2(next.Ok(), qPrintable(next.strReason));
    QCOMPARE(int(reg), 5);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[1].discarded, WithCrc(Hex("010302004D")));
}

QTEST_GUILESS_MAIN(tst_CFastMaster)
#include "tst_CFastMaster.moc"
