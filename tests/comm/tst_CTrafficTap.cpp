// The traffic monitor's tap: what it notes of the frames each way and how it judges what
// arrives against the request in flight, on a scripted link.
#include "CommTestSupport.h"
#include "FakeSerialLink.h"
#include "core/line/CTrafficTap.h"
#include <QThread>
#include <QtTest>

Q_DECLARE_METATYPE(QList<int>)

namespace {

const QByteArray READ_REQUEST = WithCrc(Hex("0103010A0001"));  // ID 1, one register at 0x010A
const QByteArray READ_REPLY = WithCrc(Hex("0103020032"));
const QByteArray WRITE_REQUEST = WithCrc(Hex("0106010A007D"));

// The tap on a scripted link, recording into its own log.
struct TapBench {
    FakeSerialLink link;
    CTrafficLog log;
    CTrafficTap tap{link, log};

    explicit TapBench(int timeoutMs = 30)
    {
        log.SetRecording(true);
        tap.SetSettings(QStringLiteral("115200,N,8,1"));
        tap.SetTimeoutMs(timeoutMs);
        QString error;
        tap.Open(3, &error);
    }
    // Bytes arriving, taken by the master as the engine takes them.
    void Arrive(const QByteArray &bytes)
    {
        link.Stash(bytes);
        tap.ReadAll();
    }
    QVector<TRAFFIC_FRAME> Frames() const
    {
        quint64 next = 0;
        return log.Since(0, &next);
    }
    // Kind and verdict of every entry after the port's opening, as "kind/verdict".
    QList<int> Received() const
    {
        QList<int> verdicts;
        for (const TRAFFIC_FRAME &f : Frames())
            if (f.byKind == TK_RECEIVED || f.byKind == TK_TIMEOUT)
                verdicts << f.byVerdict;
        return verdicts;
    }
};

}  // namespace

class tst_CTrafficTap : public QObject
{
    Q_OBJECT

private slots:
    void judgesWhatArrives_data();
    void judgesWhatArrives();
    void timeOutThenLateReply();
    void replyCutShort();
    void masterMovesOnWithoutReply();
    void bytesNoOneAwaits();
    void portEventsAndTimes();
    void passesThroughWhileNotRecording();
};

void tst_CTrafficTap::judgesWhatArrives_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QList<int>>("verdicts");

    const QList<int> reply{TV_REPLY};
    QTest::newRow("regular reply") << READ_REQUEST << QByteArrayList{READ_REPLY} << reply;
    QTest::newRow("regular reply in three pieces")
        << READ_REQUEST << QByteArrayList{READ_REPLY.left(2), READ_REPLY.mid(2, 3), READ_REPLY.mid(5)} << reply;
    QTest::newRow("bad CRC") << READ_REQUEST << QByteArrayList{Hex("0103020032FFFF")} << QList<int>{TV_BAD_CRC};
    QTest::newRow("another slave") << READ_REQUEST << QByteArrayList{WithCrc(Hex("0203020032"))}
                                   << QList<int>{TV_OTHER_SLAVE};
    QTest::newRow("another function") << READ_REQUEST << QByteArrayList{WithCrc(Hex("0104020032"))}
                                      << QList<int>{TV_OTHER_FUNCTION};
    QTest::newRow("byte count of two registers") << READ_REQUEST << QByteArrayList{WithCrc(Hex("0103040032"))}
                                                 << QList<int>{TV_BAD_BYTE_COUNT};
    // Seven bytes are the length of the read's reply: the series' exception frame is told
    // by its CRC, not cut at seven.
    const QByteArray series = WithCrc(Hex("018302000000"));
    QTest::newRow("series exception, first seven bytes alone")
        << READ_REQUEST << QByteArrayList{series.left(7), series.mid(7)} << QList<int>{TV_EXCEPTION};
    QTest::newRow("standard exception") << READ_REQUEST << QByteArrayList{WithCrc(Hex("018302"))}
                                        << QList<int>{TV_EXCEPTION};
    QTest::newRow("write echoed") << WRITE_REQUEST << QByteArrayList{WRITE_REQUEST} << reply;
    QTest::newRow("write echoed with another value")
        << WRITE_REQUEST << QByteArrayList{WithCrc(Hex("0106010A007E"))} << QList<int>{TV_BAD_ECHO};
    QTest::newRow("bytes after the reply") << READ_REQUEST << QByteArrayList{READ_REPLY + Hex("00FF")}
                                           << QList<int>{TV_REPLY, TV_UNEXPECTED};
}

