#pragma once
#include "comm/CFastMaster.h"
#include <QList>
#include <QString>
#include <QVector>

class CBusJob;
class CCliSeries;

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
    // Writes one row's raw value: function 0x06 for a 16-bit row, 0x10 for a 32-bit one.
    FAST_RESULT WriteRow(int row, qint32 value);
    // Reads the run state and alarm as the main window's monitor does: running while a
    // state other than stop is reported and no alarm. False after a failure line.
    bool ReadRunning(bool *running);

    // Codes of rows for a failure line: "P1.10, P1.11 and 3 more".
    QString CodeList(const QList<int> &rows) const;

private:
    CBusJob &m_job;
    const CCliSeries &m_series;
    int m_nId;
};
