/*
 * Wraps a link and writes each opening, closing, frame sent and bytes received into a CTrafficLog,
 * judging received bytes against the Modbus request in flight. Write starts a request and ends the
 * one before it; ReadAll feeds Received, which builds up the reply until CModbusCodec says the
 * frame is complete. Expire, called by the owning thread, notes a time-out once the line timing
 * plus the time-out has passed. m_bSynced tells whether the tap saw the request the bytes may
 * answer; while the log is not recording, calls pass straight through and the tap loses track.
 */
#include "core/line/CTrafficTap.h"
#include "core/line/CModbusCodec.h"
#include "core/line/CSerialLink.h"
#include "core/base/VqClock.h"
#include <QThread>

namespace {

const quint8 *Raw(const QByteArray &bytes)
{
    return reinterpret_cast<const quint8 *>(bytes.constData());
}

// Any value the switch does not list gives TV_BAD_LENGTH.
TrafficVerdict VerdictOf(ReplyCheck check)
{
    switch (check) {
    case REPLY_OK: return TV_REPLY;
    case REPLY_EXCEPTION: return TV_EXCEPTION;
    case REPLY_BAD_CRC: return TV_BAD_CRC;
    case REPLY_OTHER_SLAVE: return TV_OTHER_SLAVE;
    case REPLY_OTHER_FUNCTION: return TV_OTHER_FUNCTION;
    case REPLY_BAD_BYTE_COUNT: return TV_BAD_BYTE_COUNT;
    case REPLY_BAD_ECHO: return TV_BAD_ECHO;
    case REPLY_BAD_LENGTH: return TV_BAD_LENGTH;
    }
    return TV_BAD_LENGTH;
}

}  // namespace

// The inner link's arrival callback is forwarded to the tap's own, and the destructor clears it so
// the inner link no longer calls into the tap.
CTrafficTap::CTrafficTap(ISerialLink &inner, CTrafficLog &log) : m_inner(inner), m_log(log), m_nOpenedNs(VqNowNs())
{
    m_inner.onBytesArrived = [this] {
        if (onBytesArrived)
            onBytesArrived();
    };
}

CTrafficTap::~CTrafficTap()
{
    m_inner.onBytesArrived = nullptr;
}

void CTrafficTap::SetTimeoutMs(int ms)
{
    // 500 ms becomes 500,000,000 ns, and a value below 1 counts as 1 ms.
    m_nTimeoutNs = qint64(qMax(ms, 1)) * 1000000;
}

void CTrafficTap::SetSettings(const QString &settings)
{
    m_strSettings = settings;
    SerialLineSettings line;
    // The timing changes only when the text parses; the inner link gets the text either way.
    if (CSerialLink::ParseSettings(settings, &line).isEmpty())
        m_Timing = CLineTiming(line);
    m_inner.SetSettings(settings);
}

void CTrafficTap::EndSession()
{
    const bool open = m_inner.IsOpen() || m_inner.IsConnecting();
    // A session started by Open whose port has since closed by itself is still noted, as lost with
    // its reason or as closed.
    if ((open || m_bSession) && m_log.IsRecording()) {
        const qint64 now = VqNowNs();
        EndRequest(now);
        NoteDropped(now);
        // A network port that closed by itself says why.
        const QString failure = open ? QString() : m_inner.Failure();
        if (!failure.isEmpty())
            Note(TK_LOST, TV_LOST, now, failure.toUtf8());
        else
            Note(TK_CLOSED, TV_NONE, now, QByteArray());
    }
    m_bSession = false;
    Forget();
}

