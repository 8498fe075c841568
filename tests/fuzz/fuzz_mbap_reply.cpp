// Modbus TCP replies as they come over the socket into the stream that cuts them into
// frames and passes on only the reply to the request in flight. Input: the transaction
// (2 bytes) and unit awaited, the size of each arrival, then the bytes of the stream. What
// reaches the masters must be the awaited reply and nothing else (Modbus Messaging on
// TCP/IP Implementation Guide v1.0b, 3.1.3 and 4.4.1), checked here against the wire
// bytes independently of the stream's own reading.
#include "FuzzSupport.h"
#include "core/line/CMbapStream.h"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const quint16 transaction = quint16(data[0] << 8 | data[1]);
    const quint8 unit = data[2];
    const int chunk = 1 + data[3] % 16;
    const QByteArray wire = FuzzBytes(data + 4, size - 4);

    CMbapStream stream;
    stream.Expect(transaction, unit);
    QByteArray passed, passedWire;
    for (int at = 0; at < wire.size(); at += chunk) {
        passed += stream.Take(wire.mid(at, chunk));
        passedWire += stream.TakeWire();
        stream.TakeDropped();
    }
    FUZZ_CHECK(passed.size() <= 1 + 253 + 2);  // one reply at most: unit, PDU, CRC
    if (passed.isEmpty())
        return 0;
    FUZZ_CHECK(quint8(passed.at(0)) == unit);
    // The header of the awaited reply, then the PDU passed on, stand in the wire as they
    // were handed over.
    const QByteArray header = QByteArray::fromRawData(reinterpret_cast<const char *>(data), 2) + QByteArray(2, '\0');
    FUZZ_CHECK(passedWire.startsWith(header));
    FUZZ_CHECK(quint8(passedWire.at(6)) == unit);
    FUZZ_CHECK(wire.contains(passedWire));
    const int length = quint8(passedWire.at(4)) << 8 | quint8(passedWire.at(5));
    const QByteArray pdu = passedWire.mid(7);
    FUZZ_CHECK(pdu.size() <= length - 1);
    if (pdu.size() == length - 1) {
        // Whole: the PDU and a CRC that fits it.
        FUZZ_CHECK(passed.size() == pdu.size() + 3);
        FUZZ_CHECK(passed.mid(1, pdu.size()) == pdu);
        const quint16 crc = Crc16(passed.left(passed.size() - 2));
        FUZZ_CHECK(quint8(passed.at(passed.size() - 2)) == (crc & 0xFF) && quint8(passed.back()) == (crc >> 8));
    } else {
        // Cut short: the PDU so far, no CRC.
        FUZZ_CHECK(passed.mid(1) == pdu);
    }
    return 0;
}
