/*
 * Base of every command. Run adds the options, parses, answers --help and then calls Execute. The
 * helpers print one failure or usage line themselves and return false, so Execute only has to turn
 * false into its exit code. LoadSeries must come before ReadLine and ReadParamFile, because both
 * use the series' definition tables. RunBuses hands the bus options, the data folder and the
 * cancel flag to the per-bus threads.
 */
#include "cli/CCliCommand.h"
#include "cli/CBusJob.h"
#include "cli/CCliConsole.h"
#include "core/params/CParamFile.h"
#include <QDir>
#include <QFile>

CCliCommand::CCliCommand(const CCliContext &ctx, const QString &name)
    : m_ctx(ctx), m_strName(name), m_folders(ctx.strProgramDir)
{
}

int CCliCommand::Run(const QStringList &args)
{
    AddOptions();
    const QString error = m_args.Parse(args);
    // Help is checked before the parse error, so "--help --bogus" still prints the help.
    if (m_args.WantsHelp()) {
        Console().Out(Help());
        return EXIT_DONE;
    }
    if (!error.isEmpty())
        return Usage(error);
    return Execute();
}

int CCliCommand::Usage(const QString &text)
{
    Console().Fail(QStringLiteral("%1 (see velquist-cli %2 --help)").arg(text, m_strName));
    return EXIT_USAGE;
}

bool CCliCommand::LoadSeries()
{
    QString error;
    if (m_series.Load(m_folders, m_args.Value(QStringLiteral("workbook")), &error))
        return true;
    Console().Fail(error);
    return false;
}

bool CCliCommand::ReadLine(int defaultTimeoutMs, bool scanLists)
{
    // The bus options are checked against the loaded series' tables, so an unloaded series gives
    // empty ones.
    const QString error = m_line.Read(m_args, m_series.Defs(), defaultTimeoutMs, scanLists);
    if (error.isEmpty())
        return true;
    Usage(error);
    return false;
}

bool CCliCommand::RequiredInt(const QString &name, int lo, int hi, int *out)
{
    if (!m_args.IsSet(name)) {
        Usage(QStringLiteral("--%1 is missing").arg(name));
        return false;
    }
    // The fallback 0 is never used, because the option is known to be set here.
    const QString error = m_args.Int(name, 0, lo, hi, out);
    if (error.isEmpty())
        return true;
    Usage(error);
    return false;
}

bool CCliCommand::ReadParamFile(const QString &path, QList<int> *rows, QVector<qint32> *values)
{
    const CDefinitionTables &defs = m_series.Defs();
    QByteArray bytes;
    QString why;
    bool read = false;
    if (path == QLatin1String("-")) {
        // Standard input, up to one byte beyond what the reader takes.
        QFile in;
        read = in.open(stdin, QIODevice::ReadOnly);
        if (read)
            bytes = in.read(qint64(CParamFile::MaxFileSize(defs)) + 1);
        read = read && in.error() == QFileDevice::NoError;
        why = in.errorString();
    } else {
        read = CParamFile::ReadFile(path, defs, &bytes, &why);
    }
    if (!read) {
        Console().Fail(QStringLiteral("%1: cannot be read: %2").arg(QDir::toNativeSeparators(path), why));
        return false;
    }
    // The reader refuses a file too long for it, and one that is not whole, naming its
    // first wrong line: nothing of it is used.
    const CParamFile::ParseResult res = CParamFile::Parse(bytes, defs);
    if (res.nStatus != CParamFile::PARSE_OK) {
        Console().Fail(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), res.strError));
        return false;
    }
    rows->clear();
    // Every row starts at 0, and rows comes out in ascending row order whatever the file's order.
    // Example: a file with rows 5, 2 and 5 gives rows {2, 5}, with row 5 holding the second value.
    values->fill(0, PARAM_ROWS);
    // A later row of the file wins, as when the window loads it.
    QVector<bool> seen(PARAM_ROWS, false);
    for (const CParamFile::Row &r : res.rows) {
        (*values)[r.nIndex] = r.nValue;
        seen[r.nIndex] = true;
    }
    for (int r = 0; r < PARAM_ROWS; ++r) {
        if (seen[r])
            rows->append(r);
    }
    return true;
}

int CCliCommand::RunBuses(const std::function<int(CBusJob &)> &fn)
{
    return CBusJob::RunAll(m_line, m_folders.DataDir(), Console(), m_ctx.pCancel, fn);
}
