#pragma once
#include "core/line/CLineTiming.h"
#include "core/line/CTrafficLog.h"
#include "core/line/CommTypes.h"
#include <QByteArray>
#include <QString>
#include <atomic>

// The traffic monitor's tap on a serial link: a link that passes everything through to
// the one it wraps and, while its log records, notes each frame written and what arrives
// for it, with a time stamp since the port opened. What arrives is judged here, against
// the request in flight, with the checks the masters use (CModbusCodec): the regular
// reply, an exception, or why it was not used: bad CRC, another slave, another function,
// a wrong byte count or echo, a frame cut short, bytes while no reply was awaited, a
// reply after the time-out. A request that gets no reply within the time-out of the master
// that owns the link (which that master sets here) is noted as a time-out.
//
// The masters stay as they are: the engine and the fast master work on the tap as on any
// link. A tap is used on its link's thread; its log may be shared by several.
class CTrafficTap : public ISerialLink
{
public:
    CTrafficTap(ISerialLink &inner, CTrafficLog &log);
    ~CTrafficTap() override;

    // The time-out of the master on this link: no byte of the reply within it after the
    // request left the line, or a silence this long within the reply.
    void SetTimeoutMs(int ms);
    int TimeoutMs() const { return int(m_nTimeoutNs / 1000000); }
    // Notes a request whose time-out has passed now rather than when the next frame goes
    // out or bytes come.
    void Expire();
    // A bus scan asks IDs where no drive may be: its time-outs are noted as silences, which
    // are counted apart and are no fault.
    void SetSilencesExpected(bool expected) { m_bSilencesExpected = expected; }

    void SetSettings(const QString &settings) override;
    QString SettingsUnavailable(const QString &settings) const override { return m_inner.SettingsUnavailable(settings); }
    bool Open(int comPort, QString *error) override;
    void Close() override;
    bool IsOpen() const override { return m_inner.IsOpen(); }
    void Write(const QByteArray &frame) override;
    QByteArray ReadAll() override;
    QString OpenFailureAdvice() const override { return m_inner.OpenFailureAdvice(); }
    bool WaitForBytes(int msecs) override { return m_inner.WaitForBytes(msecs); }
    bool CanMoveToThread() const override { return m_inner.CanMoveToThread(); }
    // While the link is another thread's, Expire from any other does nothing.
    void MoveToThread(QThread *thread) override;
    bool IsNetwork() const override { return m_inner.IsNetwork(); }
    bool IsConnecting() const override { return m_inner.IsConnecting(); }
    bool TellsRepliesApart() const override { return m_inner.TellsRepliesApart(); }
    QString Failure() const override { return m_inner.Failure(); }

private:
    quint8 TimeoutVerdict() const { return m_bSilencesExpected ? TV_SILENCE : TV_TIMEOUT; }
    void Note(quint8 kind, quint8 verdict, qint64 atNs, const QByteArray &bytes, const QByteArray &request = QByteArray(),
              qint64 latencyNs = -1, const QByteArray &wire = QByteArray());
    // Frames a network link dropped on its own.
    void NoteDropped(qint64 now);
    void Received(const QByteArray &bytes, qint64 now, const QByteArray &wire = QByteArray());
    void Expire(qint64 now);
    // The request in flight is over (a new one goes out, the port closes): what is left of
    // it is noted.
    void EndRequest(qint64 now);
    void NoteReply(const QByteArray &frame, qint64 now, bool whole);
    void Forget();
    // The port is about to close: a recording notes the end of what was on it.
    void EndSession();

    ISerialLink &m_inner;
    CTrafficLog &m_log;
    CLineTiming m_Timing;
    QString m_strSettings;
    qint64 m_nTimeoutNs = 100000000;
    qint64 m_nOpenedNs = 0;  // steady clock, when the port opened
    int m_nCom = 0;
    bool m_bSession = false;  // the port was opened and is not closed yet
    int m_nConnections = 0;   // network connections opened through the tap
    bool m_bSilencesExpected = false;

    // The request in flight and its reply so far
    QByteArray m_Request;  // empty when no reply is awaited
    int m_nExpected = 0;   // length of the regular reply
    qint64 m_nSentNs = 0;
    bool m_bGivenUp = false;  // its time-out passed: what comes now is late
    // The tap saw every frame written since the recording began: bytes that come before
    // its first request may answer one it did not see, and are not judged.
    bool m_bSynced = true;
    QByteArray m_Reply;
    QByteArray m_ReplyWire;    // its bytes on the socket, for a network port
    qint64 m_nReplyNs = 0;     // its first byte
    qint64 m_nLastByteNs = 0;
    std::atomic<QThread *> m_pOwner{nullptr};  // the thread that has the link; null: never lent
};
