/*
 * Downloads one parameter file to many drives. The file is parsed once into m_Values, indexed by
 * row. Its downloadable rows become m_Rows, which every bus job only reads. Each bus works through
 * the IDs in order and calls DownloadTo per drive. DownloadTo refuses a running drive and reads
 * the current values. It keeps the rows that differ from the file, or all of them with --all. A
 * dry run lists them and checks each against CWriteRule. Otherwise WriteVerified writes the rows
 * and reads them back. The summary is printed by the bus that owns the drive.
 */
#include "cli/CCmdDownload.h"
#include "cli/CBusJob.h"
#include "cli/CCliConsole.h"
#include "cli/CCliDrive.h"
#include "cli/CliHelp.h"
#include "core/series/CWriteRule.h"

QString CCmdDownload::HelpText()
{
    return QStringLiteral(
               "Usage: velquist-cli download FILE --port P --ids LIST [--all] [--dry-run]\n"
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
               "is 1 if any row of any drive failed.\n"
               "\n")
           + CliHelp::BusOptions(100) + QStringLiteral("\n") + CliHelp::ExitCodes()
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
    m_bAll = m_args.IsSet(QStringLiteral("all"));
    m_bDryRun = m_args.IsSet(QStringLiteral("dry-run"));
    if (!LoadSeries())
        return EXIT_FILE;
    QList<int> fileRows;
    if (!ReadParamFile(files[0], &fileRows, &m_Values))
        return EXIT_FILE;
    // IsDownloaded picks the rows the window's download writes. Other rows of the file are
    // ignored.
    for (int r : fileRows) {
        if (m_series.IsDownloaded(r))
            m_Rows.append(r);
    }
    if (!ReadLine())
        return EXIT_USAGE;

    const int code = RunBuses([&](CBusJob &job) -> int {
        if (!job.Open())
            return EXIT_FAILED;
        int worst = EXIT_DONE;
        for (int id : ids) {
            // A cancelled bus stops before its next ID. The IDs left get no summary line, and the
            // bus counts as failed.
            if (job.Cancelled())
                return EXIT_FAILED;
            CCliDrive drive(job, m_series, id);
            QString summary;
            worst = WorseExit(worst, DownloadTo(drive, &summary));
            if (!summary.isEmpty())
                job.Console().Out(summary);
        }
        return worst;
    });
    Console().EndProgress();
    return code;
}

int CCmdDownload::DownloadTo(CCliDrive &drive, QString *summary)
{
    // Every drive gets its summary line, one that failed before writing too.
    *summary = drive.Name() + QStringLiteral(": nothing written, FAILED");
    bool running = false;
    // When the running state cannot be read, the default FAILED summary stands.
    if (!drive.ReadRunning(&running))
        return EXIT_FAILED;
    if (running) {
        drive.Fail(QStringLiteral("the servo is running: stop it before a download; nothing written"));
        *summary = drive.Name() + QStringLiteral(": nothing written, refused while the servo runs");
        return EXIT_REFUSED;
    }
    QVector<qint32> now;
    if (!drive.ReadRows(m_Rows, false, QStringLiteral("read"), &now))
        return EXIT_FAILED;

    QList<int> rows;  // to write
    QVector<qint32> was;
    for (int i = 0; i < m_Rows.size(); ++i) {
        const int r = m_Rows[i];
        // now is indexed by position in m_Rows, while m_Values is indexed by row number. was keeps
        // each chosen row's drive value for the dry-run lines.
        if (m_bAll || !m_series.SameValue(r, now[i], m_Values[r])) {
            rows.append(r);
            was.append(now[i]);
        }
    }
    // For example, "3 of 40 rows differ", or with --all "40 of 40 rows to write".
    const QString counted = QStringLiteral("%1 of %2 rows %3").arg(rows.size()).arg(m_Rows.size())
                                .arg(m_bAll ? QStringLiteral("to write") : QStringLiteral("differ"));
    const CWriteRule rule(m_series.Defs());
    if (m_bDryRun) {
        QStringList lines;
        int refused = 0;
        for (int i = 0; i < rows.size(); ++i) {
            const int r = rows[i];
            const QString unit = m_series.Unit(r);
            QString line = QStringLiteral("%1: %2 %3 -> %4%5").arg(drive.Name(), m_series.Code(r),
                                                                   m_series.ValueText(r, was[i]),
                                                                   m_series.ValueText(r, m_Values[r]),
                                                                   unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
            // A value the rule refuses is counted and marked on its line. In a dry run nothing is
            // written either way.
            const WRITE_VERDICT verdict = rule.Check(r, m_Values[r], false);
            if (!verdict.Allowed()) {
                line += QStringLiteral(" refused: ") + verdict.strDetail;
                ++refused;
            }
            lines.append(line);
        }
        lines.append(QStringLiteral("%1: %2%3; dry run, nothing written")
                         .arg(drive.Name(), counted,
                              refused > 0 ? QStringLiteral(", %1 refused").arg(refused) : QString()));
        *summary = lines.join(QLatin1Char('\n'));
        // Refusals give EXIT_REFUSED even though nothing would be written.
        return refused > 0 ? EXIT_REFUSED : EXIT_DONE;
    }

    QVector<qint32> wanted;
    for (int r : rows)
        wanted.append(m_Values[r]);
    // Rows the file holds values for that the rows cannot take are refused here, one
    // failure line each, and named in the summary.
    const CLI_WRITE_RESULT w = drive.WriteVerified(rows, wanted, false);
    QString refusedText;
    if (!w.refused.isEmpty()) {
        // The first REFUSALS_NAMED reasons are joined by "; ", and any beyond them are counted as
        // "and N more".
        refusedText = QStringLiteral(", %1 refused (%2").arg(w.refused.size()).arg(
            w.refused.mid(0, REFUSALS_NAMED).join(QStringLiteral("; ")));
        if (w.refused.size() > REFUSALS_NAMED)
            refusedText += QStringLiteral(" and %1 more").arg(w.refused.size() - REFUSALS_NAMED);
        refusedText += QLatin1Char(')');
    }
    *summary = QStringLiteral("%1: %2, %3 written, %4 verified%5%6")
                   .arg(drive.Name(), counted)
                   .arg(w.nWritten)
                   .arg(w.nVerified)
                   .arg(refusedText, w.bOk ? QString() : QStringLiteral(", FAILED"));
    // A failed write outranks refused rows when the exit code is chosen.
    return !w.bOk ? EXIT_FAILED : w.refused.isEmpty() ? EXIT_DONE : EXIT_REFUSED;
}
