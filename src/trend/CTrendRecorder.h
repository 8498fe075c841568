#pragma once
#include "trend/TrendTypes.h"
#include <QByteArray>
#include <QFile>
#include <QString>

// Writes the trend to a CSV file as it comes: a header row with names and units, then one
// row per poll cycle. The file opens in a spreadsheet as it is: UTF-8, commas between
// fields, a dot before decimals, each row ended by CR LF. Every row goes to the system at
// once, so a crash of the program loses no row that was written.
class CTrendRecorder
{
public:
    CTrendRecorder() = default;
    ~CTrendRecorder();
    CTrendRecorder(const CTrendRecorder &) = delete;
    CTrendRecorder &operator=(const CTrendRecorder &) = delete;

    // Creates (or replaces) the file and writes the header. Empty on success, else why not.
    QString Start(const QString &path);
    void Stop();
    // Writes the sample's row. A write that fails stops the recording; Error says why.
    void Append(const TREND_SAMPLE &sample);

    bool IsRecording() const { return m_File.isOpen(); }
    QString Path() const { return m_strPath; }
    qint64 Rows() const { return m_nRows; }
    // Why the last recording stopped by itself; empty when it did not.
    QString Error() const { return m_strError; }

    static QByteArray HeaderRow();
    // The row of a sample; firstMs is the time of the recording's first row.
    static QByteArray Row(const TREND_SAMPLE &sample, qint64 firstMs);
    // ISO 8601 local time with milliseconds and the offset from UTC:
    // "2024-05-01T14:03:22.480+02:00".
    static QString TimeText(qint64 msSinceEpoch);

private:
    bool Write(const QByteArray &bytes);

    QFile m_File;
    QString m_strPath;
    QString m_strError;
    qint64 m_nRows = 0;
    qint64 m_nFirstMs = 0;
};
