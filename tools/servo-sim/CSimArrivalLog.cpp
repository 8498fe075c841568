/*
 * Appends one line per received request to the file that Open creates: the arrival time in
 * microseconds since the steady clock's epoch, then the slave, function and first register. Record
 * writes nothing before a successful Open, and the destructor closes the file.
 */
#include "CSimArrivalLog.h"
#include <QFile>
#include <cerrno>
#include <cstring>

CSimArrivalLog::~CSimArrivalLog()
{
    if (m_pFile)
        std::fclose(m_pFile);
}

QString CSimArrivalLog::Open(const QString &path)
{
    m_pFile = std::fopen(QFile::encodeName(path).constData(), "we");
    if (!m_pFile)
        return QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    // Line by line, so that a reader sees each request while the drive runs.
    std::setvbuf(m_pFile, nullptr, _IOLBF, 0);
    return QString();
}

void CSimArrivalLog::Record(Clock::time_point arrived, const unsigned char *req, int len)
{
    // Frames shorter than 4 bytes are skipped, because bytes 2 and 3 are read below.
    if (!m_pFile || len < 4)
        return;
    const long long us =
        std::chrono::duration_cast<std::chrono::microseconds>(arrived.time_since_epoch()).count();
    // The register is big-endian, so the bytes 0x01 0x2C are logged as 300.
    std::fprintf(m_pFile, "%lld %d %d %d\n", us, req[0], req[1], req[2] << 8 | req[3]);
}
