/*
 * Turns entries of the traffic log into text for the traffic monitor's columns. The static column
 * helpers need only the entry, while Meaning picks by the entry's kind and hands frame bytes to
 * RequestMeaning or ReplyMeaning, which parse the Modbus RTU layout. Those name registers through
 * At, which asks the operation table first and the parameter table second; both lookups are cached
 * per address in mutable hashes, so const methods fill them as frames are shown. ItemValue joins
 * one or two registers into a raw value and formats it. Replies and time-outs reuse the request's
 * text and cut it at its first ": " to put in their own words.
 */
#include "core/record/CFrameMeaning.h"
#include "core/line/CFastMaster.h"
#include "core/line/CModbusCodec.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CMonitor.h"
#include "core/record/CTrendChannels.h"
#include <QDateTime>

namespace {

// Big-endian word: bytes 0x01 0x0A at at give 1 * 256 + 10 = 266. The caller checks that at + 1
// lies inside b.
int Word(const QByteArray &b, int at)
{
    return quint8(b.at(at)) * 256 + quint8(b.at(at + 1));
}

QString FunctionHex(int fn)
{
    // Zero-padded to two upper-case digits: 6 gives "0x06", 171 gives "0xAB".
    return QStringLiteral("0x") + QStringLiteral("%1").arg(fn, 2, 16, QLatin1Char('0')).toUpper();
}

bool IsParamRow(int row)
{
    // A row of 0 or below, including the -1 that REGISTER_USE starts with, counts as no parameter.
    return row > 0;
}

ReplyCheck CheckOf(quint8 verdict)
{
    // Any verdict not listed here falls back to REPLY_BAD_LENGTH's text; ResultText reaches this
    // only for verdicts its own switch does not name.
    switch (verdict) {
    case TV_BAD_CRC: return REPLY_BAD_CRC;
    case TV_OTHER_SLAVE: return REPLY_OTHER_SLAVE;
    case TV_OTHER_FUNCTION: return REPLY_OTHER_FUNCTION;
    case TV_BAD_BYTE_COUNT: return REPLY_BAD_BYTE_COUNT;
    case TV_BAD_ECHO: return REPLY_BAD_ECHO;
    default: return REPLY_BAD_LENGTH;
    }
}

// "ID 1" for a drive, "All drives" for a broadcast (MODBUS over Serial Line V1.02, 2.1).
QString Who(int slave)
{
    return slave == 0 ? QStringLiteral("All drives") : QStringLiteral("ID %1").arg(slave);
}

}  // namespace

// The lookup is built from the same tables, and both row caches start empty.
CFrameMeaning::CFrameMeaning(const CDefinitionTables &defs) : m_defs(defs), m_lookup(defs) {}

QString CFrameMeaning::TimeText(const TRAFFIC_FRAME &f, const TRAFFIC_ORIGIN &origin)
{
    // Nanoseconds to milliseconds with one decimal: 1234567890 ns gives "1234.6".
    return QString::number(double(origin.SinceNs(f)) / 1e6, 'f', 1);
}

