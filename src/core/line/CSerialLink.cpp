/*
 * The serial side of the port: a QSerialPort set up from a "baud,parity,data,stop" text. Received
 * bytes collect in m_Received through TakeArrived, called from readyRead when an event loop runs
 * and from ReadAll and WaitForBytes in blocking use; ReadAll hands the bytes over and empties the
 * buffer. m_nOpening counts opens and closes, so a close queued after a device error acts only on
 * the opening it was meant for. A failed open is diagnosed by CPortAccess, and the problem and its
 * advice are kept for the caller.
 */
#include "core/line/CSerialLink.h"
#include "core/line/CComPortMap.h"
#include "core/line/CPortAccess.h"
#include "core/line/CommLog.h"
#include <QMetaObject>
#include <QSerialPort>
#include <QStringList>

CSerialLink::CSerialLink(const QString &programDir)
    : m_strProgramDir(programDir), m_pPort(std::make_unique<QSerialPort>())
{
    QSerialPort *port = m_pPort.get();
    // The bytes are taken in at once, so onBytesArrived is called only when something actually
    // arrived.
    QObject::connect(port, &QSerialPort::readyRead, port, [this] {
        TakeArrived();
        if (!m_Received.isEmpty() && onBytesArrived)
            onBytesArrived();
    });
    QObject::connect(port, &QSerialPort::errorOccurred, port, [this, port](QSerialPort::SerialPortError err) {
        // Only errors meaning the device failed lead to a close; any other error leaves the port
        // as it is.
        if (err != QSerialPort::ResourceError && err != QSerialPort::ReadError
            && err != QSerialPort::WriteError)
            return;
        qCDebug(lcComm) << "port failed:" << err << port->errorString();
        // A device that went away keeps signalling; closing ends that, and a later Open
        // starts afresh. Closed from the event loop, not inside the port's own handler,
        // and only if it is still the same opening.
        const int opening = m_nOpening;
        QMetaObject::invokeMethod(
            port,
            [this, port, opening] {
                // If the port was closed or reopened since, the counter differs and this queued
                // close is dropped, so the newer opening survives.
                if (opening == m_nOpening && port->isOpen()) {
                    port->close();
                    m_Received.clear();
                }
            },
            Qt::QueuedConnection);
    });
}

CSerialLink::~CSerialLink()
{
    if (m_pPort->isOpen())
        m_pPort->close();
}

QString CSerialLink::ParseSettings(const QString &text, SerialLineSettings *out)
{
    // An empty or blank text is accepted, and s stays default-constructed.
    SerialLineSettings s;
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) {
        // For example, "19200,E,8,1" gives 19200, 'E', 8 and 10 tenths; " 9600, n ,8,2" passes
        // too, since parts are trimmed and parity is upper-cased.
        const QStringList parts = trimmed.split(QLatin1Char(','));
        if (parts.size() != 4)
            return QStringLiteral("Serial settings \"%1\" are not baud,parity,data,stop").arg(text);
        bool ok = false;
        s.nBaud = parts[0].trimmed().toInt(&ok);
        if (!ok || s.nBaud <= 0)
            return QStringLiteral("Serial settings \"%1\": bad baud rate").arg(text);
        const QString parity = parts[1].trimmed().toUpper();
        if (parity.size() != 1 || !QStringLiteral("NEOMS").contains(parity))
            return QStringLiteral("Serial settings \"%1\": bad parity").arg(text);
        s.cParity = parity.at(0).toLatin1();
        s.nDataBits = parts[2].trimmed().toInt(&ok);
        if (!ok || s.nDataBits < 5 || s.nDataBits > 8)
            return QStringLiteral("Serial settings \"%1\": bad data bits").arg(text);
        // Kept in tenths, so 1.5 stop bits become the whole number 15.
        const QString stop = parts[3].trimmed();
        if (stop == QLatin1String("1"))
            s.nStopTenths = 10;
        else if (stop == QLatin1String("1.5"))
            s.nStopTenths = 15;
        else if (stop == QLatin1String("2"))
            s.nStopTenths = 20;
        else
            return QStringLiteral("Serial settings \"%1\": bad stop bits").arg(text);
    }
    // out is written only on success; a null out just validates the text.
    if (out)
        *out = s;
    return QString();
}

QString CSerialLink::SettingsUnavailable(const QString &settings) const
{
#ifndef Q_OS_WIN
    // The serial driver of a POSIX system knows one or two stop bits only (termios
    // CSTOPB); opening with one instead would talk to the drive on other terms.
    SerialLineSettings s;
    // An unparsable text yields nothing here; Open reports it through ParseSettings first.
    if (ParseSettings(settings, &s).isEmpty() && s.nStopTenths == 15)
        return QStringLiteral("The line setting of 1.5 stop bits is not available on this system.\r\n"
                              "Please choose 1 or 2 stop bits in Config.");
#else
    Q_UNUSED(settings);
#endif
    return QString();
}

