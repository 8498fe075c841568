// The traffic log: a ring of the newest frames with running numbers, the counters, and
// reading while another thread adds.
#include "core/line/CTrafficLog.h"
#include <QThread>
#include <QtTest>
#include <atomic>

namespace {

TRAFFIC_FRAME Frame(quint8 kind, quint8 verdict = TV_NONE, qint64 latencyNs = -1)
{
    TRAFFIC_FRAME f;
    f.byKind = kind;
    f.byVerdict = verdict;
    f.nLatencyNs = latencyNs;
    f.bytes = QByteArray::number(qint64(kind) * 100 + verdict);
    return f;
}

}  // namespace

class tst_CTrafficLog : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheNewest();
    void countsByVerdict();
    void readWhileAnotherThreadAdds();
};

void tst_CTrafficLog::keepsTheNewest()
{
    CTrafficLog log(5);
    log.Add(Frame(TK_SENT));
    QCOMPARE(log.NextSeq(), quint64(0));  // not recording: nothing is taken
    log.SetRecording(true);
    for (int i = 0; i < 8; ++i) {
        TRAFFIC_FRAME f = Frame(TK_SENT);
        f.nTimeNs = i;
        log.Add(f);
    }
    QCOMPARE(log.Size(), 5);
    quint64 next = 0;
    QVector<TRAFFIC_FRAME> frames = log.Since(0, &next);
    QCOMPARE(next, quint64(8));
    QCOMPARE(frames.size(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(frames[i].nSeq, quint64(3 + i));
        QCOMPARE(frames[i].nTimeNs, qint64(3 + i));
    }
    frames = log.Since(6, &next);
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames[0].nSeq, quint64(6));
    QVERIFY(log.Since(8, &next).isEmpty());
    QCOMPARE(log.Counters().nRequests, 8);  // the counters cover what the ring let go

    log.Clear();
    QCOMPARE(log.Size(), 0);
    QVERIFY(log.Since(0, &next).isEmpty());
    QCOMPARE(next, quint64(8));  // the numbers go on
    QCOMPARE(log.Counters().nRequests, 0);
    log.Add(Frame(TK_SENT));
    frames = log.Since(0, &next);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].nSeq, quint64(8));
    log.SetRecording(false);
    log.Add(Frame(TK_SENT));
    QCOMPARE(log.Size(), 1);
}

void tst_CTrafficLog::countsByVerdict()
{
    CTrafficLog log;
    log.SetRecording(true);
    for (quint8 kind : {TK_OPENED, TK_SENT, TK_SENT, TK_SENT, TK_CLOSED})
        log.Add(Frame(kind));
    log.Add(Frame(TK_RECEIVED, TV_REPLY, 2000000));
    log.Add(Frame(TK_RECEIVED, TV_REPLY, 4000000));
    log.Add(Frame(TK_RECEIVED, TV_EXCEPTION, 9000000));
    log.Add(Frame(TK_RECEIVED, TV_BAD_CRC, 1000000));
    for (quint8 v : {TV_OTHER_SLAVE, TV_OTHER_FUNCTION, TV_BAD_BYTE_COUNT, TV_BAD_ECHO, TV_BAD_LENGTH, TV_UNEXPECTED, TV_LATE})
        log.Add(Frame(TK_RECEIVED, v));
    log.Add(Frame(TK_TIMEOUT, TV_TIMEOUT, 2020000000));
    log.Add(Frame(TK_RECEIVED, TV_NONE));  // before the recording's first request: no fault
    const TRAFFIC_COUNTERS c = log.Counters();
    QCOMPARE(c.nRequests, 3);
    QCOMPARE(c.nReplies, 2);
    QCOMPARE(c.nExceptions, 1);
    QCOMPARE(c.nCrcErrors, 1);
    QCOMPARE(c.nRejected, 7);
    QCOMPARE(c.nTimeouts, 1);
    // The drive's answers only: the time-out and the rejected frame are not its time.
    QCOMPARE(c.nLatencyCount, 3);
    QCOMPARE(c.MeanLatencyMs(), 5.0);
    QCOMPARE(c.MaxLatencyMs(), 9.0);
}

void tst_CTrafficLog::readWhileAnotherThreadAdds()
{
    // A bus scan's tap adds from its thread while the window reads: every frame is read
    // once, whole and in order, until the ring laps the reader.
    constexpr int TOTAL = 200000;
    CTrafficLog log(1000);
    log.SetRecording(true);
    std::atomic_bool done{false};
    std::unique_ptr<QThread> writer(QThread::create([&] {
        for (int i = 0; i < TOTAL; ++i) {
            TRAFFIC_FRAME f = Frame(TK_SENT);
            f.nTimeNs = i;
            f.bytes = QByteArray::number(i);
            log.Add(std::move(f));
        }
        done = true;
    }));
    writer->start();
    quint64 next = 0;
    qint64 seen = 0, lost = 0;
    while (!done || next < quint64(TOTAL)) {
        const QVector<TRAFFIC_FRAME> frames = log.Since(next, &next);
        for (int k = 0; k < frames.size(); ++k) {
            const TRAFFIC_FRAME &f = frames[k];
            QCOMPARE(f.nTimeNs, qint64(f.nSeq));
            QCOMPARE(f.bytes, QByteArray::number(f.nTimeNs));
            if (k > 0)
                QCOMPARE(f.nSeq, frames[k - 1].nSeq + 1);
        }
        seen += frames.size();
        if (!frames.isEmpty())
            lost = qint64(frames.last().nSeq) + 1 - seen;
    }
    writer->wait();
    QCOMPARE(seen + lost, qint64(TOTAL));
    QCOMPARE(log.Counters().nRequests, TOTAL);
}

QTEST_GUILESS_MAIN(tst_CTrafficLog)
#include "tst_CTrafficLog.moc"