void tst_CTrafficTap::judgesWhatArrives()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArrayList, chunks);
    QFETCH(QList<int>, verdicts);
    TapBench b;
    b.tap.Write(request);
    QCOMPARE(b.link.m_Written, QByteArrayList{request});
    for (const QByteArray &chunk : chunks)
        b.Arrive(chunk);
    QCOMPARE(b.Received(), verdicts);

    // The reply is one entry with every byte that came for it, and the request it answers.
    const QVector<TRAFFIC_FRAME> frames = b.Frames();
    const TRAFFIC_FRAME &reply = frames[2];
    QCOMPARE(reply.byKind, quint8(TK_RECEIVED));
    QCOMPARE(reply.request, request);
    QCOMPARE(reply.bytes + (verdicts.size() > 1 ? frames[3].bytes : QByteArray()), chunks.join());
    const TRAFFIC_COUNTERS c = b.log.Counters();
    QCOMPARE(c.nRequests, 1);
    QCOMPARE(c.nReplies, qint64(verdicts[0] == TV_REPLY));
    QCOMPARE(c.nExceptions, qint64(verdicts[0] == TV_EXCEPTION));
    QCOMPARE(c.nCrcErrors, qint64(verdicts[0] == TV_BAD_CRC));
    QCOMPARE(c.nRejected, qint64(verdicts.count(TV_UNEXPECTED) + (verdicts[0] > TV_BAD_CRC)));
    QCOMPARE(c.nTimeouts, 0);
    // A reply's time runs from its request to its last byte, for the drive's answers only.
    QCOMPARE(c.nLatencyCount, qint64(verdicts[0] == TV_REPLY || verdicts[0] == TV_EXCEPTION));
    QVERIFY(reply.nLatencyNs >= 0);
    QVERIFY(c.nLatencyMaxNs == 0 || c.nLatencyMaxNs == reply.nLatencyNs);
}

void tst_CTrafficTap::timeOutThenLateReply()
{
    TapBench b(20);
    b.tap.Write(READ_REQUEST);
    b.tap.Expire();
    QCOMPARE(b.Received(), QList<int>());  // not yet due
    QThread::msleep(40);
    b.tap.Expire();
    QCOMPARE(b.Received(), QList<int>{TV_TIMEOUT});
    const TRAFFIC_FRAME timeout = b.Frames().last();
    QCOMPARE(timeout.byKind, quint8(TK_TIMEOUT));
    QCOMPARE(timeout.request, READ_REQUEST);
    QVERIFY2(timeout.nLatencyNs >= 20000000 && timeout.nLatencyNs < 25000000, qPrintable(QString::number(timeout.nLatencyNs)));
    // Stamped when it was due, not when it was looked at.
    QCOMPARE(timeout.nTimeNs, b.Frames()[1].nTimeNs + timeout.nLatencyNs);

    // The answer comes after all, in two pieces: late, and the time-out stays one.
    b.Arrive(READ_REPLY.left(3));
    b.Arrive(READ_REPLY.mid(3));
    QCOMPARE(b.Received(), (QList<int>{TV_TIMEOUT, TV_LATE}));
    QCOMPARE(b.Frames().last().bytes, READ_REPLY);
    b.tap.Write(READ_REQUEST);
    b.Arrive(READ_REPLY);
    QCOMPARE(b.Received(), (QList<int>{TV_TIMEOUT, TV_LATE, TV_REPLY}));
    const TRAFFIC_COUNTERS c = b.log.Counters();
    QCOMPARE(c.nTimeouts, 1);
    QCOMPARE(c.nRejected, 1);
    QCOMPARE(c.nReplies, 1);
    QCOMPARE(c.nRequests, 2);
}

