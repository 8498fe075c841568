/*
 * Runs a TCP connection to a device server through four states: closed, connecting, greeting (the
 * server is spoken to before the line is handed over) and open. Without blocking, socket signals
 * and a single-shot timer drive the states; with blocking, Open drives them itself with waitFor
 * calls inside one deadline. Bytes that arrive go through Decode into m_Received, which ReadAll
 * and WaitForBytes hand out. Every failure passes through OnError or OnTimeout to Fail, which
 * aborts the socket and keeps a message naming the address and the reason.
 */
#include "core/line/CTcpLink.h"
#include "core/line/CommLog.h"
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>

// The socket is the context of each handler, so the handlers run in the socket's thread and follow
// it when MoveToThread moves it.
CTcpLink::CTcpLink() : m_pSocket(std::make_unique<QTcpSocket>()), m_pConnectTimer(std::make_unique<QTimer>())
{
    QTcpSocket *s = m_pSocket.get();
    m_pConnectTimer->setSingleShot(true);
    QObject::connect(m_pConnectTimer.get(), &QTimer::timeout, s, [this] { OnTimeout(); });
    // In blocking mode Open calls OnConnected itself after waitForConnected, and this guard keeps
    // it from running a second time.
    QObject::connect(s, &QTcpSocket::connected, s, [this] {
        if (!m_bBlocking)
            OnConnected();
    });
    QObject::connect(s, &QTcpSocket::errorOccurred, s, [this](QAbstractSocket::SocketError e) {
        // A wait for bytes that ran out (a master waiting out the line on a lent link) is
        // no failure of the connection; the connect time-out is the link's own timer.
        if (!m_bBlocking && e != QAbstractSocket::SocketTimeoutError)
            OnError(e);
    });
    QObject::connect(s, &QTcpSocket::readyRead, s, [this] {
        if (m_bBlocking)
            return;  // WaitForBytes takes them
        TakeArrived();
        // The callback fires only when something was kept or Decode dropped frames; a read that
        // Decode used up entirely raises nothing.
        if ((!m_Received.isEmpty() || HasDropped()) && onBytesArrived)
            onBytesArrived();
    });
}

// Disconnecting first keeps the signals that abort raises from reaching handlers of an object
// being destroyed.
CTcpLink::~CTcpLink()
{
    m_pSocket->disconnect();
    m_pSocket->abort();
}

// For example, ConnectionRefusedError gives "the connection was refused", and NetworkError keeps
// the socket's own text in parentheses. Every other error gives the fallback unchanged.
QString CTcpLink::ErrorText(QAbstractSocket::SocketError error, const QString &fallback)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("the connection was refused");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("the host is not known");
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("the remote host closed the connection");
    case QAbstractSocket::NetworkError: return QStringLiteral("the network failed (%1)").arg(fallback);
    default: return fallback;
    }
}

bool CTcpLink::Open(int comPort, QString *error)
{
    Q_UNUSED(comPort);
    // Closing first makes a repeated Open start from the closed state, with the old failure text
    // cleared.
    Close();
    if (!m_Address.IsValid()) {
        m_strFailure = QStringLiteral("has no network address");
        if (error)
            *error = m_strFailure;
        return false;
    }
    ResetStream();
    m_nState = ST_CONNECTING;
    qCDebug(lcComm) << "connecting to" << m_Address.Text();
    m_pSocket->connectToHost(m_Address.Host(), m_Address.Port());
    if (!m_bBlocking) {
        // The return is true while the link is still only connecting; callers learn the outcome
        // later from IsOpen, IsConnecting or Failure.
        m_pConnectTimer->start(m_nConnectTimeoutMs);
        return true;
    }
    // Host lookup, connection and greeting, all within the time-out.
    const QDeadlineTimer deadline(m_nConnectTimeoutMs);
    if (!m_pSocket->waitForConnected(int(deadline.remainingTime()))) {
        // A wait that ran out, or a socket still looking up or connecting, counts as a time-out;
        // any other outcome is the socket's own error.
        if (m_pSocket->error() == QAbstractSocket::SocketTimeoutError || m_pSocket->state() != QAbstractSocket::UnconnectedState)
            OnTimeout();
        else
            OnError(m_pSocket->error());
    } else {
        OnConnected();
        // Greeted moves the state to open and Fail moves it to closed, and either one ends the
        // loop.
        while (m_nState == ST_GREETING) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0) {
                OnTimeout();
                break;
            }
            // Bytes that Greet wrote are pushed out before the wait for the server's answer
            // begins.
            if (m_pSocket->bytesToWrite() > 0)
                m_pSocket->waitForBytesWritten(int(left));
            // The wait is at least 1 ms; on the next turn the check of left ends the loop with a
            // time-out.
            if (m_pSocket->waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
                TakeArrived();
            else if (m_pSocket->state() != QAbstractSocket::ConnectedState)
                OnError(m_pSocket->error());
        }
    }
    if (m_nState == ST_OPEN)
        return true;
    if (error)
        *error = m_strFailure;
    return false;
}

