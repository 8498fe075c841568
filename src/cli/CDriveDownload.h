#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class CCliDrive;
class CCliReport;
class CCliSeries;

// A parameter set to download: the rows a download writes and their values.
struct CLI_DOWNLOAD_PLAN {
    QList<int> rows;         // rows with a register and a mark other than ●, of the set
    QVector<qint32> values;  // the set's value of each row, by row
    bool bAll = false;       // every row, not only those that differ
    bool bDryRun = false;    // compare only
};

// One drive's download, as download and restore do it: the run state read (a running
// drive gets nothing), the rows read, those that differ (or all) written under the write
// rule and read back; one summary line, and the drive's part of the document.
class CDriveDownload
{
public:
    CDriveDownload(const CCliSeries &series, const CLI_DOWNLOAD_PLAN &plan) : m_series(series), m_plan(plan) {}

    // name: how the lines name the drive ("COM7 ID 5"). Returns the exit code; *lines
    // gets the plain lines (the rows of a dry run, then the summary line). report (when
    // given) gets the drive's status, counts and rows at (port, drive).
    int Run(CCliDrive &drive, const QString &name, QStringList *lines, CCliReport *report, int port, int reportDrive);

    static constexpr int REFUSALS_NAMED = 3;  // refused rows a summary names, then counts

private:
    const CCliSeries &m_series;
    const CLI_DOWNLOAD_PLAN &m_plan;
};
