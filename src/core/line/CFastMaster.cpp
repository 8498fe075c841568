#include "core/line/CFastMaster.h"
#include "core/line/CModbusCodec.h"
#include <thread>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

using Ns = std::chrono::nanoseconds;

QByteArray Frame(const quint8 *bytes, int len)
{
    return QByteArray(reinterpret_cast<const char *>(bytes), len);
}

const quint8 *Raw(const QByteArray &bytes)
{
    return reinterpret_cast<const quint8 *>(bytes.constData());
}

}  // namespace

namespace {
// While the line settles or a reply is awaited, the cancel flag is looked at this often.
constexpr int SETTLE_SLICE_MS = 10;
}  // namespace

CFastMaster::CFastMaster(ISerialLink &link)
    : m_link(link), m_tQuietFrom(Clock::now() - std::chrono::seconds(1)), m_tSettleFrom(Clock::now())
{
}

void CFastMaster::LineOpened()
{
    m_bSettle = true;
    m_tSettleFrom = Clock::now();
}

void CFastMaster::LineQuietSince(Clock::time_point t)
{
    m_bSettle = false;
    m_tQuietFrom = qMin(t, Clock::now());
}

bool CFastMaster::Settle()
{
    // Over Modbus TCP a late answer carries its own transaction and is dropped by the link:
    // it cannot pass for the next request's, so the line need not be waited out.
    if (m_link.TellsRepliesApart())
        m_bSettle = false;
    if (!m_bSettle)
        return true;
    const Ns timeout = std::chrono::milliseconds(m_nTimeoutMs);
    Clock::time_point quietFrom = qMax(m_tQuietFrom, m_tSettleFrom);
    for (;;) {
        // Bytes found now may have come just now: the quiet time starts again.
        const QByteArray bytes = m_link.ReadAll();
        if (!bytes.isEmpty()) {
            m_Discarded += bytes;
            quietFrom = Clock::now();
        }
        if (Cancelled() || !m_link.IsOpen())
            return false;
        const Clock::time_point now = Clock::now();
        if (now >= quietFrom + timeout)
            break;
        const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(quietFrom + timeout - now).count();
        m_link.WaitForBytes(int(qMin<qint64>(waitMs, SETTLE_SLICE_MS)));
    }
    m_bSettle = false;
    m_tQuietFrom = quietFrom;
    return true;
}

void CFastMaster::SetLineSettings(const SerialLineSettings &settings)
{
    m_Timing = CLineTiming(settings);
}

qint64 CFastMaster::QuietNs() const
{
    if (m_nQuietOverrideNs >= 0)
        return m_nQuietOverrideNs;
    // A gateway keeps the RS-485 line's pace itself.
    return m_link.TellsRepliesApart() ? 0 : m_Timing.QuietNs();
}

