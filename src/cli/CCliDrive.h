#pragma once
#include "core/line/CFastMaster.h"
#include <QList>
#include <QStringList>
#include <QString>
#include <QVector>

class CBusJob;
class CCliSeries;

// What became of writing rows and reading them back (CCliDrive::WriteVerified).
struct CLI_WRITE_RESULT
{
    QVector<qint32> back;  // per row: the value read back
    QVector<bool> read;    // per row: written and read back
    int nWritten = 0;
    int nVerified = 0;     // read back as written
    bool bOk = true;       // every row written and read back as written (refused rows aside)
    QStringList refused;   // rows the write rule refused, never sent: "P1.10: 99999.9 is outside ..."
};

// One drive on a bus, as the commands work with it: parameter rows read in blocks and
// written one at a time, the run state, and failure lines that name the drive and the
// rows concerned.
class CCliDrive
{
public:
    CCliDrive(CBusJob &job, const CCliSeries &series, int id);

    int Id() const { return m_nId; }
    // "COM1 ID 3"
    QString Name() const;
    void Fail(const QString &text);

    // Reads the rows' raw values, in blocks unless single. Rows that could not be read
    // are named in failure lines; *good (if given) tells which were read. True when all
    // were read. label names the job on the progress bar.
    bool ReadRows(const QList<int> &rows, bool single, const QString &label, QVector<qint32> *values,
                  QVector<bool> *good = nullptr);
    // Writes values[i] into rows[i] in order, then reads back the rows written and names
    // each that holds another value. A value the write rule refuses (CWriteRule, with the
    // drive's run state running) is not sent and gets a line; a time-out, a rejected answer
    // or a cancel ends the writes; an exception refuses that row only; each failure gets a
    // line.
    CLI_WRITE_RESULT WriteVerified(const QList<int> &rows, const QVector<qint32> &values, bool running);
    // Reads the run state and alarm as the main window's monitor does: running while a
    // state other than stop is reported and no alarm. False after a failure line.
    bool ReadRunning(bool *running);

    // Codes of rows for a failure line: "P1.10, P1.11 and 3 more".
    QString CodeList(const QList<int> &rows) const;

private:
    // Writes one row's raw value, which the write rule allowed: function 0x06 with the
    // register's 16 bits for a 16-bit row, 0x10 for a 32-bit one.
    FAST_RESULT WriteRow(int row, qint32 value);

    CBusJob &m_job;
    const CCliSeries &m_series;
    int m_nId;
};