bool CSerialLink::Open(int comPort, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Reopening closes first, which also raises m_nOpening.
    if (m_pPort->isOpen())
        Close();
    m_strOpenAdvice.clear();
    // Cleared so advice from an earlier failure is not shown after a success or a different
    // failure.
    m_OpenProblem = PortOpenProblem();

    // Checked before the port map lookup, so bad settings are reported even when COM n is missing.
    const QString bad = ParseSettings(m_strSettings, nullptr);
    if (!bad.isEmpty())
        return fail(bad);
    const QString unavailable = SettingsUnavailable(m_strSettings);
    if (!unavailable.isEmpty())
        return fail(unavailable);
    // The name in messages becomes, for example, "COM3 (/dev/ttyUSB0)".
    const QString device = CComPortMap(m_strProgramDir).DevicePath(comPort);
    if (device.isEmpty())
        return fail(QStringLiteral("COM%1 does not exist").arg(comPort));
    return OpenAs(comPort, device, QStringLiteral("COM%1 (%2)").arg(comPort).arg(device), error);
}

bool CSerialLink::OpenDevice(const QString &device, QString *error)
{
    if (m_pPort->isOpen())
        Close();
    m_strOpenAdvice.clear();
    m_OpenProblem = PortOpenProblem();
    // COM 0 makes AdviceText name the device by its path.
    return OpenAs(0, device, device, error);
}

bool CSerialLink::OpenAs(int comPort, const QString &device, const QString &name, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    SerialLineSettings s;
    const QString bad = ParseSettings(m_strSettings, &s);
    if (!bad.isEmpty())
        return fail(bad);

    QSerialPort &port = *m_pPort;
    port.setPortName(device);
    port.setBaudRate(s.nBaud);
    port.setDataBits(QSerialPort::DataBits(s.nDataBits));
    switch (s.cParity) {
    case 'E': port.setParity(QSerialPort::EvenParity); break;
    case 'O': port.setParity(QSerialPort::OddParity); break;
    case 'M': port.setParity(QSerialPort::MarkParity); break;
    case 'S': port.setParity(QSerialPort::SpaceParity); break;
    default: port.setParity(QSerialPort::NoParity); break;
    }
    port.setStopBits(s.nStopTenths == 20   ? QSerialPort::TwoStop
                     : s.nStopTenths == 15 ? QSerialPort::OneAndHalfStop
                                           : QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    // Starts a new opening, so closes queued for earlier ones no longer match.
    ++m_nOpening;
    if (!port.open(QIODevice::ReadWrite)) {
        // Diagnosed only after the failure, from the port's own error.
        m_OpenProblem = CPortAccess::Diagnose(device, port.error());
        m_strOpenAdvice = CPortAccess::AdviceText(comPort, m_OpenProblem);
        return fail(QStringLiteral("%1: %2").arg(name, port.errorString()));
    }
    // Clears any error left from before, so the ResourceError check in WaitForBytes concerns this
    // opening only.
    port.clearError();
    m_strDevice = device;
    // Bytes from an earlier opening are dropped.
    m_Received.clear();
    qCDebug(lcComm) << "opened" << name << m_strSettings;
    return true;
}

void CSerialLink::Close()
{
    // Raised even when the port is already closed, which cancels a pending queued close.
    ++m_nOpening;
    if (m_pPort->isOpen()) {
        m_pPort->close();
        qCDebug(lcComm) << "closed" << m_strDevice;
    }
    m_Received.clear();
}

bool CSerialLink::IsOpen() const
{
    return m_pPort->isOpen();
}

void CSerialLink::Write(const QByteArray &frame)
{
    // A frame written to a closed port is logged and dropped; the caller gets no error.
    if (!m_pPort->isOpen()) {
        qCDebug(lcComm).noquote() << "> (port closed, not sent)" << frame.toHex(' ');
        return;
    }
    qCDebug(lcComm).noquote() << ">" << frame.toHex(' ');
    // Only queued here; WaitForBytes flushes it.
    m_pPort->write(frame);
}

QByteArray CSerialLink::ReadAll()
{
    // Reads the port as well, so ReadAll works without an event loop.
    TakeArrived();
    QByteArray out;
    // The swap hands over the bytes and leaves m_Received empty.
    out.swap(m_Received);
    return out;
}

bool CSerialLink::WaitForBytes(int msecs)
{
    TakeArrived();
    // Bytes already buffered answer at once, without waiting.
    if (!m_Received.isEmpty())
        return true;
    if (!m_pPort->isOpen())
        return false;
    // What Write queued goes out now, then the wait is for the answer alone; readyRead
    // takes the bytes in.
    if (m_pPort->bytesToWrite() > 0)
        m_pPort->flush();
    // A negative time becomes 0, a mere poll.
    m_pPort->waitForReadyRead(qMax(msecs, 0));
    TakeArrived();
    // Closes only when nothing arrived and the port reports a resource error.
    if (m_Received.isEmpty() && m_pPort->error() == QSerialPort::ResourceError) {
        // The device went away; no event loop runs here to close it later.
        qCDebug(lcComm) << "port failed:" << m_pPort->errorString();
        Close();
    }
    return !m_Received.isEmpty();
}

// The port and its notifiers go along; what they had posted for themselves follows them.
void CSerialLink::MoveToThread(QThread *thread)
{
    // Both lambdas are connected with the port as context, so they run on the new thread as well.
    m_pPort->moveToThread(thread);
}

void CSerialLink::TakeArrived()
{
    // A closed port reads nothing and leaves the buffer as it is.
    if (!m_pPort->isOpen())
        return;
    const QByteArray bytes = m_pPort->readAll();
    if (bytes.isEmpty())
        return;
    qCDebug(lcComm).noquote() << "<" << bytes.toHex(' ');
    // Appended, so bytes accumulate until ReadAll takes them.
    m_Received += bytes;
}
