#include "FakeSerialLink.h"
#include <QThread>

bool FakeSerialLink::Open(int comPort, QString *error)
{
    ++m_nOpenCalls;
    if (m_bFailOpen) {
        if (error)
            *error = QStringLiteral("no such port");
        return false;
    }
    m_nOpenedPort = comPort;
    m_bOpen = true;
    return true;
}

QByteArray FakeSerialLink::ReadAll()
{
    QByteArray out;
    out.swap(m_Pending);
    return out;
}

void FakeSerialLink::Deliver(const QByteArray &bytes)
{
    m_Pending += bytes;
    if (onBytesArrived)
        onBytesArrived();
}

void FakeSerialLink::Write(const QByteArray &frame)
{
    m_Written.append(frame);
    if (m_Responder)
        m_Later += m_Responder(frame);
}

bool FakeSerialLink::WaitForBytes(int msecs)
{
    if (m_Pending.isEmpty() && !m_Later.isEmpty())
        m_Pending += m_Later.takeFirst();
    if (!m_Pending.isEmpty())
        return true;
    QThread::msleep(ulong(qMax(msecs, 0)));
    return false;
}
