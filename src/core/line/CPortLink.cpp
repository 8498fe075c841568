/*
 * Routes every ISerialLink call to one active link, which is either the built-in serial link or a
 * network link made for the address's protocol. Open looks COM n up in the port map and goes to
 * the network side or the serial side. OpenNamed tries a network address first, then "COMn", then
 * a device path. Use switches the active link: it closes the old link and wires the new link's
 * byte-arrived callback through this object's own. Settings given before an open are kept and
 * handed to whichever link opens.
 */
#include "core/line/CPortLink.h"
#include "core/line/CComPortMap.h"
#include "core/line/CModbusTcpLink.h"
#include "core/line/CRfc2217Link.h"
#include "core/line/CTcpLink.h"
#include <QRegularExpression>

CPortLink::CPortLink(const QString &dataDir) : m_strDataDir(dataDir), m_Serial(dataDir)
{
    // The serial link is active from the start, so IsOpen, Close and the other forwarders have a
    // link before any Open.
    Use(&m_Serial);
}

CPortLink::~CPortLink()
{
    // Both callbacks capture this; they are cleared before the members go, so no link can call
    // back into a half-destroyed object.
    m_Serial.onBytesArrived = nullptr;
    if (m_pNet)
        m_pNet->onBytesArrived = nullptr;
}

void CPortLink::Use(ISerialLink *link)
{
    // The old link is closed and silenced only when another link takes over; Use with the active
    // link just re-wires its callback.
    if (m_pActive && m_pActive != link) {
        m_pActive->Close();
        m_pActive->onBytesArrived = nullptr;
    }
    m_pActive = link;
    // The owner's onBytesArrived is read at each call, so it may be set or changed after Use.
    link->onBytesArrived = [this] {
        if (onBytesArrived)
            onBytesArrived();
    };
}

void CPortLink::SetSettings(const QString &settings)
{
    m_strSettings = settings;
    // Kept as well as passed on, because the link that opens next may not be the one active now.
    m_pActive->SetSettings(settings);
}

QString CPortLink::SettingsUnavailable(const QString &settings) const
{
    return m_Serial.SettingsUnavailable(settings);
}

bool CPortLink::Open(int comPort, QString *error)
{
    // The port map decides: an address kept under COM n means a network port, otherwise the serial
    // device of COM n.
    const QString address = CComPortMap(m_strDataDir).NetworkAddress(comPort);
    if (!address.isEmpty()) {
        CNetAddress a;
        CNetAddress::Parse(address, &a);
        return OpenAddress(a, error);
    }
    // An invalid address marks the port as serial, so DevicePath answers with the device and
    // Address is invalid.
    m_Address = CNetAddress();
    Use(&m_Serial);
    // Applied again because SetSettings may have gone to the network link while it was active.
    m_Serial.SetSettings(m_strSettings);
    return m_Serial.Open(comPort, error);
}

bool CPortLink::OpenNamed(const QString &name, QString *error)
{
    // Matches "COM3" or "com12", with one to three digits; "COM1234" falls through to a device
    // path.
    static const QRegularExpression com(QStringLiteral("^COM(\\d{1,3})$"), QRegularExpression::CaseInsensitiveOption);
    const QString t = name.trimmed();
    if (CNetAddress::LooksLikeNetwork(t)) {
        CNetAddress a;
        const QString bad = CNetAddress::Parse(t, &a);
        if (!bad.isEmpty()) {
            if (error)
                *error = bad;
            return false;
        }
        return OpenAddress(a, error);
    }
    const auto m = com.match(t);
    // "COM3" goes through the port map exactly as Open(3) would.
    if (m.hasMatch())
        return Open(m.captured(1).toInt(), error);
    m_Address = CNetAddress();
    Use(&m_Serial);
    m_Serial.SetSettings(m_strSettings);
    return m_Serial.OpenDevice(t, error);
}

bool CPortLink::OpenAddress(const CNetAddress &address, QString *error)
{
    // A link of the address's kind, made afresh when the kind changes.
    const bool same = m_pNet && m_Address.IsValid() && m_Address.Protocol() == address.Protocol();
    // The same protocol keeps the existing link; a new protocol replaces it.
    if (!same) {
        // The serial link becomes active first, so the link about to be destroyed is closed and no
        // longer wired to this object.
        if (m_pActive == m_pNet.get())
            Use(&m_Serial);
        switch (address.Protocol()) {
        case NET_RFC2217: m_pNet = std::make_unique<CRfc2217Link>(); break;
        case NET_MODBUS_TCP: m_pNet = std::make_unique<CModbusTcpLink>(); break;
        default: m_pNet = std::make_unique<CTcpLink>(); break;
        }
    }
    m_Address = address;
    Use(m_pNet.get());
    m_pNet->SetAddress(address);
    m_pNet->SetConnectTimeoutMs(m_nConnectTimeoutMs);
    m_pNet->SetBlockingConnect(m_bBlocking);
    m_pNet->SetSettings(m_strSettings);
    // The port number is unused here; the address set above says where to connect.
    return m_pNet->Open(0, error);
}

void CPortLink::Close()
{
    m_pActive->Close();
}
