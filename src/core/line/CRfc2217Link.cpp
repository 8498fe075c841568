/*
 * Telnet framing for the RFC 2217 link. Encode doubles each byte 255 in an outgoing frame. Decode
 * runs a byte-by-byte state machine that keeps the data bytes and hands option commands to
 * OnOption and subnegotiations to OnSubnegotiation. The parser state lives in members, so a
 * command split across two reads is finished on the next call. Greet offers the options. The
 * server's DO for the com port option triggers SendSettings, the server's four replies are checked
 * and recorded, and Greeted is called once all four are in. ResetStream returns everything to its
 * starting state.
 */
#include "core/line/CRfc2217Link.h"
#include "core/line/CSerialLink.h"
#include "core/line/CommLog.h"

namespace {

// RFC 854, "TELNET COMMAND STRUCTURE".
constexpr quint8 IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
// RFC 856 (binary transmission), RFC 858 (suppress go ahead), RFC 2217.
constexpr quint8 OPT_BINARY = 0, OPT_SGA = 3, OPT_COM_PORT = 44;
// RFC 2217, "Com Port Option": the client's commands; the server answers each + 100.
constexpr quint8 SET_BAUDRATE = 1, SET_DATASIZE = 2, SET_PARITY = 3, SET_STOPSIZE = 4;
// A server reply carries the client's command plus 100; for example, 101 answers SET_BAUDRATE.
constexpr quint8 SERVER_OFFSET = 100;
// One bit per setting, 1|2|4|8.
constexpr int ALL_CONFIRMED = 0xF;

// The only options accepted in either direction.
bool Wanted(quint8 option)
{
    return option == OPT_BINARY || option == OPT_SGA || option == OPT_COM_PORT;
}

// A subnegotiation's bytes, with a 255 among them doubled.
QByteArray Escaped(const QByteArray &bytes)
{
    QByteArray out;
    // The output is at least as long as the input; each 255 adds one byte.
    out.reserve(bytes.size());
    for (const char c : bytes) {
        out += c;
        // For example, bytes 01 FF 02 become 01 FF FF 02.
        if (quint8(c) == IAC)
            out += c;
    }
    return out;
}

}  // namespace

// Clears all negotiation memory, so a new connection greets again, sends the settings again and
// waits for a fresh confirmation; ConfirmedSettings is empty again.
void CRfc2217Link::ResetStream()
{
    m_nParse = P_DATA;
    m_Sb.clear();
    m_SaidWill.reset();
    m_SaidDo.reset();
    m_bSettingsSent = false;
    m_nConfirmed = 0;
    m_strConfirmed.clear();
}

void CRfc2217Link::Command(quint8 verb, quint8 option)
{
    // IAC, then the verb, then the option: three bytes.
    const char bytes[] = {char(IAC), char(verb), char(option)};
    SendWire(QByteArray(bytes, 3));
}

void CRfc2217Link::Greet()
{
    // Binary both ways, or a CR in a frame would travel as CR NUL (RFC 854, "The NVT
    // printer and keyboard").
    for (quint8 option : {OPT_BINARY, OPT_SGA, OPT_COM_PORT}) {
        // Marked before sending, so the server's DO for these options gets no second WILL from
        // OnOption.
        m_SaidWill.set(option);
        Command(WILL, option);
    }
    // Binary and suppress-go-ahead are asked of the server as well; the com port option is only
    // offered, since the server carries it out.
    for (quint8 option : {OPT_BINARY, OPT_SGA}) {
        m_SaidDo.set(option);
        Command(DO, option);
    }
}