void CFastMaster::PreciseSleeps()
{
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

QString CFastMaster::ExceptionText(int code)
{
    // MODBUS Application Protocol V1.1b3, 7: the exception codes.
    const char *name = nullptr;
    switch (code) {
    case 0x01: name = "illegal function"; break;
    case 0x02: name = "illegal data address"; break;
    case 0x03: name = "illegal data value"; break;
    case 0x04: name = "slave device failure"; break;
    case 0x05: name = "acknowledge"; break;
    case 0x06: name = "slave device busy"; break;
    case 0x08: name = "memory parity error"; break;
    case 0x0A: name = "gateway path unavailable"; break;
    case 0x0B: name = "gateway target device failed to respond"; break;
    default: break;
    }
    const QString hex = QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    return name ? QStringLiteral("exception %1 (%2)").arg(hex, QLatin1String(name))
                : QStringLiteral("exception %1").arg(hex);
}

QString CFastMaster::OutcomeName(int outcome)
{
    switch (outcome) {
    case FAST_OK: return QStringLiteral("ok");
    case FAST_TIMEOUT: return QStringLiteral("time-out");
    case FAST_REJECTED: return QStringLiteral("rejected");
    case FAST_EXCEPTION: return QStringLiteral("exception");
    case FAST_CANCELLED: return QStringLiteral("cancelled");
    case FAST_NO_PORT: return QStringLiteral("port closed");
    default: return QStringLiteral("not sent");
    }
}

FAST_RESULT CFastMaster::ReadRegisters(int slave, int addr, int count, quint16 *dest)
{
    FAST_RESULT r;
    if (count < 1 || count > MAX_READ_REGISTERS) {
        r.strReason = QStringLiteral("%1 registers cannot be read in one request").arg(count);
        return r;
    }
    quint8 frame[TX_FRAME_SIZE];
    const int len = CModbusCodec::BuildReadFrame(frame, slave, addr, count);
    QByteArray reply;
    r = Transact(Frame(frame, len), &reply);
    if (r.Ok())
        CModbusCodec::DecodeRegisters(Raw(reply), int(reply.size()), dest, count);
    return r;
}

FAST_RESULT CFastMaster::WriteRegister(int slave, int addr, int value)
{
    quint8 frame[TX_FRAME_SIZE];
    const int len = CModbusCodec::BuildWrite16Frame(frame, slave, addr, value);
    return Transact(Frame(frame, len));
}

FAST_RESULT CFastMaster::WriteRegister32(int slave, int addr, qint32 value)
{
    quint8 frame[TX_FRAME_SIZE];
    const int len = CModbusCodec::BuildWrite32Frame(frame, slave, addr, value);
    return Transact(Frame(frame, len));
}

FAST_RESULT CFastMaster::Transact(const QByteArray &request, QByteArray *reply)
{
    FAST_RESULT r;
    for (int attempt = 1; attempt <= 1 + m_nRetries; ++attempt) {
        if (Cancelled() || !m_link.IsOpen() || !Settle()) {
            const bool cancelled = Cancelled();
            r.nOutcome = cancelled ? FAST_CANCELLED : FAST_NO_PORT;
            // A network port that lost its connection says how.
            r.strReason = cancelled                      ? QStringLiteral("cancelled")
                          : !m_link.Failure().isEmpty() ? m_link.Failure()
                                                        : QStringLiteral("the port is closed");
            return r;
        }
        const FAST_TRANSACTION t = Attempt(request, attempt);
        if (t.nOutcome == FAST_TIMEOUT || t.nOutcome == FAST_REJECTED || t.nOutcome == FAST_CANCELLED) {
            // The answer to the request given up, or the rest of it, may still come.
            m_bSettle = true;
            m_tSettleFrom = Clock::now();
        }
        if (onTransaction)
            onTransaction(t);
        r.nOutcome = t.nOutcome;
        r.strReason = t.strReason;
        r.nException = t.nException;
        r.nAttempts = attempt;
        if (t.nOutcome == FAST_OK && reply)
            *reply = t.reply.left(CModbusCodec::ReplyLength(Raw(request), int(request.size())));
        // An exception is the drive's considered answer: asking again changes nothing.
        if (t.nOutcome == FAST_OK || t.nOutcome == FAST_EXCEPTION || t.nOutcome == FAST_CANCELLED)
            return r;
    }
    return r;
}

FAST_TRANSACTION CFastMaster::Attempt(const QByteArray &request, int attempt)
{
    FAST_TRANSACTION t;
    t.request = request;
    t.nAttempt = attempt;

    // Modbus over Serial Line v1.02, 2.5.1.1: frames are kept apart by 3.5 characters of
    // silence, counted from the last byte either way.
    const Clock::time_point quietUntil = m_tQuietFrom + Ns(QuietNs());
    if (Clock::now() < quietUntil)
        std::this_thread::sleep_until(quietUntil);

    // Whatever waits in the input (a late answer to a request given up, noise) must not
    // be taken for the reply to this one.
    t.discarded = m_Discarded + m_link.ReadAll();
    m_Discarded.clear();
    m_link.Write(request);
    const Clock::time_point sent = Clock::now();
    t.nSentNs = std::chrono::duration_cast<Ns>(sent.time_since_epoch()).count();
    const Clock::time_point requestEnd = sent + Ns(m_Timing.FrameNs(int(request.size())));
    const Ns timeout = std::chrono::milliseconds(m_nTimeoutMs);
    Clock::time_point deadline = requestEnd + timeout;
    Clock::time_point lastByte = requestEnd;

    const quint8 *req = Raw(request);
    const int reqLen = int(request.size());
    const int expected = CModbusCodec::ReplyLength(req, reqLen);
    int frameLen = 0;  // a whole frame lies at the start of t.reply
    bool cancelled = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;
        if (Cancelled()) {
            cancelled = true;
            break;
        }
        // The link waits in whole milliseconds: the last fraction is slept, then looked at
        // once, so a time-out is neither cut short nor stretched. A long wait is cut into
        // slices so that a cancel ends it at once.
        const auto waitMs = qMin<qint64>(std::chrono::floor<std::chrono::milliseconds>(deadline - now).count(),
                                         SETTLE_SLICE_MS);
        if (waitMs == 0) {
            std::this_thread::sleep_until(deadline);
            if (!m_link.WaitForBytes(0))
                break;
        } else if (!m_link.WaitForBytes(int(waitMs))) {
            if (!m_link.IsOpen())
                break;
            continue;
        }
        t.reply += m_link.ReadAll();
        lastByte = Clock::now();
        deadline = lastByte + timeout;
        frameLen = CModbusCodec::ReplyFrameLength(Raw(t.reply), int(t.reply.size()), expected);
        if (frameLen > 0)
            break;
    }
    m_tQuietFrom = lastByte;
    t.nDoneNs = std::chrono::duration_cast<Ns>((frameLen > 0 ? lastByte : Clock::now()).time_since_epoch()).count();

    if (frameLen == 0 && cancelled) {
        t.nOutcome = FAST_CANCELLED;
        t.strReason = QStringLiteral("cancelled");
        return t;
    }
    if (frameLen == 0 && t.reply.isEmpty()) {
        t.nOutcome = FAST_TIMEOUT;
        t.strReason = m_link.IsOpen()                ? QStringLiteral("no answer within %1 ms").arg(m_nTimeoutMs)
                      : !m_link.Failure().isEmpty() ? m_link.Failure()
                                                    : QStringLiteral("the port closed");
        return t;
    }
    if (frameLen == 0) {
        // Bytes came, then silence: a frame shorter than the reply, whole or cut off.
        const ReplyCheck check = CModbusCodec::CheckReply(Raw(t.reply), int(t.reply.size()), req, reqLen);
        t.nOutcome = FAST_REJECTED;
        t.strReason = check == REPLY_BAD_CRC || check == REPLY_BAD_LENGTH
                          ? QStringLiteral("incomplete answer (%1 of %2 bytes)").arg(t.reply.size()).arg(expected)
                          : CModbusCodec::ReplyCheckText(check);
        return t;
    }
    const ReplyCheck check = CModbusCodec::CheckReply(Raw(t.reply), frameLen, req, reqLen);
    switch (check) {
    case REPLY_OK:
        t.nOutcome = FAST_OK;
        break;
    case REPLY_EXCEPTION:
        t.nOutcome = FAST_EXCEPTION;
        t.nException = quint8(t.reply.at(2));
        t.strReason = ExceptionText(t.nException);
        break;
    default:
        t.nOutcome = FAST_REJECTED;
        t.strReason = CModbusCodec::ReplyCheckText(check);
        break;
    }
    return t;
}