QString CFrameMeaning::ClockText(const TRAFFIC_FRAME &f, const TRAFFIC_ORIGIN &origin)
{
    // WallMs is taken as milliseconds since 1970 and shown in local time.
    return QDateTime::fromMSecsSinceEpoch(origin.WallMs(f)).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString CFrameMeaning::PortText(const TRAFFIC_FRAME &f)
{
    // An entry without a positive COM number shows the generic word "port".
    return f.nCom > 0 ? QStringLiteral("COM%1").arg(f.nCom) : QStringLiteral("port");
}

QString CFrameMeaning::DirectionText(const TRAFFIC_FRAME &f)
{
    // Only frames on the line have a direction; time-outs, losses and port events leave the column
    // empty.
    switch (f.byKind) {
    case TK_SENT: return QStringLiteral("sent");
    case TK_RECEIVED: return QStringLiteral("received");
    default: return QString();
    }
}

QString CFrameMeaning::BytesText(const TRAFFIC_FRAME &f)
{
    // The wire form is used when one was kept, else the frame bytes, as upper-case hex pairs
    // separated by spaces.
    if (f.byKind != TK_SENT && f.byKind != TK_RECEIVED)
        return QString();
    // A network port's frame as it went over the socket (a Modbus TCP frame).
    return QString::fromLatin1((f.wire.isEmpty() ? f.bytes : f.wire).toHex(' ').toUpper());
}

QString CFrameMeaning::MillisecondsText(double ms)
{
    // One decimal, no padding: 3.0 gives "3.0 ms".
    return QStringLiteral("%1 ms").arg(ms, 0, 'f', 1);
}

QString CFrameMeaning::ResultText(const TRAFFIC_FRAME &f)
{
    // The silent bus scan is tested before the plain time-out, as both are TK_TIMEOUT. The integer
    // division drops the fraction: 1999999 ns shows as 1 ms.
    if (f.byKind == TK_TIMEOUT && f.byVerdict == TV_SILENCE)
        return QStringLiteral("bus scan: no drive answered within %1 ms").arg(f.nLatencyNs / 1000000);
    if (f.byKind == TK_TIMEOUT)
        return QStringLiteral("time-out: no answer within %1 ms").arg(f.nLatencyNs / 1000000);
    if (f.byKind == TK_LOST)
        return QStringLiteral("connection lost");
    // Past this point only received frames remain; sent frames and port events other than a loss
    // get no result.
    if (f.byKind != TK_RECEIVED)
        return QString();
    switch (f.byVerdict) {
    case TV_NONE:
        return QStringLiteral("its request came before the recording");
    case TV_OTHER_TRANSACTION:
        return QStringLiteral("not the transaction or unit awaited: dropped");
    case TV_REPLY:
        return QStringLiteral("reply in ") + MillisecondsText(double(f.nLatencyNs) / 1e6);
    case TV_EXCEPTION:
        // An RTU exception reply holds address, function and then the exception code at byte 2; a
        // shorter frame passes 0.
        return CFastMaster::ExceptionText(f.bytes.size() >= 3 ? quint8(f.bytes.at(2)) : 0);
    case TV_UNEXPECTED:
        return QStringLiteral("arrived while no reply was awaited");
    case TV_LATE:
        return QStringLiteral("reply after the time-out");
    case TV_OTHER_SLAVE:
        return CModbusCodec::ReplyCheckText(REPLY_OTHER_SLAVE)
            + QStringLiteral(" (ID %1)").arg(f.bytes.isEmpty() ? 0 : quint8(f.bytes.at(0)));
    case TV_BAD_LENGTH: {
        // The length the request calls for, from the codec; 0 or less means it could not tell, and
        // the generic text is used. Got 5 of 7 gives "incomplete answer (5 of 7 bytes)", got 9 of
        // 7 "wrong length (9 of 7 bytes)".
        const int expected = CModbusCodec::ReplyLength(reinterpret_cast<const quint8 *>(f.request.constData()),
                                                       int(f.request.size()));
        const int got = int(f.bytes.size());
        if (expected <= 0)
            return CModbusCodec::ReplyCheckText(REPLY_BAD_LENGTH);
        return (got < expected ? QStringLiteral("incomplete answer (%1 of %2 bytes)")
                               : QStringLiteral("wrong length (%1 of %2 bytes)"))
            .arg(got)
            .arg(expected);
    }
    default:
        return CModbusCodec::ReplyCheckText(CheckOf(f.byVerdict));
    }
}

QString CFrameMeaning::Meaning(const TRAFFIC_FRAME &f) const
{
    switch (f.byKind) {
    case TK_OPENED:
        // A port event keeps its line settings as Latin-1 text in bytes; a loss keeps its reason
        // as UTF-8.
        return QStringLiteral("%1 opened at %2").arg(PortText(f), QString::fromLatin1(f.bytes));
    case TK_CLOSED:
        return QStringLiteral("%1 closed").arg(PortText(f));
    case TK_RECONNECTED:
        return QStringLiteral("%1 connected again at %2").arg(PortText(f), QString::fromLatin1(f.bytes));
    case TK_LOST:
        return PortText(f) + u' ' + QString::fromUtf8(f.bytes);
    case TK_SENT:
        return RequestMeaning(f.bytes);
    case TK_RECEIVED:
        // A reply dropped for another transaction is named by its MBAP header from the wire bytes;
        // with too few wire bytes it falls through to ReplyMeaning.
        if (f.byVerdict == TV_OTHER_TRANSACTION && f.wire.size() >= MBAP_HEADER_LEN) {
            const MBAP_HEADER h = CModbusCodec::ReadMbapHeader(reinterpret_cast<const quint8 *>(f.wire.constData()));
            return QStringLiteral("Modbus TCP transaction %1, unit %2").arg(h.nTransaction).arg(h.byUnit);
        }
        return ReplyMeaning(f.bytes, f.request);
    case TK_TIMEOUT: {
        // The request's text is split at its first ": ": "ID 1: read P1.10 ..." becomes "ID 1 did
        // not answer: read P1.10 ...". A request too short to read gives empty text, hence "no
        // answer".
        const QString request = RequestMeaning(f.request);
        const int colon = int(request.indexOf(QLatin1String(": ")));
        return colon < 0 ? QStringLiteral("no answer") : request.left(colon) + QStringLiteral(" did not answer") + request.mid(colon);
    }
    default:
        return QString();
    }
}

int CFrameMeaning::ParamRow(int addr) const
{
    // Misses are stored too, so each address goes to the lookup once for the life of this object.
    const auto it = m_ParamRows.constFind(addr);
    if (it != m_ParamRows.constEnd())
        return *it;
    const int row = m_lookup.ParamRowAt(addr);
    m_ParamRows.insert(addr, row);
    return row;
}

int CFrameMeaning::OperationRow(int addr) const
{
    // The same memo as ParamRow, over the Operation rows.
    const auto it = m_OperationRows.constFind(addr);
    if (it != m_OperationRows.constEnd())
        return *it;
    const int row = m_lookup.OperationRowAt(addr);
    m_OperationRows.insert(addr, row);
    return row;
}

CFrameMeaning::REGISTER_USE CFrameMeaning::At(int addr) const
{
    // An Operation row wins over a parameter at the same address. OP_GIVEN and OP_FEEDBACK take
    // two registers and other monitor values one; a parameter takes what the lookup says; an
    // unknown register keeps nCount 1.
    REGISTER_USE use;
    use.nOp = OperationRow(addr);
    if (use.nOp >= 0) {
        use.nCount = use.nOp == OP_GIVEN || use.nOp == OP_FEEDBACK ? 2 : 1;
    } else {
        use.nRow = ParamRow(addr);
        if (IsParamRow(use.nRow))
            use.nCount = m_lookup.Registers(use.nRow);
    }
    return use;
}

QString CFrameMeaning::ShortName(const REGISTER_USE &use) const
{
    if (use.nOp >= 0)
        return m_lookup.OperationName(use.nOp);
    // Code only, without the name, to keep range texts such as "(P1.10 to P1.12)" short.
    return IsParamRow(use.nRow) ? m_lookup.Code(use.nRow) : QString();
}

QString CFrameMeaning::RegisterName(int addr, int *count) const
{
    // *count is written for unknown registers too, as 1.
    const REGISTER_USE use = At(addr);
    if (count)
        *count = use.nCount;
    if (use.nOp >= 0)
        return m_lookup.OperationName(use.nOp);
    if (IsParamRow(use.nRow))
        return m_lookup.Code(use.nRow) + u' ' + m_lookup.Name(use.nRow);
    return QStringLiteral("register %1").arg(addr);
}

QString CFrameMeaning::MonitorValue(int opRow, qint32 raw) const
{
    // Channel text plus unit: a DC bus voltage raw 3105 has one decimal and unit V, giving "310.5
    // V".
    auto scaled = [raw](int channel) {
        const QString unit = CTrendChannels::Unit(channel);
        return CTrendChannels::Text(channel, raw) + (unit.isEmpty() ? QString() : u' ' + unit);
    };
    int row = 0;
    switch (opRow) {
    case OP_SPEED: return scaled(TC_SPEED);
    case OP_SPEED_SET_A:
    case OP_SPEED_SET_B: return scaled(TC_SET_SPEED);
    case OP_VOLTAGE: return scaled(TC_VOLTAGE);
    case OP_CURRENT: return scaled(TC_CURRENT);
    case OP_GIVEN: return scaled(TC_GIVEN);
    case OP_FEEDBACK: return scaled(TC_FEEDBACK);
    case OP_RUN_STATE:
        // LookupState writes the matching row, if any; a row above 0 adds that row's short text
        // from m_AlarmText.
        CMonitor::LookupState(m_defs, raw, &row);
        return row > 0 ? QStringLiteral("%1 (%2)").arg(raw).arg(m_defs.m_AlarmText[row][AT_SHORT]) : QString::number(raw);
    case OP_ALARM: {
        if (raw == 0)
            return QStringLiteral("0 (none)");
        const QString text = CMonitor::LookupAlarm(m_defs, raw, &row);
        return row > 0 ? QStringLiteral("%1 (%2 %3)").arg(raw).arg(m_defs.m_AlarmText[row][AT_SHORT], text)
                       : QStringLiteral("%1 (%2)").arg(raw).arg(text);
    }
    case OP_COMMAND:
        // Searches the command codes from OP_CODE_ENABLE to OP_CODE_STOP inclusive; the first
        // whose configured value equals raw names the command, otherwise the bare number is shown.
        for (int code = OP_CODE_ENABLE; code <= OP_CODE_STOP; ++code) {
            if (m_defs.m_OperationValue[code] == raw)
                return QStringLiteral("%1 (%2)").arg(raw).arg(m_lookup.OperationName(code));
        }
        return QString::number(raw);
    default:
        return QString::number(raw);
    }
}

QString CFrameMeaning::ItemValue(int addr, const quint16 *words, int available, int *used) const
{
    *used = 1;
    const REGISTER_USE use = At(addr);
    const int op = use.nOp;
    const int row = use.nRow;
    const int count = use.nCount;
    // An item wider than the words left (a two-register value at the end of a reply, or a
    // single-register write) shows only its first word, raw.
    if (count > available)
        return QStringLiteral("register %1 = %2").arg(addr).arg(words[0]);
    *used = count;
    // The series keeps a 32-bit value in two registers, low word first.
    const qint32 raw = count == 2 ? qint32(quint32(words[0]) | quint32(words[1]) << 16) : qint32(words[0]);
    // For example words {0x86A0, 0x0001} join to 0x000186A0 = 100000. A monitor value is formatted
    // by MonitorValue, a parameter by the lookup's ValueText with its unit.
    if (op >= 0)
        return m_lookup.OperationName(op) + QStringLiteral(" = ") + MonitorValue(op, raw);
    if (IsParamRow(row)) {
        const QString unit = m_lookup.Unit(row);
        return m_lookup.Code(row) + QStringLiteral(" = ") + m_lookup.ValueText(row, raw)
            + (unit.isEmpty() ? QString() : u' ' + unit);
    }
    return QStringLiteral("register %1 = %2").arg(addr).arg(raw);
}

QString CFrameMeaning::RequestMeaning(const QByteArray &request) const
{
    // Address, function and two words need 6 bytes; shorter requests give empty text, which
    // callers treat as no request.
    if (request.size() < 6)
        return QString();
    const int slave = quint8(request.at(0));
    const int fn = quint8(request.at(1));
    const int addr = Word(request, 2);
    const QString who = Who(slave) + QStringLiteral(": ");
    int count = 0;
    switch (fn) {
    case FN_READ_HOLDING: {
        const int quantity = Word(request, 4);
        const QString name = RegisterName(addr, &count);
        // A read of exactly one item's registers names it in full.
        if (quantity == count)
            return who + QStringLiteral("read ") + name;
        // A block: its first and last values by their codes.
        QString last;
        // Walks back from the last register asked for to the nearest one with a short name,
        // stopping before addr; if neither end has a name, the range is left out.
        for (int a = addr + quantity - 1; a > addr && last.isEmpty(); --a)
            last = ShortName(At(a));
        const QString first = ShortName(At(addr));
        QString text = who + QStringLiteral("read %1 registers from %2").arg(quantity).arg(addr);
        if (!first.isEmpty() && !last.isEmpty())
            text += QStringLiteral(" (%1 to %2)").arg(first, last);
        return text;
    }
    case FN_WRITE_SINGLE: {
        const int value = Word(request, 4);
        const QString name = RegisterName(addr, &count);
        int used = 0;
        const quint16 word = quint16(value);
        // One word is offered, so a two-register item takes ItemValue's raw fallback, and the raw
        // value is shown instead.
        const QString item = ItemValue(addr, &word, 1, &used);
        // A one-register item shows its value; the half of a wider one its raw word.
        const int eq = int(item.indexOf(QLatin1String(" = ")));
        return who + QStringLiteral("write ") + name
            + (count == 1 && eq >= 0 ? item.mid(eq) : QStringLiteral(" = %1").arg(value));
    }
    case FN_WRITE_MULTIPLE: {
        const int quantity = Word(request, 4);
        const QString name = RegisterName(addr, &count);
        // Only a two-register item written whole is shown with its value; 13 bytes cover address,
        // function, start, quantity, byte count at 6 and the two words at 7 and 9.
        if (quantity == 2 && count == 2 && request.size() >= 13) {
            const quint16 words[2] = {quint16(Word(request, 7)), quint16(Word(request, 9))};
            int used = 0;
            const QString item = ItemValue(addr, words, 2, &used);
            const int eq = int(item.indexOf(QLatin1String(" = ")));
            return who + QStringLiteral("write ") + name + (eq >= 0 ? item.mid(eq) : QString());
        }
        return who + QStringLiteral("write %1 registers from %2").arg(quantity).arg(addr);
    }
    default:
        return who + QStringLiteral("function ") + FunctionHex(fn);
    }
}

QString CFrameMeaning::ReplyMeaning(const QByteArray &reply, const QByteArray &request) const
{
    // Address, function and at least one byte are needed to read anything.
    if (reply.size() < 3)
        return QString();
    const int slave = quint8(reply.at(0));
    const int fn = quint8(reply.at(1));
    const QString who = Who(slave);
    // Without a request of at least 6 bytes the reply cannot be tied to addresses.
    const bool asked = request.size() >= 6;
    const auto *raw = reinterpret_cast<const quint8 *>(reply.constData());
    if (CModbusCodec::IsException(raw, int(reply.size()))) {
        const QString action = RequestMeaning(request);
        const int colon = int(action.indexOf(QLatin1String(": ")));
        // Reuses the request's text after its colon: "ID 1 refused: read P1.10 ...", or just "ID 1
        // refused" when there is no request.
        return who + QStringLiteral(" refused") + (asked && colon >= 0 ? action.mid(colon) : QString());
    }
    switch (fn) {
    case FN_READ_HOLDING: {
        // The bytes as far as they came, never past the byte count.
        quint16 values[128];  // a byte count of at most 255 holds no more
        const int words = CModbusCodec::DecodeRegisters(raw, int(reply.size()), values, 128);
        // DecodeRegisters counts whole registers only; none gives a message instead of values.
        if (words == 0)
            return who + QStringLiteral(": a read reply without whole values");
        if (!asked || quint8(request.at(1)) != FN_READ_HOLDING) {
            // Without a read request the addresses are unknown, so the words are shown as four hex
            // digits each: 266 shows as "010A".
            QStringList hex;
            for (int i = 0; i < words; ++i)
                hex << QStringLiteral("%1").arg(values[i], 4, 16, QLatin1Char('0')).toUpper();
            return who + (words == 1 ? QStringLiteral(": 1 register: ") : QStringLiteral(": %1 registers: ").arg(words))
                + hex.join(u' ');
        }
        const int addr = Word(request, 2);
        int count = 0;
        const QString name = RegisterName(addr, &count);
        QStringList items;
        // i advances by the registers each item took, so a two-register value is read once from
        // both its words.
        for (int i = 0; i < words;) {
            int used = 1;
            items << ItemValue(addr + i, values + i, words - i, &used);
            i += used;
        }
        // One value: its name too, as the list shows it.
        if (items.size() == 1 && count == words) {
            const int eq = int(items[0].indexOf(QLatin1String(" = ")));
            return who + QStringLiteral(": ") + name + items[0].mid(eq);
        }
        return who + QStringLiteral(": ") + items.join(QLatin1String(", "));
    }
    case FN_WRITE_SINGLE:
    case FN_WRITE_MULTIPLE: {
        // The echo of the request, or for 0x10 its address and quantity.
        const bool sameFunction = asked && quint8(request.at(1)) == fn;
        // With no request of the same function, the reply itself is read as a request: 0x06 echoes
        // the write, 0x10 gives start and quantity. Then the text after ": write " (8 characters)
        // follows "wrote ".
        const QString action = RequestMeaning(sameFunction ? request : reply);
        const int colon = int(action.indexOf(QLatin1String(": write ")));
        return colon < 0 ? who + QStringLiteral(": written")
                         : who + QStringLiteral(": wrote ") + action.mid(colon + 8);
    }
    default:
        return who + QStringLiteral(": function ") + FunctionHex(fn);
    }
}
