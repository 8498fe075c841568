#include "core/record/CTrendRecorder.h"
#include "core/record/CTrendChannels.h"
#include <QDateTime>

CTrendRecorder::CTrendRecorder()
{
    m_Timer.setInterval(WRITE_INTERVAL_MS);
    QObject::connect(&m_Timer, &QTimer::timeout, [this] { WritePending(); });
}

CTrendRecorder::~CTrendRecorder()
{
    Stop();
}

QString CTrendRecorder::Start(const QString &path)
{
    Stop();
    m_strError.clear();
    m_nRows = 0;
    m_Pending.clear();
    m_Pending.reserve(64);  // no allocation in the tick
    m_File.setFileName(path);
    // Unbuffered: each row is handed to the system as it is written.
    if (!m_File.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return QStringLiteral("The file %1 cannot be written: %2.").arg(path, m_File.errorString());
    m_strPath = path;
    if (!Write(HeaderRow())) {
        const QString error = m_strError;
        m_strError.clear();
        return error;
    }
    m_Timer.start();
    return QString();
}

void CTrendRecorder::Stop()
{
    WritePending();
    m_Timer.stop();
    if (m_File.isOpen())
        m_File.close();
}

void CTrendRecorder::Append(const TREND_SAMPLE &sample)
{
    if (!m_File.isOpen())
        return;
    if (m_nRows == 0)
        m_nFirstMs = sample.nTimeMs;
    m_Pending.push_back(sample);
    ++m_nRows;
}

void CTrendRecorder::WritePending()
{
    if (m_Pending.empty() || !m_File.isOpen())
        return;
    QByteArray rows;
    for (const TREND_SAMPLE &sample : m_Pending)
        rows += Row(sample, m_nFirstMs);
    m_Pending.clear();
    Write(rows);
}

bool CTrendRecorder::Write(const QByteArray &bytes)
{
    if (m_File.write(bytes) == bytes.size())
        return true;
    m_strError = QStringLiteral("The file %1 could not be written: %2.").arg(m_strPath, m_File.errorString());
    m_Timer.stop();
    m_Pending.clear();
    m_File.close();
    return false;
}

QByteArray CTrendRecorder::HeaderRow()
{
    QByteArray row = "Time,Elapsed (s)";
    for (int ch = 0; ch < TREND_CHANNELS; ++ch)
        row += ',' + CTrendChannels::Heading(ch).toUtf8();
    row += ",Run state,Alarm code\r\n";
    return row;
}

QByteArray CTrendRecorder::Row(const TREND_SAMPLE &sample, qint64 firstMs)
{
    const qint64 elapsed = qMax<qint64>(0, sample.nTimeMs - firstMs);
    QByteArray row = TimeText(sample.nTimeMs).toLatin1();
    row += ',' + QByteArray::number(elapsed / 1000) + '.'
        + QByteArray::number(elapsed % 1000).rightJustified(3, '0');
    for (int ch = 0; ch < TREND_CHANNELS; ++ch)
        row += ',' + CTrendChannels::Text(ch, sample.nRaw[ch]).toLatin1();
    row += ',' + QByteArray::number(sample.nState) + ',' + QByteArray::number(sample.nAlarm) + "\r\n";
    return row;
}

QString CTrendRecorder::TimeText(qint64 msSinceEpoch)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
    const int offset = t.offsetFromUtc() / 60;
    const int magnitude = offset < 0 ? -offset : offset;
    return t.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+')
        + QStringLiteral("%1:%2").arg(magnitude / 60, 2, 10, QLatin1Char('0')).arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}
