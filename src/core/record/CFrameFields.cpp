/*
 * Splits a logged Modbus frame into named fields for display, each with an offset, a length, a
 * text and a flag for bytes that do not fit. Fields picks the framing by the frame's kind: a
 * network frame is read through its MBAP header, a serial one through its address byte and
 * trailing CRC. Both hand the PDU to PduFields, which decodes the function and lets ValueFields
 * name register values through m_meaning. Every decoder walks the bytes with CFieldCursor, so a
 * frame that ends early gives a "cut short" field, and leftover bytes are listed as wrong.
 */
#include "core/record/CFrameFields.h"
#include "core/line/CFastMaster.h"
#include "core/line/CModbusCodec.h"
#include "core/record/CFrameMeaning.h"

namespace {

int Word(const QByteArray &b, int at)
{
    // Big-endian, as Modbus sends registers: bytes 0x01 0x2C give 300.
    return quint8(b.at(at)) * 256 + quint8(b.at(at + 1));
}

QString Hex4(int value)
{
    // Four upper-case hex digits: 300 gives "012C".
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

// Takes the fields of a frame in order, each from where the last ended; a field the
// frame is too short for is marked cut short.
class CFieldCursor
{
public:
    CFieldCursor(const QByteArray &frame, int offset, int end, QVector<FRAME_FIELD> *fields)
        : m_frame(frame), m_nAt(offset), m_nEnd(end), m_pFields(fields)
    {
    }

    // The field's bytes are all there.
    bool Has(int length) const { return m_nAt + length <= m_nEnd; }
    int At() const { return m_nAt; }
    int Left() const { return m_nEnd - m_nAt; }
    // Byte and Word read at the cursor without moving it; only Add advances.
    int Byte(int k = 0) const { return quint8(m_frame.at(m_nAt + k)); }
    int Word() const { return ::Word(m_frame, m_nAt); }

    // Adds the field of length bytes; false, with what there is marked, when the frame ends
    // before it.
    bool Add(int length, const QString &name, const QString &value, bool wrong = false)
    {
        FRAME_FIELD field;
        field.nOffset = m_nAt;
        field.strName = name;
        // A short field keeps the bytes that remain: Add(2) with one byte left gives "cut short: 1
        // of 2 bytes". The cursor then jumps to the end, so every later Add fails too.
        if (!Has(length)) {
            field.nLength = qMax(0, Left());
            field.strValue = QStringLiteral("cut short: %1 of %2 bytes").arg(field.nLength).arg(length);
            field.bWrong = true;
            // With no bytes left there is nothing to show, so no field is added.
            if (field.nLength > 0)
                m_pFields->append(field);
            m_nAt = m_nEnd;
            return false;
        }
        field.nLength = length;
        field.strValue = value;
        field.bWrong = wrong;
        m_pFields->append(field);
        m_nAt += length;
        return true;
    }

    // Bytes the frame's layout has no room for.
    void AddRest(const QString &name)
    {
        // These bytes belong to no field of the layout, so they are always marked wrong.
        if (Left() > 0)
            Add(Left(), name, QStringLiteral("%1 bytes").arg(Left()), true);
    }

private:
    const QByteArray &m_frame;
    int m_nAt;
    int m_nEnd;
    QVector<FRAME_FIELD> *m_pFields;
};

QString Registers(int n)
{
    return n == 1 ? QStringLiteral("1 register") : QStringLiteral("%1 registers").arg(n);
}

}  // namespace

QString CFrameFields::FunctionText(int fn)
{
    const QString hex = QStringLiteral("%1").arg(fn, 2, 16, QLatin1Char('0')).toUpper();
    switch (fn) {
    case FN_READ_HOLDING: return hex + QStringLiteral(" read holding registers");
    case FN_WRITE_SINGLE: return hex + QStringLiteral(" write single register");
    case FN_WRITE_MULTIPLE: return hex + QStringLiteral(" write multiple registers");
    default: return hex;
    }
}

QString CFrameFields::AddressText(int addr) const
{
    // A name starting with "register " adds nothing to the number, so only "300 (0x012C)" is
    // shown.
    const QString name = m_meaning.RegisterName(addr);
    const QString number = QStringLiteral("%1 (0x%2)").arg(addr).arg(Hex4(addr));
    return name.startsWith(QLatin1String("register ")) ? number : number + u' ' + name;
}

QVector<FRAME_FIELD> CFrameFields::Fields(const TRAFFIC_FRAME &f) const
{
    // A network port's frame is read as it went over the socket.
    if ((f.byKind == TK_SENT || f.byKind == TK_RECEIVED) && !f.wire.isEmpty())
        return MbapFields(f.wire, f.byKind == TK_RECEIVED, f.request);
    switch (f.byKind) {
    case TK_SENT:
        return RtuFields(f.bytes, false, QByteArray());
    case TK_RECEIVED:
        return RtuFields(f.bytes, true, f.request);
    // A timeout has no reply, so the request that went unanswered is shown.
    case TK_TIMEOUT:
        return RtuFields(f.request, false, QByteArray());
    // Opening or reconnecting logs the line settings as text; they show as one field of length 0.
    case TK_OPENED:
    case TK_RECONNECTED:
        return {FRAME_FIELD{0, 0, QStringLiteral("Line settings"), QString::fromLatin1(f.bytes), false}};
    default:
        return {};
    }
}

QVector<FRAME_FIELD> CFrameFields::RtuFields(const QByteArray &frame, bool reply, const QByteArray &request) const
{
    QVector<FRAME_FIELD> fields;
    const int len = int(frame.size());
    if (len == 0)
        return fields;
    // MODBUS over Serial Line V1.02, 2.5.1: address, PDU, then the CRC, low byte first.
    const bool hasCrc = len >= 4;
    // A frame shorter than four bytes is taken as having no CRC, and all its bytes go to the PDU.
    const int pduEnd = hasCrc ? len - 2 : len;
    CFieldCursor at(frame, 0, pduEnd, &fields);
    const int slave = at.Byte();
    at.Add(1, QStringLiteral("Address"), slave == 0 ? QStringLiteral("0 (all drives)") : QString::number(slave));
    // The request is kept in serial form, so dropping its address byte and its two CRC bytes
    // leaves its PDU; a shorter request gives none.
    const QByteArray requestPdu = request.size() >= 4 ? request.mid(1, request.size() - 3) : QByteArray();
    PduFields(frame, 1, pduEnd, reply, requestPdu, &fields);
    if (hasCrc) {
        // Low byte first: bytes 0x0A 0xC5 give 0xC50A.
        const quint16 sent = quint16(quint8(frame.at(len - 2)) | quint8(frame.at(len - 1)) << 8);
        // The CRC is computed over everything before it, the address included, and compared with
        // the one sent.
        const quint16 right = CModbusCodec::CalcCrc16(reinterpret_cast<const quint8 *>(frame.constData()), len - 2);
        FRAME_FIELD crc;
        crc.nOffset = len - 2;
        crc.nLength = 2;
        crc.strName = QStringLiteral("CRC");
        crc.strValue = sent == right ? Hex4(sent) + QStringLiteral(", right")
                                     : Hex4(sent) + QStringLiteral(", wrong: the bytes give ") + Hex4(right);
        crc.bWrong = sent != right;
        fields.append(crc);
    }
    return fields;
}

QVector<FRAME_FIELD> CFrameFields::MbapFields(const QByteArray &frame, bool reply, const QByteArray &request) const
{
    QVector<FRAME_FIELD> fields;
    // Modbus Messaging on TCP/IP Implementation Guide v1.0b, 3.1.3: the MBAP header, then
    // the PDU; no CRC (TCP checks the bytes).
    CFieldCursor at(frame, 0, int(frame.size()), &fields);
    if (!at.Add(2, QStringLiteral("Transaction"), at.Has(2) ? QString::number(at.Word()) : QString()))
        return fields;
    const int protocol = at.Word();
    // A protocol identifier other than 0 is marked wrong.
    if (!at.Add(2, QStringLiteral("Protocol"), protocol == 0 ? QStringLiteral("0 (Modbus)") : QString::number(protocol),
                protocol != 0))
        return fields;
    const int length = at.Has(2) ? at.Word() : 0;
    // whole is the frame size the header announces: the header less one byte, plus the bytes the
    // length counts.
    const int whole = MBAP_HEADER_LEN - 1 + length;
    // The length is marked wrong only when the frame holds more bytes than it announces.
    if (!at.Add(2, QStringLiteral("Length"), QStringLiteral("%1 bytes follow").arg(length),
                at.Has(2) && whole != frame.size() && int(frame.size()) >= whole))
        return fields;
    if (!at.Add(1, QStringLiteral("Unit"), at.Has(1) ? QString::number(at.Byte()) : QString()))
        return fields;
    const QByteArray requestPdu = request.size() >= 4 ? request.mid(1, request.size() - 3) : QByteArray();
    // The PDU runs from the end of the header to the end of the frame, with no CRC to strip.
    PduFields(frame, MBAP_HEADER_LEN, int(frame.size()), reply, requestPdu, &fields);
    return fields;
}

void CFrameFields::PduFields(const QByteArray &frame, int offset, int end, bool reply, const QByteArray &requestPdu,
                             QVector<FRAME_FIELD> *fields) const
{
    CFieldCursor at(frame, offset, end, fields);
    // An empty PDU adds no field.
    if (!at.Has(1))
        return;
    const int fn = at.Byte();
    // The request's function, or -1 without a request; only a read-holding request lets the
    // reply's values be named.
    const int askedFn = requestPdu.size() >= 1 ? quint8(requestPdu.at(0)) : -1;
    // The exception bit marks a reply that refuses the function whose code is in the low seven
    // bits.
    if (fn & FN_EXCEPTION_BIT) {
        const QString hex = QStringLiteral("%1").arg(fn, 2, 16, QLatin1Char('0')).toUpper();
        at.Add(1, QStringLiteral("Function"), QStringLiteral("%1: exception to %2").arg(hex, FunctionText(fn & 0x7F)));
        if (at.Has(1))
            at.Add(1, QStringLiteral("Exception code"), CFastMaster::ExceptionText(at.Byte()));
        // The series' own exception frame carries three more bytes before its CRC.
        if (at.Left() == 3)
            at.Add(3, QStringLiteral("Series' exception data"), QString::fromLatin1(frame.mid(at.At(), 3).toHex(' ').toUpper()));
        // Anything after the exception code, and after the series' three bytes when exactly three
        // remain, is listed as wrong.
        at.AddRest(QStringLiteral("Bytes after the exception"));
        return;
    }
    at.Add(1, QStringLiteral("Function"), FunctionText(fn));
    switch (fn) {
    case FN_READ_HOLDING:
        // A request carries the starting address and quantity; a reply carries a byte count and
        // the values.
        if (!reply) {
            const int addr = at.Has(2) ? at.Word() : 0;
            if (at.Add(2, QStringLiteral("Starting address"), AddressText(addr)) && at.Has(2))
                at.Add(2, QStringLiteral("Quantity"), Registers(at.Word()));
        } else {
            const int count = at.Has(1) ? at.Byte() : 0;
            if (!at.Add(1, QStringLiteral("Byte count"), QStringLiteral("%1 bytes").arg(count)))
                return;
            // The request's starting address names the values; without it they are numbered.
            const int addr = askedFn == FN_READ_HOLDING && requestPdu.size() >= 5 ? Word(requestPdu, 1) : -1;
            // The values end at the byte count or at the PDU's end, whichever comes first. With
            // count 8 and 5 bytes left, ValueFields shows two registers and an odd byte, and a
            // "cut short: 5 of 8 bytes" field follows.
            const int valuesEnd = qMin(end, at.At() + count);
            ValueFields(frame, at.At(), valuesEnd, addr, fields);
            // The values are read apart from at, so a second cursor starting where they end lists
            // any bytes past the count.
            CFieldCursor rest(frame, valuesEnd, end, fields);
            if (at.At() + count > end) {
                FRAME_FIELD cut;
                cut.nOffset = end;
                cut.strName = QStringLiteral("Values");
                cut.strValue = QStringLiteral("cut short: %1 of %2 bytes").arg(end - at.At()).arg(count);
                cut.bWrong = true;
                fields->append(cut);
            }
            rest.AddRest(QStringLiteral("Bytes past the byte count"));
            return;
        }
        break;
    case FN_WRITE_SINGLE: {
        const int addr = at.Has(2) ? at.Word() : 0;
        if (!at.Add(2, QStringLiteral("Register address"), AddressText(addr)) || !at.Has(2))
            break;
        int count = 1;
        // count becomes the number of registers the item spans; 2 means this write sets one half
        // of a 32-bit value.
        m_meaning.RegisterName(addr, &count);
        const quint16 word = quint16(at.Word());
        int used = 0;
        // ItemValue gives "code = value"; the text after " = " is shown only for a one-register
        // item.
        const QString item = m_meaning.ItemValue(addr, &word, 1, &used);
        const int eq = int(item.indexOf(QLatin1String(" = ")));
        QString value = QStringLiteral("0x%1").arg(Hex4(word));
        if (count == 1 && eq >= 0)
            value += QStringLiteral(": ") + item.mid(eq + 3);
        else if (count == 2)
            value += QStringLiteral(": one half of a 32-bit value");
        at.Add(2, QStringLiteral("Value"), value);
        break;
    }
    case FN_WRITE_MULTIPLE: {
        const int addr = at.Has(2) ? at.Word() : 0;
        if (!at.Add(2, QStringLiteral("Starting address"), AddressText(addr)) || !at.Has(2))
            break;
        at.Add(2, QStringLiteral("Quantity"), Registers(at.Word()));
        // A reply echoes only the address and quantity, so decoding stops here; a request goes on
        // with its byte count and values.
        if (reply || !at.Has(1))
            break;
        const int count = at.Byte();
        at.Add(1, QStringLiteral("Byte count"), QStringLiteral("%1 bytes").arg(count));
        const int valuesEnd = qMin(end, at.At() + count);
        ValueFields(frame, at.At(), valuesEnd, addr, fields);
        CFieldCursor rest(frame, valuesEnd, end, fields);
        rest.AddRest(QStringLiteral("Bytes past the byte count"));
        return;
    }
    default:
        // The remaining bytes of an unknown function are shown as one hex field.
        if (at.Left() > 0)
            at.Add(at.Left(), QStringLiteral("Data"), QString::fromLatin1(frame.mid(at.At(), at.Left()).toHex(' ').toUpper()));
        return;
    }
    // Reached from the read request and the two write cases: bytes past their fixed layout are
    // flagged.
    at.AddRest(QStringLiteral("Bytes the function has no room for"));
}

void CFrameFields::ValueFields(const QByteArray &frame, int offset, int end, int addr,
                               QVector<FRAME_FIELD> *fields) const
{
    quint16 words[128];
    // At most 128 registers are decoded; an odd last byte is left to the check below.
    const int n = qMin(128, (end - offset) / 2);
    for (int i = 0; i < n; ++i)
        words[i] = quint16(Word(frame, offset + 2 * i));
    for (int i = 0; i < n;) {
        FRAME_FIELD field;
        field.nOffset = offset + 2 * i;
        int used = 1;
        // Without the request's address, registers are numbered from 1 and shown as hex and
        // decimal, e.g. "0x012C (300)".
        if (addr < 0) {
            field.strName = QStringLiteral("Register %1 of the reply").arg(i + 1);
            field.strValue = QStringLiteral("0x%1 (%2)").arg(Hex4(words[i])).arg(words[i]);
        } else {
            // "P1.10 = 12.5 ms": the item's code or name, then its value.
            const QString item = m_meaning.ItemValue(addr + i, words + i, n - i, &used);
            const int eq = int(item.indexOf(QLatin1String(" = ")));
            QStringList raw;
            for (int k = 0; k < used; ++k)
                raw << QStringLiteral("0x") + Hex4(words[i + k]);
            // Without " = ", the whole text becomes the name and the value shows only the raw
            // words.
            field.strName = eq >= 0 ? item.left(eq) : item;
            field.strValue = (eq >= 0 ? item.mid(eq + 3) : QString()) + QStringLiteral(" (") + raw.join(u' ')
                + (used == 2 ? QStringLiteral(", low word first)") : QStringLiteral(")"));
        }
        field.nLength = 2 * used;
        fields->append(field);
        // The loop steps by the words the item took, so a 32-bit item makes one field of four
        // bytes.
        i += used;
    }
    // An odd byte at the end belongs to no register.
    if ((end - offset) % 2 == 1) {
        // The last byte gets its own field, e.g. five value bytes give two registers and this one.
        FRAME_FIELD odd;
        odd.nOffset = end - 1;
        odd.nLength = 1;
        odd.strName = QStringLiteral("Odd byte");
        odd.strValue = QStringLiteral("half a register");
        odd.bWrong = true;
        fields->append(odd);
    }
}
