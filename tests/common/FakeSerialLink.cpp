#include "FakeSerialLink.h"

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
