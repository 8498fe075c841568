#pragma once
#include <QString>
#include <QtGlobal>

// How a network port reaches the drives' line.
enum NetProtocol : quint8 {
    NET_NONE = 0,
    NET_RAW,          // socket://: RTU frames unchanged over a TCP stream (a serial device server)
    NET_RFC2217,      // rfc2217://: the same, with the line settings sent to the device server
    NET_MODBUS_TCP,   // modbus-tcp://: Modbus TCP to a gateway; the servo ID is the unit identifier
};

constexpr int MODBUS_TCP_PORT = 502;  // Modbus Messaging on TCP/IP Implementation Guide v1.0b, 3.1.3

// A network port as the user names it: "socket://HOST:PORT", "rfc2217://HOST:PORT" or
// "modbus-tcp://HOST[:PORT]". HOST is a name, an IPv4 address or an IPv6 address (in
// brackets when a port follows, "[fe80::1]:502").
class CNetAddress
{
public:
    CNetAddress() = default;

    // Reads text; returns an empty text on success, otherwise what is wrong with it.
    static QString Parse(const QString &text, CNetAddress *out);
    // True when text names a network port at all (it starts with one of the schemes), so
    // that a wrong one gets Parse's reason rather than being taken for a device path.
    static bool LooksLikeNetwork(const QString &text);

    bool IsValid() const { return m_nProtocol != NET_NONE; }
    NetProtocol Protocol() const { return m_nProtocol; }
    const QString &Host() const { return m_strHost; }
    quint16 Port() const { return m_nPort; }

    // The address as the user writes it, the port always given: "modbus-tcp://10.0.0.5:502".
    QString Text() const;
    // Host and port as people read them in a message: "10.0.0.5 port 502".
    QString Where() const;
    static QString Scheme(NetProtocol protocol);

    bool operator==(const CNetAddress &o) const
    {
        return m_nProtocol == o.m_nProtocol && m_strHost == o.m_strHost && m_nPort == o.m_nPort;
    }

private:
    NetProtocol m_nProtocol = NET_NONE;
    QString m_strHost;
    quint16 m_nPort = 0;
};
