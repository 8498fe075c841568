#include "cli/CCliCommand.h"
#include "cli/CBusJob.h"
#include "cli/CCliConsole.h"
#include "cli/CCliFile.h"
#include "cli/CliText.h"
#include "core/params/CParamFile.h"
#include <QDir>
#include <QFileInfo>

CCliCommand::CCliCommand(const CCliContext &ctx, const QString &name)
    : m_ctx(ctx), m_strName(name), m_folders(ctx.strProgramDir)
{
}

QStringList CCliCommand::OptionNames()
{
    AddOptions();
    return m_args.OptionNames();
}

int CCliCommand::Run(const QStringList &args)
{
    AddOptions();
    const QString error = m_args.Parse(AdjustArgs(args));
    if (m_args.WantsHelp()) {
        Console().Document({Help()});
        return EXIT_DONE;
    }
    if (!error.isEmpty())
        return Usage(error);
    if (Json() && Csv())
        return Usage(QStringLiteral("--json and --csv exclude each other"));
    if (m_args.Quiet() && m_args.Verbose())
        return Usage(QStringLiteral("-q and -v exclude each other"));
    Console().SetQuiet(m_args.Quiet());

    int code = Execute();
    if (Cancelled()) {
        Console().EndProgress();
        Console().Fail(QStringLiteral("interrupted"));
        code = WorseExit(code, EXIT_INTERRUPTED);
    }
    if (m_pReport && Json())
        Console().Document({QString::fromUtf8(m_pReport->Json(code)).trimmed()});
    else if (m_pReport && Csv())
        Console().Document(m_pReport->Csv());
    return code;
}

int CCliCommand::Usage(const QString &text)
{
    Console().Fail(QStringLiteral("%1 (see velquist-cli %2 --help)").arg(text, m_strName));
    return EXIT_USAGE;
}

bool CCliCommand::LoadSeries()
{
    // A workbook that is missing or no regular file is named as the command line names
    // files; reading a FIFO as a workbook would wait for its writer.
    const QString given = m_args.Value(QStringLiteral("workbook"));
    const QString path = given.isEmpty() ? m_series.DefaultWorkbook(m_folders) : given;
    const QFileInfo info(path);
    QString error;
    if (!info.exists())
        error = given.isEmpty() ? QStringLiteral("%1: the series workbook is missing: reinstall Velquist, or give "
                                                 "--workbook PATH")
                                      .arg(QDir::toNativeSeparators(path))
                                : QStringLiteral("%1: no such file").arg(QDir::toNativeSeparators(path));
    else if (!info.isFile())
        error = QStringLiteral("%1: not a regular file").arg(QDir::toNativeSeparators(path));
    else if (m_series.Load(m_folders, path, &error))
        return true;
    Console().Fail(CliText::OneLine(error));
    return false;
}

CCliReport &CCliCommand::MakeReport(const QString &itemsKey, const QStringList &columns)
{
    m_pReport = std::make_unique<CCliReport>(m_strName, itemsKey, columns);
    QStringList ports;
    for (const CLI_BUS &bus : m_line.buses)
        ports.append(bus.strPort);
    m_pReport->SetPorts(ports);
    return *m_pReport;
}

bool CCliCommand::ReadLine(int defaultTimeoutMs, bool scanLists, bool portsOptional)
{
    const QString error = m_line.Read(m_args, m_series.Defs(), defaultTimeoutMs, scanLists, portsOptional);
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
    const QString error = m_args.Int(name, 0, lo, hi, out);
    if (error.isEmpty())
        return true;
    Usage(error);
    return false;
}

int CCliCommand::ReadParamFile(const QString &path, QList<int> *rows, QVector<qint32> *values, const QString &name)
{
    const QString shown = name.isEmpty() ? (path == QLatin1String("-") ? QStringLiteral("standard input")
                                                                        : QDir::toNativeSeparators(path))
                                         : name;
    QByteArray bytes;
    QString why;
    switch (CCliFile::Read(path, CParamFile::MaxFileSize(m_series.Defs()), &bytes, &why)) {
    case CCliFile::READ_INTERRUPTED:
        return EXIT_INTERRUPTED;
    case CCliFile::READ_FAILED:
        Console().Fail(QStringLiteral("%1: cannot be read: %2").arg(shown, why));
        return EXIT_FILE;
    case CCliFile::READ_OK:
        break;
    }
    why = ParseParamFile(bytes, rows, values);
    if (why.isEmpty())
        return EXIT_DONE;
    Console().Fail(QStringLiteral("%1: %2").arg(shown, why));
    return EXIT_FILE;
}

QString CCliCommand::ParseParamFile(const QByteArray &bytes, QList<int> *rows, QVector<qint32> *values)
{
    const CDefinitionTables &defs = m_series.Defs();
    if (bytes.size() > CParamFile::MaxFileSize(defs))
        return QStringLiteral("not a parameter file of this series: longer than its %1 bytes")
            .arg(CParamFile::MaxFileSize(defs));
    // The reader refuses a file that is not whole, naming its first wrong line: nothing
    // of it is used.
    const CParamFile::ParseResult res = CParamFile::Parse(bytes, defs);
    if (res.nStatus == CParamFile::PARSE_WRONG_SERIES)
        return res.nSeriesCode >= 0
                   ? QStringLiteral("a parameter file of another servo series (code %1; this series is %2)")
                         .arg(res.nSeriesCode).arg(defs.m_nSeriesCode)
                   : QStringLiteral("a parameter file without the series code of this servo series (%1)")
                         .arg(defs.m_nSeriesCode);
    if (res.nStatus != CParamFile::PARSE_OK)
        return res.nLine > 0 ? res.strError
                             : QStringLiteral("not a parameter file: the three header lines (#) are missing");
    rows->clear();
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
    return QString();
}

int CCliCommand::RunBuses(const std::function<int(CBusJob &)> &fn)
{
    const int code = CBusJob::RunAll(m_line, m_folders.DataDir(), Console(), m_ctx.pCancel, [&](CBusJob &job) {
        const int c = fn(job);
        if (m_pReport && !job.OpenError().isEmpty())
            m_pReport->SetPort(job.Index(), CCliReport::FAILED, job.OpenError());
        else if (m_pReport && job.Cancelled())
            m_pReport->SetPort(job.Index(), CCliReport::INTERRUPTED, QStringLiteral("interrupted"));
        return c;
    });
    Console().EndProgress();
    return code;
}