void CRfc2217Link::SendSettings()
{
    SerialLineSettings s;
    // An unparsable settings text fails the connection instead of sending anything.
    const QString bad = CSerialLink::ParseSettings(Settings(), &s);
    if (!bad.isEmpty()) {
        Fail(bad);
        return;
    }
    // Set before sending, so a repeated DO for the com port option does not send the settings
    // twice.
    m_bSettingsSent = true;
    // Kept so the server's baud reply can be compared with it.
    m_nBaudAsked = s.nBaud;
    // Values on the wire: N 1, O 2, E 3, M 4, S 5; for example, "19200,E,8,1" sends 3.
    const quint8 parity = s.cParity == 'O' ? 2 : s.cParity == 'E' ? 3 : s.cParity == 'M' ? 4 : s.cParity == 'S' ? 5 : 1;
    // In tenths: 20 sends 2, 15 sends 3, and anything else sends 1.
    const quint8 stop = s.nStopTenths == 20 ? 2 : s.nStopTenths == 15 ? 3 : 1;
    QByteArray baud(4, Qt::Uninitialized);
    // The baud rate goes big-endian in four bytes: 19200 is 0x4B00, sent as 00 00 4B 00.
    for (int i = 0; i < 4; ++i)
        baud[i] = char((s.nBaud >> (24 - 8 * i)) & 0xFF);
    const QByteArray values[] = {baud, QByteArray(1, char(s.nDataBits)), QByteArray(1, char(parity)),
                                 QByteArray(1, char(stop))};
    const quint8 commands[] = {SET_BAUDRATE, SET_DATASIZE, SET_PARITY, SET_STOPSIZE};
    QByteArray wire;
    // Four subnegotiations in one write, each IAC SB 44, then the command, the escaped value, and
    // IAC SE; escaping matters when a baud byte is 255.
    for (int i = 0; i < 4; ++i) {
        wire += char(IAC);
        wire += char(SB);
        wire += char(OPT_COM_PORT);
        wire += char(commands[i]);
        wire += Escaped(values[i]);
        wire += char(IAC);
        wire += char(SE);
    }
    SendWire(wire);
}

void CRfc2217Link::OnOption(quint8 verb, quint8 option)
{
    switch (verb) {
    case DO:
        // The server's DO for the com port option is its acceptance, so the settings go out now.
        if (option == OPT_COM_PORT) {
            if (!m_bSettingsSent)
                SendSettings();
        } else if (!Wanted(option) && !m_SaidWill.test(option)) {
            // Options of no use here are refused, once.
            m_SaidWill.set(option);
            Command(WONT, option);
        } else if (Wanted(option) && !m_SaidWill.test(option)) {
            // A wanted option not yet offered is accepted once.
            m_SaidWill.set(option);
            Command(WILL, option);
        }
        break;
    case DONT:
        // A refused com port option ends the connection; DONT for any other option is ignored.
        if (option == OPT_COM_PORT)
            Fail(QStringLiteral("the device server does not take line settings (RFC 2217)"));
        break;
    case WILL:
        // Each option the server offers gets a single answer: DO if wanted, DONT otherwise. Binary
        // and suppress-go-ahead already have their DO from Greet, so the server's WILL for them
        // goes unanswered.
        if (!m_SaidDo.test(option)) {
            m_SaidDo.set(option);
            Command(Wanted(option) ? DO : DONT, option);
        }
        break;
    default:
        break;
    }
}

