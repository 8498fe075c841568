/*
 * Writes the traffic list as UTF-8 text: a line with the save time, a line of counters, the column
 * heading, then one tab-separated line a frame. Each frame's line is built from CFrameMeaning's
 * column helpers in the heading's order. QSaveFile writes to a temporary file and puts it in place
 * of path only on commit, so a failed save leaves any earlier file as it was.
 */
#include "core/record/CTrafficFile.h"
#include "core/record/CFrameMeaning.h"
#include <QDateTime>
#include <QSaveFile>
#include <QStringList>

QString CTrafficFile::CountersText(const TRAFFIC_COUNTERS &c)
{
    // The last call fills both %8 and %9 with the two latency texts, the lowest markers left after
    // seven single replacements.
    return QStringLiteral("Requests %1, replies %2, time-outs %3, CRC errors %4, other rejected %5, exceptions %6, "
                          "scan silences %7, reply latency mean %8, max %9")
        .arg(c.nRequests)
        .arg(c.nReplies)
        .arg(c.nTimeouts)
        .arg(c.nCrcErrors)
        .arg(c.nRejected)
        .arg(c.nExceptions)
        .arg(c.nSilences)
        .arg(CFrameMeaning::MillisecondsText(c.MeanLatencyMs()), CFrameMeaning::MillisecondsText(c.MaxLatencyMs()));
}

QString CTrafficFile::HeadingLine()
{
    return QStringLiteral("Time of day\tTime (ms)\tPort\tDirection\tFrame\tMeaning\tResult");
}

QString CTrafficFile::Line(const CFrameMeaning &meaning, const TRAFFIC_FRAME &f, const TRAFFIC_ORIGIN &origin)
{
    // The seven columns follow HeadingLine's order; changing one means changing both.
    return QStringList{CFrameMeaning::ClockText(f, origin), CFrameMeaning::TimeText(f, origin),
                       CFrameMeaning::PortText(f),          CFrameMeaning::DirectionText(f),
                       CFrameMeaning::BytesText(f),         meaning.Meaning(f),
                       CFrameMeaning::ResultText(f)}
        .join(u'\t');
}

QString CTrafficFile::Save(const QString &path, const QVector<TRAFFIC_FRAME> &frames, const TRAFFIC_COUNTERS &counters,
                           const CFrameMeaning &meaning, const TRAFFIC_ORIGIN &origin)
{
    QSaveFile file(path);
    // On failure to open nothing is written and the error text is returned.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return file.errorString();
    QString text = QStringLiteral("Velquist traffic monitor, saved %1\n")
                       .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    text += CountersText(counters) + u'\n';
    text += HeadingLine() + u'\n';
    file.write(text.toUtf8());
    for (const TRAFFIC_FRAME &f : frames)
        file.write((Line(meaning, f, origin) + u'\n').toUtf8());
    // commit reports write errors too; an empty result means the whole file is in place.
    if (!file.commit())
        return file.errorString();
    return QString();
}