// The default Greet calls Greeted at once, so a plain link becomes open within this call.
void CTcpLink::OnConnected()
{
    m_pSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_nState = ST_GREETING;
    Greet();
}

// A Greeted call that comes after a failure or a Close does nothing.
void CTcpLink::Greeted()
{
    if (m_nState != ST_GREETING)
        return;
    m_pConnectTimer->stop();
    m_nState = ST_OPEN;
    ++m_nConnections;
    m_strFailure.clear();
    qCDebug(lcComm) << "connected to" << m_Address.Text();
}

// Errors that come after the link has closed change nothing, so the first failure's text is the
// one kept.
void CTcpLink::OnError(QAbstractSocket::SocketError error)
{
    if (m_nState == ST_CLOSED)
        return;
    const QString reason = ErrorText(error, m_pSocket->errorString());
    if (m_nState == ST_OPEN)
        Lost(reason);
    else
        Fail(reason);
}

void CTcpLink::OnTimeout()
{
    if (m_nState == ST_CONNECTING)
        Fail(QStringLiteral("no answer within %1 ms").arg(m_nConnectTimeoutMs));
    else if (m_nState == ST_GREETING)
        Fail(QStringLiteral("the device server did not answer within %1 ms").arg(m_nConnectTimeoutMs));
}

// wasOpen is read before the state changes and picks the wording, for example "could not connect
// to X: reason" or "lost the connection to X: reason".
void CTcpLink::Fail(const QString &reason)
{
    const bool wasOpen = m_nState == ST_OPEN;
    m_pConnectTimer->stop();
    m_nState = ST_CLOSED;
    m_pSocket->abort();
    m_Received.clear();
    m_strFailure = wasOpen ? QStringLiteral("lost the connection to %1: %2").arg(m_Address.Where(), reason)
                           : QStringLiteral("could not connect to %1: %2").arg(m_Address.Where(), reason);
    qCDebug(lcComm) << m_Address.Text() << m_strFailure;
}

void CTcpLink::Lost(const QString &reason)
{
    Fail(reason);
}

// Unlike Fail, Close empties the failure text, so Failure has text only after a failure that no
// Close or Open has followed.
void CTcpLink::Close()
{
    m_pConnectTimer->stop();
    if (m_nState != ST_CLOSED)
        qCDebug(lcComm) << "closed" << m_Address.Text();
    m_nState = ST_CLOSED;
    m_pSocket->abort();
    m_Received.clear();
    m_strFailure.clear();
}

void CTcpLink::Write(const QByteArray &frame)
{
    if (m_nState != ST_OPEN) {
        qCDebug(lcComm).noquote() << "> (not connected, not sent)" << frame.toHex(' ');
        return;
    }
    qCDebug(lcComm).noquote() << ">" << frame.toHex(' ');
    SendWire(Encode(frame));
}

void CTcpLink::SendWire(const QByteArray &wire)
{
    m_pSocket->write(wire);
    // In blocking mode the bytes are flushed here, so they go out without waiting for an event
    // loop.
    if (m_bBlocking)
        m_pSocket->flush();
}

QByteArray CTcpLink::ReadAll()
{
    TakeArrived();
    QByteArray out;
    out.swap(m_Received);
    return out;
}

// Bytes already held return true at once. Otherwise the call can wait up to msecs for writing and
// then up to msecs again for reading, and a negative msecs counts as 0.
bool CTcpLink::WaitForBytes(int msecs)
{
    TakeArrived();
    if (!m_Received.isEmpty())
        return true;
    if (m_nState != ST_OPEN)
        return false;
    if (m_pSocket->bytesToWrite() > 0)
        m_pSocket->waitForBytesWritten(qMax(msecs, 0));
    if (m_pSocket->waitForReadyRead(qMax(msecs, 0)))
        TakeArrived();
    else if (m_pSocket->state() != QAbstractSocket::ConnectedState)
        OnError(m_pSocket->error());
    return !m_Received.isEmpty();
}

// Bytes decoded while greeting are logged but kept only once the link is open.
void CTcpLink::TakeArrived()
{
    if (m_nState == ST_CLOSED)
        return;
    const QByteArray wire = m_pSocket->readAll();
    if (!wire.isEmpty()) {
        const QByteArray bytes = Decode(wire);
        if (!bytes.isEmpty()) {
            qCDebug(lcComm).noquote() << "<" << bytes.toHex(' ');
            if (m_nState == ST_OPEN)
                m_Received += bytes;
        }
    }
    // Bytes that came before the peer closed are taken first.
    if (m_nState != ST_CLOSED && m_pSocket->state() == QAbstractSocket::UnconnectedState)
        OnError(m_pSocket->error() == QAbstractSocket::UnknownSocketError ? QAbstractSocket::RemoteHostClosedError
                                                                          : m_pSocket->error());
}

// The socket and its timer go along; their handlers run where they are.
void CTcpLink::MoveToThread(QThread *thread)
{
    m_pSocket->moveToThread(thread);
    m_pConnectTimer->moveToThread(thread);
}
