#include "cli/CCmdDownload.h"
#include "cli/CBusJob.h"
#include "cli/CCliConsole.h"
#include "cli/CCliDrive.h"
#include "cli/CliHelp.h"

QStringList CCmdDownload::CsvColumns()
{
    return QStringLiteral("port,id,status,error,code,name,register,unit,value,raw,drive_value,drive_raw")
        .split(QLatin1Char(','));
}

QString CCmdDownload::HelpText()
{
    return QStringLiteral(
               "Usage: velquist-cli download FILE --port P --ids LIST [--all] [--dry-run] [--json | --csv]\n"
               "\n"
               "Downloads a parameter file to each drive of the list, one after the other on each\n"
               "port (several ports at once). For each drive: reads the rows the window's download\n"
               "writes (a register and a mark other than \u25CF), compares them with the file, writes only\n"
               "the rows that differ, reads them back, and prints one summary line. A drive that\n"
               "reports running gets nothing, as in the window. Rows that fail are named on\n"
               "standard error.\n"
               "\n"
               "  FILE               a parameter file as the window saves it\n"
               "  --ids LIST         servo IDs, for example 1-8 or 1,3,5-7 (1 to 255)\n"
               "  --all              write every such row, as the window's download does, not only\n"
               "                     those that differ\n"
               "  --dry-run          read and compare only: print each row that would be written\n"
               "                     (code, drive value -> file value, unit) and write nothing\n"
               "\n"
               "A FILE that is not whole (a row missing or given twice, a field that is not a\n"
               "number, a row outside the table) is refused with its first wrong line, and nothing\n"
               "is written (exit 3); - reads it from standard input. A file value its row cannot\n"
               "take (outside Min..Max, beyond its 16 or 32 bits) is not written: the summary names\n"
               "it and the exit code is 4. A time-out or rejected answer ends the download to that\n"
               "drive (the next one is tried); an exception refuses that row only. The exit code\n"
               "is 1 if any row of any drive failed. Interrupted, every drive not done gets the\n"
               "line \"not done: interrupted\".\n"
               "\n")
           + CliHelp::Output(QStringLiteral("rows"),
                             QStringLiteral("\"compared\", \"to_write\", \"written\", \"verified\", \"refused\" "
                                            "(counts), \"dry_run\""),
                             QStringLiteral("ITEM (a row to write): \"code\", \"name\", \"register\", \"unit\", "
                                            "\"value\" and \"raw\" (the file's), \"drive_value\" and \"drive_raw\" "
                                            "(the drive's before), \"status\", \"error\""),
                             CsvColumns())
           + QStringLiteral("\n") + CliHelp::BusOptions(100) + QStringLiteral("\n") + CliHelp::ExitCodes()
           + QStringLiteral(
               "\n"
               "Examples:\n"
               "  velquist-cli download line.txt --port COM1 --ids 1-8 --dry-run\n"
               "  velquist-cli download line.txt --port COM1,COM2 --ids 1-8\n");
}

void CCmdDownload::AddOptions()
{
    m_args.AddBusOptions();
    m_args.AddWorkbookOption();
    m_args.AddOutputOptions();
    m_args.AddValue(QStringLiteral("ids"), QStringLiteral("LIST"), QString());
    m_args.AddFlag(QStringLiteral("all"), QString());
    m_args.AddFlag(QStringLiteral("dry-run"), QString());
}

int CCmdDownload::Execute()
{
    const QStringList files = m_args.Positional();
    if (files.size() != 1)
        return Usage(QStringLiteral("give one parameter file"));
    if (!m_args.IsSet(QStringLiteral("ids")))
        return Usage(QStringLiteral("--ids is missing"));
    QList<int> ids;
    const QString bad = CCliArgs::ParseIdList(m_args.Value(QStringLiteral("ids")), 1, 255, &ids);
    if (!bad.isEmpty())
        return Usage(QStringLiteral("--ids: ") + bad);
    m_plan.bAll = m_args.IsSet(QStringLiteral("all"));
    m_plan.bDryRun = m_args.IsSet(QStringLiteral("dry-run"));
    if (!LoadSeries())
        return EXIT_FILE;
    QList<int> fileRows;
    if (const int code = ReadParamFile(files[0], &fileRows, &m_plan.values))
        return code;
    for (int r : fileRows) {
        if (m_series.IsDownloaded(r))
            m_plan.rows.append(r);
    }
    if (!ReadLine())
        return EXIT_USAGE;
    CCliReport &report = MakeReport(QStringLiteral("rows"), CsvColumns());
    report.SetField(QStringLiteral("file"), files[0]);

    const bool plain = Plain();
    return RunBuses([&](CBusJob &job) -> int {
        const bool open = job.Open();
        int worst = open ? EXIT_DONE : EXIT_FAILED;
        CDriveDownload download(m_series, m_plan);
        for (int id : ids) {
            CCliDrive drive(job, m_series, id);
            const int at = report.AddDrive(job.Index(), id);
            QStringList lines;
            if (!open) {
                // A drive on a port that would not open is named too.
                report.SetDrive(job.Index(), at, CCliReport::FAILED, job.OpenError());
                lines.append(drive.Name() + QStringLiteral(": nothing written, FAILED"));
            } else if (job.Cancelled()) {
                report.SetDrive(job.Index(), at, CCliReport::INTERRUPTED, QStringLiteral("interrupted"));
                lines.append(drive.Name() + QStringLiteral(": not done: interrupted"));
                worst = WorseExit(worst, EXIT_INTERRUPTED);
            } else {
                worst = WorseExit(worst, download.Run(drive, drive.Name(), &lines, &report, job.Index(), at));
            }
            if (plain)
                job.Console().OutBlock(lines);
        }
        return worst;
    });
}