void CRfc2217Link::OnSubnegotiation(const QByteArray &sb)
{
    // Ignores subnegotiations of other options, and any too short to hold a command.
    if (sb.size() < 2 || quint8(sb.at(0)) != OPT_COM_PORT)
        return;
    // For example, 101 - 100 gives 1, SET_BAUDRATE; client-side numbers below 100 go negative and
    // fall to default.
    const int cmd = quint8(sb.at(1)) - SERVER_OFFSET;
    const QByteArray v = sb.mid(2);
    switch (cmd) {
    case SET_BAUDRATE:
        if (v.size() == 4) {
            // Reassembles the big-endian value: 00 00 4B 00 gives 19200.
            const qint64 baud = qint64(quint8(v[0])) << 24 | quint8(v[1]) << 16 | quint8(v[2]) << 8 | quint8(v[3]);
            // A server that picks another rate fails the link rather than running at a speed not
            // asked for.
            if (baud != m_nBaudAsked) {
                Fail(QStringLiteral("the device server set %1 baud instead of %2").arg(baud).arg(m_nBaudAsked));
                return;
            }
            // m_Parts is ordered as the settings text (baud, parity, data, stop), unlike the bit
            // order of m_nConfirmed.
            m_Parts[0] = QString::number(baud);
            m_nConfirmed |= 1;
        }
        break;
    case SET_DATASIZE:
        if (v.size() == 1) {
            m_Parts[2] = QString::number(quint8(v[0]));
            m_nConfirmed |= 2;
        }
        break;
    case SET_PARITY:
        if (v.size() == 1) {
            const char *letters = "?NOEMS";
            // Indexed by the value: 1 N, 2 O, 3 E, 4 M, 5 S; 0 and anything above 5 show '?'.
            m_Parts[1] = QString(QLatin1Char(quint8(v[0]) <= 5 ? letters[quint8(v[0])] : '?'));
            m_nConfirmed |= 4;
        }
        break;
    case SET_STOPSIZE:
        if (v.size() == 1) {
            m_Parts[3] = quint8(v[0]) == 2 ? QStringLiteral("2") : quint8(v[0]) == 3 ? QStringLiteral("1.5")
                                                                                    : QStringLiteral("1");
            m_nConfirmed |= 8;
        }
        break;
    default:
        // Returns early, skipping the completion check below.
        return;  // notifications of line and modem state
    }
    // The empty-text test makes Greeted run once, even if the server repeats a reply.
    if (m_nConfirmed == ALL_CONFIRMED && m_strConfirmed.isEmpty()) {
        m_strConfirmed = QStringList{m_Parts[0], m_Parts[1], m_Parts[2], m_Parts[3]}.join(u',');
        qCDebug(lcComm) << "line settings confirmed:" << m_strConfirmed;
        Greeted();
    }
}

QByteArray CRfc2217Link::Decode(const QByteArray &wire)
{
    QByteArray data;
    for (const char c : wire) {
        const quint8 b = quint8(c);
        switch (m_nParse) {
        case P_DATA:
            // An IAC in the data starts a command and is not data.
            if (b == IAC)
                m_nParse = P_IAC;
            else
                data += c;
            break;
        case P_IAC:
            // IAC IAC stands for one data byte 255.
            if (b == IAC) {
                data += c;
                m_nParse = P_DATA;
            } else if (b == DO || b == DONT || b == WILL || b == WONT) {
                m_byVerb = b;
                m_nParse = P_OPTION;
            } else if (b == SB) {
                m_Sb.clear();
                m_nParse = P_SB;
            } else {
                m_nParse = P_DATA;  // a command without option (NOP, GA, ...)
            }
            break;
        case P_OPTION:
            // The state is reset before OnOption, which may fail the link or send.
            m_nParse = P_DATA;
            OnOption(m_byVerb, b);
            break;
        case P_SB:
            // Bytes past 64 are dropped, but parsing goes on until IAC SE closes the
            // subnegotiation.
            if (b == IAC)
                m_nParse = P_SB_IAC;
            else if (m_Sb.size() < 64)
                m_Sb += c;
            break;
        case P_SB_IAC:
            if (b == SE) {
                m_nParse = P_DATA;
                OnSubnegotiation(m_Sb);
            } else {
                // IAC IAC inside a subnegotiation is one 255; IAC followed by any other byte is
                // dropped and collection goes on.
                if (b == IAC && m_Sb.size() < 64)
                    m_Sb += c;
                m_nParse = P_SB;
            }
            break;
        }
        // After a Fail from OnOption or OnSubnegotiation, the remaining bytes are left unparsed
        // and the data decoded so far is returned.
        if (!IsOpen() && !IsConnecting())
            break;  // failed meanwhile
    }
    return data;
}

QByteArray CRfc2217Link::Encode(const QByteArray &frame)
{
    // Only the 255 doubling is needed; in binary mode every other byte travels as it is.
    return Escaped(frame);
}
