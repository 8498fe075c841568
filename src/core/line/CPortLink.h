#pragma once
#include "core/line/CNetAddress.h"
#include "core/line/CSerialLink.h"
#include "core/line/CommTypes.h"
#include <memory>

class CTcpLink;

// The port of the tool, whatever it is: COM n opens what the port map keeps under that
// number (a serial device, or a network port: socket://, rfc2217://, modbus-tcp://), and
// a port named directly (the command line) opens a device path or a network address. The
// masters see one link; the serial or network link behind it does the work.
class CPortLink : public ISerialLink
{
public:
    explicit CPortLink(const QString &dataDir);
    ~CPortLink() override;

    // For network ports: the connect time-out, and whether Open waits for the connection.
    void SetConnectTimeoutMs(int ms) { m_nConnectTimeoutMs = ms; }
    void SetBlockingConnect(bool blocking) { m_bBlocking = blocking; }

    void SetSettings(const QString &settings) override;
    QString SettingsUnavailable(const QString &settings) const override;
    bool Open(int comPort, QString *error) override;
    // "COM3", a device path or a network address.
    bool OpenNamed(const QString &name, QString *error);
    bool OpenAddress(const CNetAddress &address, QString *error);
    void Close() override;
    bool IsOpen() const override { return m_pActive->IsOpen(); }
    void Write(const QByteArray &frame) override { m_pActive->Write(frame); }
    QByteArray ReadAll() override { return m_pActive->ReadAll(); }
    QString OpenFailureAdvice() const override { return m_pActive->OpenFailureAdvice(); }
    bool WaitForBytes(int msecs) override { return m_pActive->WaitForBytes(msecs); }
    bool IsNetwork() const override { return m_pActive->IsNetwork(); }
    bool IsConnecting() const override { return m_pActive->IsConnecting(); }
    bool TellsRepliesApart() const override { return m_pActive->TellsRepliesApart(); }
    QString Failure() const override { return m_pActive->Failure(); }
    bool CanMoveToThread() const override { return m_pActive->CanMoveToThread(); }
    void MoveToThread(QThread *thread) override { m_pActive->MoveToThread(thread); }
    QByteArray WireFor(const QByteArray &frame) const override { return m_pActive->WireFor(frame); }
    QByteArray TakeWireReceived() override { return m_pActive->TakeWireReceived(); }
    QList<LINK_DROP> TakeDropped() override { return m_pActive->TakeDropped(); }

    // Why the last serial open failed (busy, no permission); nothing for a network port.
    const PortOpenProblem &OpenProblem() const { return m_Serial.OpenProblem(); }
    // The serial device in use, or the network address; the key of the line's quiet record.
    QString DevicePath() const { return m_Address.IsValid() ? QString() : m_Serial.DevicePath(); }

    // The network address of the last port opened; invalid for a serial one.
    const CNetAddress &Address() const { return m_Address; }

private:
    void Use(ISerialLink *link);

    QString m_strDataDir;
    QString m_strSettings;
    int m_nConnectTimeoutMs = 2000;
    bool m_bBlocking = false;
    CNetAddress m_Address;
    CSerialLink m_Serial;
    std::unique_ptr<CTcpLink> m_pNet;
    ISerialLink *m_pActive = nullptr;
};