void tst_CTrafficTap::replyCutShort()
{
    TapBench b(20);
    b.tap.Write(READ_REQUEST);
    b.Arrive(READ_REPLY.left(4));
    QThread::msleep(40);
    b.tap.Expire();
    // One fault, not two: the line went quiet in the middle of the reply.
    QCOMPARE(b.Received(), QList<int>{TV_BAD_LENGTH});
    QCOMPARE(b.Frames().last().bytes, READ_REPLY.left(4));
    QCOMPARE(b.log.Counters().nTimeouts, 0);
    QCOMPARE(b.log.Counters().nRejected, 1);
    // A cut reply is noted as well when the next request goes first.
    b.tap.Write(READ_REQUEST);
    b.Arrive(READ_REPLY.left(5));
    b.tap.Write(READ_REQUEST);
    QCOMPARE(b.Received(), (QList<int>{TV_BAD_LENGTH, TV_BAD_LENGTH}));
}

void tst_CTrafficTap::masterMovesOnWithoutReply()
{
    // The master gave up earlier than the time-out the tap was told: a time-out all the same.
    TapBench b(1000);
    b.tap.Write(READ_REQUEST);
    b.tap.Write(WRITE_REQUEST);
    QCOMPARE(b.Received(), QList<int>{TV_TIMEOUT});
    QCOMPARE(b.Frames().last().byKind, quint8(TK_SENT));
    b.tap.Close();
    QCOMPARE(b.Received(), (QList<int>{TV_TIMEOUT, TV_TIMEOUT}));
    QCOMPARE(b.Frames().last().byKind, quint8(TK_CLOSED));
}

void tst_CTrafficTap::bytesNoOneAwaits()
{
    TapBench b(20);
    b.Arrive(Hex("0102"));  // before any request
    b.tap.Write(READ_REQUEST);
    b.Arrive(READ_REPLY);
    b.Arrive(READ_REPLY);  // the reply twice
    // MODBUS over Serial Line V1.02, 2.1: a broadcast is not answered, so nothing times out
    // and an answer is no one's.
    b.tap.Write(WithCrc(Hex("0006010A007D")));
    QThread::msleep(40);
    b.tap.Expire();
    b.Arrive(Hex("00"));
    QCOMPARE(b.Received(), (QList<int>{TV_UNEXPECTED, TV_REPLY, TV_UNEXPECTED, TV_UNEXPECTED}));
    QCOMPARE(b.log.Counters().nTimeouts, 0);
    QCOMPARE(b.log.Counters().nRequests, 2);
}

