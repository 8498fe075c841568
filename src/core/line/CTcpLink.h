#pragma once
#include "core/line/CNetAddress.h"
#include "core/line/CommTypes.h"
#include <QAbstractSocket>
#include <QByteArray>
#include <QString>
#include <memory>

class QTcpSocket;
class QTimer;

// RTU frames over a TCP stream to a serial device server (socket://HOST:PORT): what is
// written goes out unchanged, what comes is handed over as it comes. The base of the other
// network links, which change the bytes on the wire (Encode, Decode) or talk to the
// server before the line is theirs (Greet).
//
// Open connects in the background and returns at once; the link reads as connecting
// until the connection is made (open) or fails (closed, Failure says why, naming host and
// reason). A master on a thread of its own connects blocking instead (SetBlockingConnect),
// within the connect time-out either way. A connection the peer closes or loses closes the
// link, once, with its Failure. Every socket sends at once (TCP_NODELAY: a request is
// never held back to be joined with the next), and nothing is ever sent again by the link
// on its own; the link listens on no port.
class CTcpLink : public ISerialLink
{
public:
    CTcpLink();
    ~CTcpLink() override;

    // The address Open connects to, and the name the port goes by in messages ("COM7").
    void SetAddress(const CNetAddress &address) { m_Address = address; }
    const CNetAddress &Address() const { return m_Address; }
    void SetConnectTimeoutMs(int ms) { m_nConnectTimeoutMs = qMax(ms, 1); }
    int ConnectTimeoutMs() const { return m_nConnectTimeoutMs; }
    // Open waits until connected or failed (for a master on a thread of its own).
    void SetBlockingConnect(bool blocking) { m_bBlocking = blocking; }

    void SetSettings(const QString &settings) override { m_strSettings = settings; }
    // comPort is not looked at: the link opens its address.
    bool Open(int comPort, QString *error) override;
    void Close() override;
    bool IsOpen() const override { return m_nState == ST_OPEN; }
    void Write(const QByteArray &frame) override;
    QByteArray ReadAll() override;
    bool WaitForBytes(int msecs) override;
    bool IsNetwork() const override { return true; }
    bool IsConnecting() const override { return m_nState == ST_CONNECTING || m_nState == ST_GREETING; }
    QString Failure() const override { return m_strFailure; }
    // Only a connection made can be lent: one still connecting stays with its timer.
    bool CanMoveToThread() const override { return m_nState == ST_OPEN; }
    void MoveToThread(QThread *thread) override;

    // Connections made since the link was made.
    int Connections() const { return m_nConnections; }

protected:
    // The wire bytes of a frame to send, and the frame bytes of wire bytes received.
    virtual QByteArray Encode(const QByteArray &frame) { return frame; }
    virtual QByteArray Decode(const QByteArray &wire) { return wire; }
    // The connection is made: a link that must talk to the server first does so and calls
    // Greeted when done; by default the line is ready at once.
    virtual void Greet() { Greeted(); }
    // A new connection starts: what the link keeps of the last one goes.
    virtual void ResetStream() {}
    // Frames or events that Decode dropped wait to be taken: the arrival is told.
    virtual bool HasDropped() const { return false; }

    void Greeted();
    // Sends wire bytes as they are (telnet commands).
    void SendWire(const QByteArray &wire);
    // Ends the connection with a reason: "the device server does not take line settings".
    void Fail(const QString &reason);
    const QString &Settings() const { return m_strSettings; }

private:
    enum State { ST_CLOSED, ST_CONNECTING, ST_GREETING, ST_OPEN };

    void OnConnected();
    void OnError(QAbstractSocket::SocketError error);
    void OnTimeout();
    void TakeArrived();
    void Lost(const QString &reason);
    static QString ErrorText(QAbstractSocket::SocketError error, const QString &fallback);

    CNetAddress m_Address;
    QString m_strSettings;
    int m_nConnectTimeoutMs = 2000;
    bool m_bBlocking = false;
    State m_nState = ST_CLOSED;
    QString m_strFailure;
    int m_nConnections = 0;
    QByteArray m_Received;
    std::unique_ptr<QTcpSocket> m_pSocket;
    std::unique_ptr<QTimer> m_pConnectTimer;
};
