#pragma once
#include "core/line/CPortAccess.h"
#include "core/line/CommTypes.h"
#include <QByteArray>
#include <QString>
#include <memory>

class QSerialPort;

// Line settings parsed from the settings text "baud,parity,data,stop".
struct SerialLineSettings {
    int nBaud = 115200;
    char cParity = 'N';  // N, E, O, M (mark) or S (space)
    int nDataBits = 8;
    int nStopTenths = 10;  // 10, 15 or 20: one, one and a half or two stop bits
};

// The serial port of the tool: COM n is found through CComPortMap beside the program,
// opened with the last settings text, and every frame each way is logged in hex in the
// velquist.comm category. A port that fails while open (an adapter pulled out) closes
// itself, so that a later Open can succeed once the device is back.
class CSerialLink : public ISerialLink
{
public:
    explicit CSerialLink(const QString &programDir);
    ~CSerialLink() override;

    void SetSettings(const QString &settings) override { m_strSettings = settings; }
    QString SettingsUnavailable(const QString &settings) const override;
    bool Open(int comPort, QString *error) override;
    // Opens a device by its path (/dev/ttyUSB0, a /dev/serial/by-id/ name, COM3 on
    // Windows) with the last settings text, as Open does for a COM number.
    bool OpenDevice(const QString &device, QString *error);
    void Close() override;
    bool IsOpen() const override;
    void Write(const QByteArray &frame) override;
    QByteArray ReadAll() override;
    QString OpenFailureAdvice() const override { return m_strOpenAdvice; }
    // Why the last Open failed, as found out after the failure (busy, no permission).
    const PortOpenProblem &OpenProblem() const { return m_OpenProblem; }
    bool WaitForBytes(int msecs) override;
    bool CanMoveToThread() const override { return true; }
    void MoveToThread(QThread *thread) override;

    // Parses "115200,N,8,1" (stop bits "1", "1.5" or "2"); an empty text keeps the defaults.
    // Returns an empty text on success, otherwise what is wrong.
    static QString ParseSettings(const QString &text, SerialLineSettings *out);

    QString DevicePath() const { return m_strDevice; }

private:
    // comPort: 0 for a device opened by its path.
    bool OpenAs(int comPort, const QString &device, const QString &name, QString *error);
    void TakeArrived();

    QString m_strProgramDir;
    QString m_strSettings;
    QString m_strDevice;
    QString m_strOpenAdvice;  // why the last Open failed, for the user (CPortAccess)
    PortOpenProblem m_OpenProblem;
    QByteArray m_Received;
    int m_nOpening = 0;  // counts openings and closings, so a late failure closes nothing new
    std::unique_ptr<QSerialPort> m_pPort;
};
