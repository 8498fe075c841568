// The reply stream into the engine: a request of each kind is put on the (fake) line and
// arbitrary bytes come back, stale ones before it and the answer in pieces. A value may be
// stored only from a reply that is valid for that request (Modbus over Serial Line v1.02,
// 2.5.1: address, function, byte count and CRC), checked here independently of the codec.
#include "FakeSerialLink.h"
#include "FuzzSupport.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include <memory>

namespace {
constexpr int UNTOUCHED = 0x5A5A5A5A;

quint16 Crc16(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// The value a valid reply to a read of count registers from slave carries, or false.
bool ValidRead(const QByteArray &frame, int slave, int count, qint32 *value)
{
    if (frame.size() != 5 + 2 * count || quint8(frame[0]) != slave || quint8(frame[1]) != 0x03
        || quint8(frame[2]) != 2 * count)
        return false;
    const quint16 crc = Crc16(frame.left(frame.size() - 2));
    if (quint8(frame[frame.size() - 2]) != (crc & 0xFF) || quint8(frame[frame.size() - 1]) != (crc >> 8))
        return false;
    const auto word = [&](int at) { return quint32(quint8(frame[at])) << 8 | quint8(frame[at + 1]); };
    *value = count == 1 ? qint32(word(3)) : qint32(word(5) << 16 | word(3));
    return true;
}

struct Rig {
    std::unique_ptr<CDefinitionTables> defs = std::make_unique<CDefinitionTables>();
    FakeSerialLink link;
    FakeCommView view;
    std::unique_ptr<CCommEngine> eng;
    Rig()
    {
        defs->m_nComPort = 1;
        defs->m_nExcFrameLen = 8;
        eng = std::make_unique<CCommEngine>(*defs, link, view);
        eng->InitComm();
        eng->m_bPortWanted = 1;
        eng->m_bPortOpen = 1;
        link.m_bOpen = true;
    }
};
}  // namespace

// Records of [request][stale bytes][split][reply length][reply...].
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Rig rig;
    CCommEngine &e = *rig.eng;
    size_t at = 0;
    const auto take = [&](size_t n) {
        const QByteArray b = FuzzBytes(data + at, qMin(n, size - at));
        at += size_t(b.size());
        return b;
    };
    // A handful of transactions an input: enough for one reply to meet the next request.
    for (int records = 0; records < 16 && at + 4 <= size; ++records) {
        const quint8 op = data[at++];
        const int staleLen = data[at++] % 8;
        const int split = data[at++];
        const int replyLen = data[at++] % 24;
        const QByteArray stale = take(size_t(staleLen));
        const QByteArray reply = take(size_t(replyLen));

        static const quint8 KINDS[] = {REQ_WRITE16, REQ_READ16, REQ_WRITE32, REQ_READ32};
        COMM_REQUEST req;
        req.byKind = KINDS[op % 4];
        req.byPriority = PRIO_PARAM;
        req.bySlave = quint8(1 + (op >> 2) % 3);
        req.nAddr = op * 7;
        req.nValue = op * 1001;
        req.nCount = (req.byKind == REQ_READ32 || req.byKind == REQ_WRITE32) ? 2 : 1;
        int dest = UNTOUCHED;
        req.pDest = &dest;

        rig.link.Stash(stale);
        e.EnqueueCommand(req);
        const int written = int(rig.link.m_Written.size());
        for (int t = 0; t < TIMEOUT_TICKS + 3 && rig.link.m_Written.size() == written; ++t)
            e.OnTimer();
        FUZZ_CHECK(rig.link.m_Written.size() == written + 1);

        const int cut = qMin(split, int(reply.size()));
        rig.link.Deliver(reply.left(cut));
        rig.link.Deliver(reply.mid(cut));
        e.OnTimer();

        if (dest != UNTOUCHED) {
            // Stored: the first frame's worth of bytes after the request must be its reply.
            FUZZ_CHECK(req.byKind == REQ_READ16 || req.byKind == REQ_READ32);
            qint32 value = 0;
            FUZZ_CHECK(ValidRead(reply.left(5 + 2 * req.nCount), req.bySlave, req.nCount, &value));
            FUZZ_CHECK(dest == value);
        }
        // Whatever came, the line is free again by the time-out.
        for (int t = 0; t <= TIMEOUT_TICKS + 1 && e.m_bLineBusy; ++t)
            e.OnTimer();
        FUZZ_CHECK(!e.m_bLineBusy);
        // A late answer to a request given up or done stores nothing.
        const int settled = dest;
        rig.link.Deliver(reply);
        e.OnTimer();
        FUZZ_CHECK(dest == settled);
    }
    return 0;
}
