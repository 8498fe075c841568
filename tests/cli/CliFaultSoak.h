#pragma once
#include "ServoSimProcess.h"
#include "cli/CCliSeries.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// How a soak of the command line runs: servo-sim spoils a share of its answers at random
// (--fault-rate, --fault-kinds, --fault-late) while velquist-cli reads and writes through
// it, one command after another on the same line.
struct SOAK_PLAN {
    int nRuns = 300;           // commands, reads and writes about evenly
    int nTimeoutMs = 100;      // the command line's --timeout-ms
    int nLateMs = 150;         // how late a late answer comes
    double dFaultRate = 0.2;   // share of the drive's answers spoiled
    QString strKinds = QStringLiteral("late");  // servo-sim --fault-kinds
    unsigned nSeed = 1;
    int nCom = 41;
};

// What a soak saw. Every value a command printed is held against what the drive holds
// (servo-sim's get right after the command); a write that exits 0 must be in the drive.
struct SOAK_FIGURES {
    int nReads = 0, nReadsDone = 0;    // read commands, those that exited 0
    int nWrites = 0, nWritesDone = 0;  // write commands, those that exited 0
    int nValuesShown = 0;              // values printed, by reads and writes, and in failure lines
    int nWrongValues = 0;              // of those, values the drive does not hold
    int nFalseWrites = 0;              // rows a write exiting 0 reported done, not in the drive
    qint64 nMs = 0;
    QString strFaults;                 // servo-sim's count of answers spoiled, by kind
    QStringList wrong;                 // the first few wrong values and false writes, described
};

// velquist-cli in-process (CCliApp, as the program runs it) against servo-sim, on a
// program folder of its own with the demo series. Parameters used: every read-all row with
// a Min and whose registers the drive does not change by itself; each starts with a value
// of its own, so a reply taken for another request's shows.
class CliFaultSoak
{
public:
    // Copies the series workbook from workbookPath; false with the reason in *error.
    bool Prepare(const QString &workbookPath, QString *error);
    // Runs the plan; false with the reason in *error when servo-sim would not start.
    bool Run(const SOAK_PLAN &plan, SOAK_FIGURES *figures, QString *error);

    // Called after every command with the runs done.
    std::function<void(int done, const SOAK_FIGURES &)> onProgress;

private:
    struct ROW {
        int nRow;
        int nAddr;
        bool bWide;
        qint32 nMin, nMax;
        bool bWritable;
    };
    qint64 DriveValue(const ROW &r);
    QString RandomValueText(const ROW &r, qint32 raw) const;
    // Holds each "CODE VALUE ..." line of out against the drive.
    void CheckShown(const QString &out, const QString &command, SOAK_FIGURES *f);
    // Holds each "CODE reads back VALUE" failure line of err against the drive.
    void CheckReadBack(const QString &err, const QString &command, SOAK_FIGURES *f);

    std::unique_ptr<QTemporaryDir> m_pDir;
    CCliSeries m_series;
    QList<ROW> m_Rows;
    ServoSimProcess m_sim;
};
