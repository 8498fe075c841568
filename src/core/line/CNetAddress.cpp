/*
 * Reads a network port address as the user writes it into a protocol, host and port, and writes it
 * back out. Parse looks the scheme up in SCHEMES, then splits host from port in one of three forms
 * (bracketed IPv6, bare IPv6, or a name or IPv4 address), checks the host, and finally fills in or
 * range-checks the port. Text prints an address in the same form, and its output parses back into
 * an equal address. Where gives the short form used in messages.
 */
#include "core/line/CNetAddress.h"
#include <QHostAddress>
#include <QRegularExpression>

namespace {

struct SchemeName {
    NetProtocol protocol;
    const char *name;
};
// Both Scheme and Parse scan this one table, so a protocol listed here can be printed and parsed.
// The usage text in Parse names the schemes separately.
const SchemeName SCHEMES[] = {
    {NET_RAW, "socket"},
    {NET_RFC2217, "rfc2217"},
    {NET_MODBUS_TCP, "modbus-tcp"},
};

}  // namespace

QString CNetAddress::Scheme(NetProtocol protocol)
{
    for (const SchemeName &s : SCHEMES)
        if (s.protocol == protocol)
            return QLatin1String(s.name);
    // NET_NONE has no entry, so it gets an empty text.
    return QString();
}

bool CNetAddress::LooksLikeNetwork(const QString &text)
{
    return text.trimmed().contains(QLatin1String("://"));
}

QString CNetAddress::Parse(const QString &text, CNetAddress *out)
{
    const QString t = text.trimmed();
    const int sep = t.indexOf(QLatin1String("://"));
    const QString usage = QStringLiteral("\"%1\" is not a network port: write socket://HOST:PORT, "
                                         "rfc2217://HOST:PORT or modbus-tcp://HOST[:PORT]")
                              .arg(text);
    // A result of 0 or less means either no separator at all or an empty scheme, as in
    // "://host:1".
    if (sep <= 0)
        return usage;
    CNetAddress a;
    const QString scheme = t.left(sep).toLower();
    for (const SchemeName &s : SCHEMES)
        if (scheme == QLatin1String(s.name))
            a.m_nProtocol = s.protocol;
    if (a.m_nProtocol == NET_NONE)
        return usage;

    QString rest = t.mid(sep + 3);
    if (rest.endsWith(u'/'))
        rest.chop(1);
    QString host, port;
    if (rest.startsWith(u'[')) {
        // An IPv6 address in brackets (RFC 3986, 3.2.2), then perhaps ":PORT".
        const int close = rest.indexOf(u']');
        if (close < 0)
            return QStringLiteral("\"%1\": the IPv6 address has no closing bracket").arg(text);
        // With "[fe80::1]:502", host is "fe80::1" and after is ":502", which gives the port "502".
        // Text after the bracket that does not start with ':' gets the usage text.
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return usage;
            port = after.mid(1);
        }
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            return QStringLiteral("\"%1\": %2 is not an IPv6 address").arg(text, host);
    } else if (rest.count(u':') > 1) {
        // A bare IPv6 address: it can carry no port.
        host = rest;
        // More than one colon without brackets is accepted only if the whole rest is an IPv6
        // address, because a port could not be told apart from it.
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            return QStringLiteral("\"%1\": write an IPv6 address with a port in brackets, [ADDRESS]:PORT").arg(text);
    } else {
        const int colon = rest.indexOf(u':');
        host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0)
            port = rest.mid(colon + 1);
        // The pattern allows letters, digits, dots, hyphens and underscores, beginning and ending
        // with a letter or digit, so IPv4 addresses pass too. An empty host fails here and is
        // reported as naming no host.
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9._-]*[A-Za-z0-9])?$"));
        if (!name.match(host).hasMatch())
            return host.isEmpty() ? QStringLiteral("\"%1\" names no host").arg(text)
                                  : QStringLiteral("\"%1\": \"%2\" is not a host name or address").arg(text, host);
    }
    if (host.isEmpty())
        return QStringLiteral("\"%1\" names no host").arg(text);

    if (port.isEmpty()) {
        // Only Modbus TCP has a port of its own; a device server's port is its choice.
        if (a.m_nProtocol != NET_MODBUS_TCP)
            return QStringLiteral("\"%1\" needs a port: %2://HOST:PORT").arg(text, scheme);
        a.m_nPort = MODBUS_TCP_PORT;
    } else {
        bool ok = false;
        const int n = port.toInt(&ok);
        // Non-numbers, 0 and values above 65535 are refused before the value is narrowed to
        // quint16.
        if (!ok || n < 1 || n > 65535)
            return QStringLiteral("\"%1\": the port is a number from 1 to 65535").arg(text);
        a.m_nPort = quint16(n);
    }
    a.m_strHost = host;
    // out is written only on success, and it may be null when the caller only wants the text to be
    // checked.
    if (out)
        *out = a;
    return QString();
}

QString CNetAddress::Text() const
{
    if (!IsValid())
        return QString();
    // Any host with a colon is an IPv6 address, and it is bracketed so the output parses again.
    // The port is always written, even the Modbus TCP default.
    const QString host = m_strHost.contains(u':') ? u'[' + m_strHost + u']' : m_strHost;
    return QStringLiteral("%1://%2:%3").arg(Scheme(m_nProtocol), host).arg(m_nPort);
}

QString CNetAddress::Where() const
{
    // No brackets here: this text is for reading, not for parsing.
    return QStringLiteral("%1 port %2").arg(m_strHost).arg(m_nPort);
}