bool CTrafficTap::Open(int comPort, QString *error)
{
    // Opening an open port closes it first: what was left on it is noted then.
    EndSession();
    const bool opened = m_inner.Open(comPort, error);
    m_nOpenedNs = VqNowNs();
    m_nCom = comPort;
    if (!opened) {
        // A connection that failed at once is shown with its reason.
        if (m_inner.IsNetwork() && m_log.IsRecording())
            Note(TK_LOST, TV_LOST, m_nOpenedNs, m_inner.Failure().toUtf8());
        return false;
    }
    m_bSynced = true;  // nothing is in flight on a port just opened
    m_bSession = true;
    // The first opening of a network port is noted as opened and later ones as reconnections; a
    // serial port is always noted as opened.
    const bool again = m_inner.IsNetwork() && m_nConnections++ > 0;
    Note(again ? TK_RECONNECTED : TK_OPENED, TV_NONE, m_nOpenedNs, m_strSettings.toLatin1());
    return true;
}

void CTrafficTap::Close()
{
    EndSession();
    m_inner.Close();
}

void CTrafficTap::Write(const QByteArray &frame)
{
    if (m_log.IsRecording()) {
        const qint64 now = VqNowNs();
        EndRequest(now);
        NoteDropped(now);
        m_bSynced = true;
        Note(TK_SENT, TV_NONE, now, frame, QByteArray(), -1, m_inner.WireFor(frame));
        // A request whose reply length is 0 or less is sent without a reply being awaited.
        const int expected = CModbusCodec::ReplyLength(Raw(frame), int(frame.size()));
        // MODBUS over Serial Line V1.02, 2.1: no slave answers a broadcast (address 0).
        if (expected > 0 && frame.at(0) != 0) {
            m_Request = frame;
            m_nExpected = expected;
            m_nSentNs = now;
            m_bGivenUp = false;
        }
        m_inner.Write(frame);
        return;
    }
    // The first write while the log is not recording forgets the request, so bytes that arrive
    // after recording resumes and before the next write are noted as TV_NONE.
    if (m_bSynced) {
        Forget();
        m_bSynced = false;
    }
    m_inner.Write(frame);
}

QByteArray CTrafficTap::ReadAll()
{
    QByteArray bytes = m_inner.ReadAll();
    // The wire bytes and dropped frames are taken on every read so they never pile up, even while
    // the log is not recording.
    const QByteArray wire = m_inner.TakeWireReceived();
    if (m_log.IsRecording())
        NoteDropped(VqNowNs());
    else
        m_inner.TakeDropped();
    if (bytes.isEmpty())
        return bytes;
    if (m_log.IsRecording()) {
        Received(bytes, VqNowNs(), wire);
    } else if (m_bSynced) {
        Forget();
        m_bSynced = false;
    }
    return bytes;
}

void CTrafficTap::Expire()
{
    // With no owner set, any thread may call this.
    const QThread *owner = m_pOwner.load();
    if (owner && owner != QThread::currentThread())
        return;  // the tap is another thread's now
    if (m_log.IsRecording())
        Expire(VqNowNs());
}

void CTrafficTap::MoveToThread(QThread *thread)
{
    m_inner.MoveToThread(thread);
    m_pOwner = thread;
}

void CTrafficTap::NoteDropped(qint64 now)
{
    for (const LINK_DROP &d : m_inner.TakeDropped())
        Note(TK_RECEIVED, TV_OTHER_TRANSACTION, now, d.wire, QByteArray(), -1, d.wire);
}

void CTrafficTap::Note(quint8 kind, quint8 verdict, qint64 atNs, const QByteArray &bytes, const QByteArray &request,
                       qint64 latencyNs, const QByteArray &wire)
{
    TRAFFIC_FRAME f;
    f.wire = wire;
    f.nTimeNs = atNs - m_nOpenedNs;
    f.nClockNs = atNs;
    f.nLatencyNs = latencyNs;
    f.bytes = bytes;
    f.request = request;
    f.nCom = quint16(m_nCom);
    f.byKind = kind;
    f.byVerdict = verdict;
    m_log.Add(std::move(f));
}

void CTrafficTap::Forget()
{
    m_Request.clear();
    m_Reply.clear();
    m_ReplyWire.clear();
    m_nExpected = 0;
    m_bGivenUp = false;
}

