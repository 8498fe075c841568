#pragma once
#include "cli/CCliArgs.h"
#include "cli/CCliContext.h"
#include "cli/CCliLine.h"
#include "cli/CCliReport.h"
#include "cli/CCliSeries.h"
#include "core/series/CProgramFolders.h"
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

class CCliConsole;

// What the commands share: their options, the series, the bus options, the document of
// --json and --csv, and one way to say what went wrong.
class CCliCommand
{
public:
    CCliCommand(const CCliContext &ctx, const QString &name);
    virtual ~CCliCommand() = default;

    // Parses args (the words after the command name), answers --help, runs, and writes
    // the document of --json or --csv. An interruption ends with "interrupted" (130).
    int Run(const QStringList &args);
    // The long names of the command's options, as its parser knows them.
    QStringList OptionNames();

protected:
    // The command's own options, added to m_args before parsing.
    virtual void AddOptions() = 0;
    virtual QString Help() const = 0;
    virtual int Execute() = 0;
    // The words after the command name as the parser is to see them (older spellings).
    virtual QStringList AdjustArgs(const QStringList &args) const { return args; }

    // One failure line that points to the command's help; returns EXIT_USAGE.
    int Usage(const QString &text);
    // Loads the series; false after a failure line (EXIT_FILE).
    bool LoadSeries();
    // --json, --csv, neither: plain lines.
    bool Json() const { return m_args.IsSet(QStringLiteral("json")); }
    bool Csv() const { return m_args.IsSet(QStringLiteral("csv")); }
    bool Plain() const { return !Json() && !Csv(); }
    // The document of --json and --csv, one port per bus of the command (made after
    // ReadLine); written at the end of Run.
    CCliReport &MakeReport(const QString &itemsKey, const QStringList &columns);
    // Reads the common bus options; false after a usage line.
    bool ReadLine(int defaultTimeoutMs = 100, bool scanLists = false, bool portsOptional = false);
    // A number within lo..hi from an option that must be given; false after a usage line.
    bool RequiredInt(const QString &name, int lo, int hi, int *out);
    // Reads a parameter file as the window loads it ("-": standard input) and returns 0,
    // or the exit code after a failure line: EXIT_FILE, EXIT_INTERRUPTED while waiting
    // for a FIFO's writer. rows: the rows the file holds; values: its value of each row,
    // by row. name: how the file is called in the lines (its path when empty).
    int ReadParamFile(const QString &path, QList<int> *rows, QVector<qint32> *values,
                      const QString &name = QString());
    // Parses the bytes of a parameter file; an empty text or why it is refused, in the
    // command line's words.
    QString ParseParamFile(const QByteArray &bytes, QList<int> *rows, QVector<qint32> *values);
    // Runs fn on every bus at once. A port that does not open, or is interrupted, says so
    // in the document.
    int RunBuses(const std::function<int(class CBusJob &)> &fn);

    CCliConsole &Console() { return *m_ctx.pConsole; }
    bool Cancelled() const { return m_ctx.pCancel && m_ctx.pCancel->load(); }

    CCliContext m_ctx;
    QString m_strName;
    CProgramFolders m_folders;
    CCliArgs m_args;
    CCliSeries m_series;
    CCliLine m_line;
    std::unique_ptr<CCliReport> m_pReport;
};
