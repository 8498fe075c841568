#pragma once
#include "core/record/TrendTypes.h"
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTimer>
#include <vector>

class CTrendMarks;

// Writes the trend to a CSV file as it comes: a header row with names and units, then one
// row per poll cycle. The file opens in a spreadsheet as it is: UTF-8, commas between
// fields, a dot before decimals, each row ended by CR LF, the time of day as the local
// time "2024-05-01 14:03:22.480", which spreadsheets take for a date and time. The run
// state and the alarm come as their codes and, beside each, the series' text. A value the
// cycle did not bring leaves its field empty. A row waits at most a quarter of a second
// before it goes to the system, so a crash of the program loses at most the last second;
// the waiting keeps the file's work (and the texts) out of the 20 ms tick.
class CTrendRecorder
{
public:
    static constexpr int WRITE_INTERVAL_MS = 250;

    CTrendRecorder();
    ~CTrendRecorder();
    CTrendRecorder(const CTrendRecorder &) = delete;
    CTrendRecorder &operator=(const CTrendRecorder &) = delete;

    // Creates (or replaces) the file and writes the header. Empty on success, else why not.
    QString Start(const QString &path);
    // Writes the rows still waiting and closes the file.
    void Stop();
    // Takes the sample's row; it is written with the next rows due.
    void Append(const TREND_SAMPLE &sample);
    // Writes the rows waiting (the recorder's timer does this on its own). A write that
    // fails stops the recording; Error says why.
    void WritePending();

    bool IsRecording() const { return m_File.isOpen(); }
    QString Path() const { return m_strPath; }
    // Rows taken since the start, those waiting included.
    qint64 Rows() const { return m_nRows; }
    // Why the last recording stopped by itself; empty when it did not.
    QString Error() const { return m_strError; }

    // The series' texts of run states and alarms; without them their text fields stay empty.
    void SetTexts(const CTrendMarks *marks) { m_pMarks = marks; }

    static QByteArray HeaderRow();
    // The row of a sample; firstMs is the time of the recording's first row.
    static QByteArray Row(const TREND_SAMPLE &sample, qint64 firstMs, const CTrendMarks *marks = nullptr);
    // ISO 8601 local time with milliseconds, a space between date and time and no offset,
    // as spreadsheets read a date and time: "2024-05-01 14:03:22.480".
    static QString TimeText(qint64 msSinceEpoch);
    // A field as RFC 4180 has it: quoted when it holds a comma, a quote or a line break.
    static QByteArray Field(const QString &text);

private:
    bool Write(const QByteArray &bytes);

    QFile m_File;
    std::vector<TREND_SAMPLE> m_Pending;
    QTimer m_Timer;
    QString m_strPath;
    QString m_strError;
    qint64 m_nRows = 0;
    qint64 m_nFirstMs = 0;
    const CTrendMarks *m_pMarks = nullptr;
};
