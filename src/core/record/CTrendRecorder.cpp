/*
 * Streams trend samples to a CSV file. Start truncates the file and writes the header, and Append
 * only queues a sample. The timer calls WritePending every WRITE_INTERVAL_MS to format the queued
 * rows and write them in one call. A short write goes through Write, which records the error,
 * stops the timer, drops the queue and closes the file, so IsRecording turns false; Stop flushes
 * before closing.
 */
#include "core/record/CTrendRecorder.h"
#include "core/record/CTrendChannels.h"
#include "core/record/CTrendMarks.h"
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
    // Flushes and closes any earlier recording before the counters and queue are reset for the new
    // file.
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
        // Write has already closed the file. The error is returned here and not left in Error,
        // which reports only recordings that stopped by themselves.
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
    // The first row's time is the zero of the Elapsed column.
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
        rows += Row(sample, m_nFirstMs, m_pMarks);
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
    QByteArray row = "Time (local),Elapsed (s)";
    for (int ch = 0; ch < TREND_CHANNELS; ++ch)
        row += ',' + Field(CTrendChannels::CsvHeading(ch));
    row += ",Run state (code),Run state (text),Alarm code,Alarm (text)\r\n";
    return row;
}

QByteArray CTrendRecorder::Row(const TREND_SAMPLE &sample, qint64 firstMs, const CTrendMarks *marks)
{
    // Elapsed is clamped at 0 and printed as seconds with three decimals: 61005 ms gives 61.005.
    const qint64 elapsed = qMax<qint64>(0, sample.nTimeMs - firstMs);
    QByteArray row = TimeText(sample.nTimeMs).toLatin1();
    row += ',' + QByteArray::number(elapsed / 1000) + '.'
        + QByteArray::number(elapsed % 1000).rightJustified(3, '0');
    for (int ch = 0; ch < TREND_CHANNELS; ++ch) {
        row += ',';
        if (sample.Has(ch))
            row += CTrendChannels::Text(ch, sample.nRaw[ch]).toLatin1();
    }
    // Without a state (or alarm), both of its fields stay empty, so every row keeps the same
    // column count.
    row += ',';
    if (sample.HasState()) {
        row += QByteArray::number(sample.nState) + ',';
        if (marks)
            row += Field(marks->StateText(sample.nState));
    } else {
        row += ',';
    }
    row += ',';
    if (sample.HasAlarm()) {
        row += QByteArray::number(sample.nAlarm) + ',';
        if (marks)
            row += Field(marks->AlarmDescription(sample.nAlarm));
    } else {
        row += ',';
    }
    row += "\r\n";
    return row;
}

QString CTrendRecorder::TimeText(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QByteArray CTrendRecorder::Field(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // Plain text is written unquoted. Otherwise quotes are doubled and the field wrapped in
    // quotes: a"b becomes "a""b".
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') && !bytes.contains('\r'))
        return bytes;
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}