void CTrafficTap::Expire(qint64 now)
{
    if (m_Request.isEmpty() || m_bGivenUp)
        return;
    // As the fast master counts it: from the end of the request on the line, or from the
    // last byte of a reply that has begun.
    const qint64 deadline = (m_Reply.isEmpty() ? m_nSentNs + m_Timing.FrameNs(int(m_Request.size())) : m_nLastByteNs)
                            + m_nTimeoutNs;
    if (now < deadline)
        return;
    if (m_Reply.isEmpty()) {
        // The time-out is noted at the deadline and the request is kept as given up, so a reply
        // that still comes is noted as late.
        Note(TK_TIMEOUT, TimeoutVerdict(), deadline, QByteArray(), m_Request, deadline - m_nSentNs);
        m_bGivenUp = true;
        return;
    }
    // Bytes came, then the line went quiet before the reply's end.
    NoteReply(m_Reply, deadline, false);
    Forget();
}

void CTrafficTap::EndRequest(qint64 now)
{
    // Expiring first notes an overdue time-out at its deadline rather than at now.
    Expire(now);
    if (m_Request.isEmpty())
        return;
    if (!m_Reply.isEmpty())
        NoteReply(m_Reply, now, false);
    else if (!m_bGivenUp)
        // The master gave up before the time-out it told: a time-out all the same.
        Note(TK_TIMEOUT, TimeoutVerdict(), now, QByteArray(), m_Request, now - m_nSentNs);
    Forget();
}

void CTrafficTap::Received(const QByteArray &bytes, qint64 now, const QByteArray &wire)
{
    if (!m_bSynced) {
        Note(TK_RECEIVED, TV_NONE, now, bytes, QByteArray(), -1, wire);
        return;
    }
    Expire(now);
    if (m_Request.isEmpty()) {
        Note(TK_RECEIVED, TV_UNEXPECTED, now, bytes, QByteArray(), -1, wire);
        return;
    }
    if (m_Reply.isEmpty()) {
        m_Reply = bytes;
        m_ReplyWire = wire;
        m_nReplyNs = now;
    } else {
        m_Reply += bytes;
        m_ReplyWire += wire;
    }
    m_nLastByteNs = now;
    const int len = int(m_Reply.size());
    // A length of 0 means the frame is not yet complete; bytes past the length are split off.
    const int frameLen = CModbusCodec::ReplyFrameLength(Raw(m_Reply), len, m_nExpected);
    if (frameLen == 0)
        return;  // more to come
    const QByteArray rest = frameLen < len ? m_Reply.mid(frameLen) : QByteArray();
    // The reply is noted before Forget because NoteReply reads m_Request and m_ReplyWire.
    NoteReply(frameLen < len ? m_Reply.left(frameLen) : m_Reply, now, true);
    Forget();
    // Bytes past the reply's end are no one's.
    if (!rest.isEmpty())
        Note(TK_RECEIVED, TV_UNEXPECTED, now, rest);
}

void CTrafficTap::NoteReply(const QByteArray &frame, qint64 now, bool whole)
{
    // A reply to a request already given up is noted as late, at its first byte and with no
    // latency.
    if (m_bGivenUp) {
        Note(TK_RECEIVED, TV_LATE, m_nReplyNs, frame, m_Request, -1, m_ReplyWire);
        return;
    }
    const ReplyCheck check = CModbusCodec::CheckReply(Raw(frame), int(frame.size()), Raw(m_Request), int(m_Request.size()));
    // A frame cut short fails its CRC: it is the length that is wrong.
    const TrafficVerdict verdict = !whole && (check == REPLY_BAD_CRC || check == REPLY_BAD_LENGTH) ? TV_BAD_LENGTH
                                                                                                   : VerdictOf(check);
    // The entry is timed at the reply's first byte, while its latency runs from the send to now,
    // the last byte.
    Note(TK_RECEIVED, verdict, m_nReplyNs, frame, m_Request, now - m_nSentNs, m_ReplyWire);
}
