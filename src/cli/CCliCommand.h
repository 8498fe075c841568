#pragma once
#include "cli/CCliArgs.h"
#include "cli/CCliContext.h"
#include "cli/CCliLine.h"
#include "cli/CCliSeries.h"
#include "core/series/CProgramFolders.h"
#include <QString>
#include <QVector>
#include <functional>

class CCliConsole;

// What the commands share: their options, the series, the bus options, and one way to
// say what went wrong.
class CCliCommand
{
public:
    CCliCommand(const CCliContext &ctx, const QString &name);
    virtual ~CCliCommand() = default;

    // Parses args (the words after the command name), answers --help, and runs.
    int Run(const QStringList &args);
    // Ctrl+C is how this run ends (a monitor without --count), not a failure.
    bool CancelIsTheEnd() const { return m_bCancelIsTheEnd; }

protected:
    // The command's own options, added to m_args before parsing.
    virtual void AddOptions() = 0;
    virtual QString Help() const = 0;
    virtual int Execute() = 0;

    // One failure line that points to the command's help; returns EXIT_USAGE.
    int Usage(const QString &text);
    // Loads the series; false after a failure line (EXIT_FILE).
    bool LoadSeries();
    // Reads the common bus options; false after a usage line.
    bool ReadLine(int defaultTimeoutMs = 100, bool scanLists = false);
    // A number within lo..hi from an option that must be given; false after a usage line.
    bool RequiredInt(const QString &name, int lo, int hi, int *out);
    // Reads a parameter file as the window loads it ("-": standard input); false after a
    // failure line (EXIT_FILE). rows: the rows the file holds; values: its value of each
    // row, by row.
    bool ReadParamFile(const QString &path, QList<int> *rows, QVector<qint32> *values);
    // Runs fn on every bus at once.
    int RunBuses(const std::function<int(class CBusJob &)> &fn);

    CCliConsole &Console() { return *m_ctx.pConsole; }
    bool Cancelled() const { return m_ctx.pCancel && m_ctx.pCancel->load(); }

    CCliContext m_ctx;
    QString m_strName;
    CProgramFolders m_folders;
    CCliArgs m_args;
    CCliSeries m_series;
    CCliLine m_line;
    bool m_bCancelIsTheEnd = false;
};