void tst_CTrafficTap::portEventsAndTimes()
{
    TapBench b;
    QThread::msleep(5);
    b.tap.Write(READ_REQUEST);
    b.Arrive(READ_REPLY);
    b.tap.Close();
    QVERIFY(!b.link.IsOpen());
    const QVector<TRAFFIC_FRAME> frames = b.Frames();
    QCOMPARE(frames.size(), 4);
    QCOMPARE(frames[0].byKind, quint8(TK_OPENED));
    QCOMPARE(frames[0].bytes, QByteArray("115200,N,8,1"));
    QCOMPARE(frames[0].nTimeNs, 0);
    QCOMPARE(b.link.m_nOpenedPort, 3);
    for (const TRAFFIC_FRAME &f : frames)
        QCOMPARE(f.nCom, quint16(3));
    // Milliseconds since the port opened, in order.
    QVERIFY(frames[1].nTimeNs >= 5000000);
    QVERIFY(frames[2].nTimeNs >= frames[1].nTimeNs);
    QVERIFY(frames[3].nTimeNs >= frames[2].nTimeNs);
    QCOMPARE(frames[3].byKind, quint8(TK_CLOSED));
    // Reopened, the times start again.
    QString error;
    QVERIFY(b.tap.Open(4, &error));
    QCOMPARE(b.Frames().last().nCom, quint16(4));
    QCOMPARE(b.Frames().last().nTimeNs, 0);
    // Opened again at other settings, as a scan does: the port closes first, and a request
    // left on it is noted.
    b.tap.Write(READ_REQUEST);
    b.tap.SetSettings(QStringLiteral("19200,E,8,1"));
    QVERIFY(b.tap.Open(4, &error));
    const QVector<TRAFFIC_FRAME> again = b.Frames();
    QCOMPARE(again.size(), 9);
    QCOMPARE(again[6].byKind, quint8(TK_TIMEOUT));
    QCOMPARE(again[7].byKind, quint8(TK_CLOSED));
    QCOMPARE(again[8].byKind, quint8(TK_OPENED));
    QCOMPARE(again[8].bytes, QByteArray("19200,E,8,1"));
}

void tst_CTrafficTap::passesThroughWhileNotRecording()
{
    FakeSerialLink link;
    CTrafficLog log;
    CTrafficTap tap(link, log);
    int arrivals = 0;
    tap.onBytesArrived = [&arrivals] { ++arrivals; };
    link.m_strUnavailable = QStringLiteral("not here");
    QCOMPARE(tap.SettingsUnavailable(QStringLiteral("9600,N,8,1.5")), QStringLiteral("not here"));
    tap.SetSettings(QStringLiteral("9600,E,8,1"));
    QCOMPARE(link.m_strSettings, QStringLiteral("9600,E,8,1"));
    QString error;
    QVERIFY(tap.Open(1, &error));
    QVERIFY(tap.IsOpen());
    tap.Write(READ_REQUEST);
    link.Deliver(READ_REPLY);
    QCOMPARE(arrivals, 1);
    QVERIFY(tap.WaitForBytes(0));
    QCOMPARE(tap.ReadAll(), READ_REPLY);
    QCOMPARE(link.m_Written, QByteArrayList{READ_REQUEST});
    QCOMPARE(log.NextSeq(), quint64(0));
    QCOMPARE(log.Counters().nRequests, 0);

    // Switched on between a request and its reply: the reply is noted, but not judged
    // against a request the tap did not see, nor counted as a fault.
    tap.Write(READ_REQUEST);
    log.SetRecording(true);
    link.Deliver(READ_REPLY);
    tap.ReadAll();
    tap.Write(READ_REQUEST);
    link.Deliver(READ_REPLY);
    tap.ReadAll();
    quint64 next = 0;
    const QVector<TRAFFIC_FRAME> frames = log.Since(0, &next);
    QCOMPARE(frames.size(), 3);
    QCOMPARE(frames[0].byKind, quint8(TK_RECEIVED));
    QCOMPARE(frames[0].byVerdict, quint8(TV_NONE));
    QVERIFY(!frames[0].IsFault());
    QCOMPARE(frames[2].byVerdict, quint8(TV_REPLY));
    QCOMPARE(log.Counters().nRejected, 0);
    QCOMPARE(log.Counters().nReplies, 1);
    // Once it has seen a request, bytes no one awaits are a fault again.
    link.Deliver(READ_REPLY);
    tap.ReadAll();
    QCOMPARE(log.Since(0, &next).last().byVerdict, quint8(TV_UNEXPECTED));
    tap.Close();
    QVERIFY(!link.IsOpen());
}

QTEST_GUILESS_MAIN(tst_CTrafficTap)
#include "tst_CTrafficTap.moc"
