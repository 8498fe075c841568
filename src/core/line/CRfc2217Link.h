#pragma once
#include "core/line/CTcpLink.h"
#include <bitset>

// RTU frames to a serial device server whose line settings the tool sets
// (rfc2217://HOST:PORT): a telnet connection (RFC 854) in binary mode both ways (RFC 856),
// on which the settings text's baud rate, data bits, parity and stop bits go to the server
// with the COM-PORT-OPTION of RFC 2217 before the line is used. The link is open once the
// server has confirmed all four; a server that refuses the option, or does not answer
// within the connect time-out, fails the connection. A data byte 255 travels doubled
// (RFC 854, IAC IAC); the server's telnet commands and notifications are taken out of
// what arrives.
class CRfc2217Link : public CTcpLink
{
public:
    // The line settings the server confirmed, "19200,E,8,1"; empty before.
    QString ConfirmedSettings() const { return m_strConfirmed; }

protected:
    QByteArray Encode(const QByteArray &frame) override;
    QByteArray Decode(const QByteArray &wire) override;
    void Greet() override;
    void ResetStream() override;

private:
    enum Parse { P_DATA, P_IAC, P_OPTION, P_SB, P_SB_IAC };

    void Command(quint8 verb, quint8 option);
    void OnOption(quint8 verb, quint8 option);
    void OnSubnegotiation(const QByteArray &sb);
    void SendSettings();

    Parse m_nParse = P_DATA;
    quint8 m_byVerb = 0;
    QByteArray m_Sb;
    std::bitset<256> m_SaidWill, m_SaidDo;
    bool m_bSettingsSent = false;
    int m_nConfirmed = 0;  // bits: baud, data size, parity, stop size
    qint64 m_nBaudAsked = 0;
    QString m_strConfirmed;
    QString m_Parts[4];
};
