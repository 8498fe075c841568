/*
 * Restores the parameter files of a backup folder into drives, guided by the folder's JSON
 * manifest. Execute checks the options, reads and checks the manifest, and chooses the drives by
 * --port and --ids. It rebuilds the bus list from the ports those drives were saved from. Prepare
 * then checks and parses each drive's file into a download plan before any bus is opened. Each bus
 * job then goes through its own drives in manifest order, reporting a drive that failed earlier or
 * running the download plan. The drives' exit codes are combined into the worst one.
 */
#include "cli/CCmdRestore.h"
#include "cli/CBusJob.h"
#include "cli/CCliConsole.h"
#include "cli/CCliDrive.h"
#include "cli/CCliFile.h"
#include "cli/CCmdDownload.h"
#include "cli/CliHelp.h"
#include "core/params/CParamFile.h"
#include <QDir>

namespace {
// Upper limit on the manifest's size in bytes (4 MiB).
constexpr qint64 MANIFEST_BYTES = 4 * 1024 * 1024;
}

// The download columns with from_id and file inserted as the third and fourth columns, after the
// first two.
QStringList CCmdRestore::CsvColumns()
{
    QStringList columns = CCmdDownload::CsvColumns();
    columns.insert(2, QStringLiteral("from_id"));
    columns.insert(3, QStringLiteral("file"));
    return columns;
}

QString CCmdRestore::HelpText()
{
    return QStringLiteral(
               "Usage: velquist-cli restore --dir DIR [--port P[,P...]] [--ids LIST] [--to-id N]\n"
               "                            [--all] [--dry-run] [--json | --csv]\n"
               "\n"
               "Puts the parameter sets of a backup folder (velquist-cli backup) back into the\n"
               "drives, each on the port and at the ID it was saved from, the ports at once and the\n"
               "drives of a port one after the other. Each drive is downloaded as download does it:\n"
               "its file checked against the manifest's SHA-256, the run state read (a running\n"
               "drive gets nothing), its rows read, only those that differ written under the\n"
               "write rule (Min..Max, 16 or 32 bits, \u25CF never, \u2605 only while stopped) and read\n"
               "back; one summary line each.\n"
               "\n"
               "  --dir DIR          the backup folder, with its backup.json\n"
               "  --port P[,P...]    only the drives of the backup saved from these ports\n"
               "  --ids LIST         only the drives of the backup with these IDs\n"
               "  --to-id N          put the one drive chosen (by --port and --ids) onto the drive\n"
               "                     with ID N on the same port: a replacement drive (1 to 255)\n"
               "  --all              write every row the window's download writes, not only those\n"
               "                     that differ\n"
               "  --dry-run          read and compare only: print each row that would be written\n"
               "\n"
               "A drive whose file is missing, changed since the backup or damaged gets nothing\n"
               "(exit 3); the others are restored.\n"
               "\n")
           + CliHelp::Output(QStringLiteral("rows"),
                             QStringLiteral("\"from_id\" (its ID in the backup), \"file\", \"compared\", \"to_write\", "
                                            "\"written\", \"verified\", \"refused\" (counts), \"dry_run\""),
                             QStringLiteral("ITEM (a row to write): \"code\", \"name\", \"register\", \"unit\", "
                                            "\"value\" and \"raw\" (the backup's), \"drive_value\" and \"drive_raw\" "
                                            "(the drive's before), \"status\", \"error\""),
                             CsvColumns())
           + QStringLiteral("\n") + CliHelp::BusOptions(100) + QStringLiteral("\n") + CliHelp::ExitCodes()
           + QStringLiteral(
               "\n"
               "Examples:\n"
               "  velquist-cli restore --dir machine7 --dry-run\n"
               "  velquist-cli restore --dir machine7 --port COM2 --ids 3 --to-id 9\n");
}

void CCmdRestore::AddOptions()
{
    m_args.AddBusOptions();
    m_args.AddWorkbookOption();
    m_args.AddOutputOptions();
    m_args.AddValue(QStringLiteral("dir"), QStringLiteral("DIR"), QString());
    m_args.AddValue(QStringLiteral("ids"), QStringLiteral("LIST"), QString());
    m_args.AddValue(QStringLiteral("to-id"), QStringLiteral("N"), QString());
    m_args.AddFlag(QStringLiteral("all"), QString());
    m_args.AddFlag(QStringLiteral("dry-run"), QString());
}

// Either fills r's download plan or sets strError and nErrorExit and returns. A drive with an
// error gets nothing written later, but it is still reported.
void CCmdRestore::Prepare(RESTORE *r, const QString &dir)
{
    if (!r->entry.HasFile()) {
        r->strError = QStringLiteral("the backup holds no file of it (%1)")
                          .arg(r->entry.strError.isEmpty() ? r->entry.strResult : r->entry.strError);
        r->nErrorExit = EXIT_FILE;
        return;
    }
    QByteArray bytes;
    QString why;
    // The read is limited to the largest size a parameter file of this series can have, so an
    // oversized file fails here instead of being loaded whole.
    switch (CCliFile::Read(QDir(dir).filePath(r->entry.strFile), CParamFile::MaxFileSize(m_series.Defs()), &bytes, &why)) {
    case CCliFile::READ_INTERRUPTED:
        r->strError = QStringLiteral("interrupted");
        // Interruption is kept as its own exit code, and Execute stops the whole restore on it.
        r->nErrorExit = EXIT_INTERRUPTED;
        return;
    case CCliFile::READ_FAILED:
        r->strError = QStringLiteral("%1 cannot be read: %2").arg(r->entry.strFile, why);
        r->nErrorExit = EXIT_FILE;
        return;
    case CCliFile::READ_OK:
        break;
    }
    // A file changed after its backup is not the backup.
    if (CBackupManifest::Sha256(bytes) != r->entry.strSha256) {
        r->strError = QStringLiteral("%1 was changed after the backup (its SHA-256 differs)").arg(r->entry.strFile);
        r->nErrorExit = EXIT_FILE;
        return;
    }
    QList<int> rows;
    // Parsing fills the row list and the plan's values. A non-empty reason means the file's
    // content is not a valid parameter set.
    why = ParseParamFile(bytes, &rows, &r->plan.values);
    if (!why.isEmpty()) {
        r->strError = QStringLiteral("%1: %2").arg(r->entry.strFile, why);
        r->nErrorExit = EXIT_FILE;
        return;
    }
    // Only rows the window's download writes enter the plan; the rest of the file is ignored.
    for (int row : rows) {
        if (m_series.IsDownloaded(row))
            r->plan.rows.append(row);
    }
    r->plan.bAll = m_args.IsSet(QStringLiteral("all"));
    r->plan.bDryRun = m_args.IsSet(QStringLiteral("dry-run"));
}

int CCmdRestore::Execute()
{
    if (!m_args.Positional().isEmpty())
        return Usage(QStringLiteral("restore takes no arguments besides its options"));
    const QString dir = m_args.Value(QStringLiteral("dir"));
    if (dir.isEmpty())
        return Usage(QStringLiteral("--dir is missing"));
    QList<int> ids;
    if (m_args.IsSet(QStringLiteral("ids"))) {
        // IDs must be 1 to 255. Without --ids, the list stays empty, which means every ID.
        const QString bad = CCliArgs::ParseIdList(m_args.Value(QStringLiteral("ids")), 1, 255, &ids);
        if (!bad.isEmpty())
            return Usage(QStringLiteral("--ids: ") + bad);
    }
    int toId = 0;
    if (m_args.IsSet(QStringLiteral("to-id")) && !RequiredInt(QStringLiteral("to-id"), 1, 255, &toId))
        return EXIT_USAGE;
    if (!LoadSeries())
        return EXIT_FILE;
    // Any --port given is only a filter here. Its names are copied below before the bus list is
    // replaced by the manifest's ports.
    if (!ReadLine(100, false, true))
        return EXIT_USAGE;
    QStringList ports;
    for (const CLI_BUS &bus : m_line.buses)
        ports.append(bus.strPort);

    const QString manifestPath = QDir(dir).filePath(CBackupManifest::FileName());
    const QString shown = QDir::toNativeSeparators(manifestPath);
    QByteArray bytes;
    QString why;
    switch (CCliFile::Read(manifestPath, MANIFEST_BYTES, &bytes, &why)) {
    case CCliFile::READ_INTERRUPTED:
        return EXIT_INTERRUPTED;
    case CCliFile::READ_FAILED:
        Console().Fail(QStringLiteral("%1: cannot be read: %2").arg(shown, why));
        return EXIT_FILE;
    case CCliFile::READ_OK:
        break;
    }
    CBackupManifest manifest;
    // A manifest read that goes past the limit is refused as too long instead of being parsed.
    why = bytes.size() > MANIFEST_BYTES ? QStringLiteral("too long for a manifest") : manifest.FromJson(bytes);
    // Register layouts belong to one series, so a backup of another series is refused before
    // anything is written.
    if (why.isEmpty() && manifest.m_nSeriesCode != m_series.Defs().m_nSeriesCode)
        why = QStringLiteral("a backup of another servo series (code %1; this series is %2)")
                  .arg(manifest.m_nSeriesCode).arg(m_series.Defs().m_nSeriesCode);
    if (!why.isEmpty()) {
        Console().Fail(QStringLiteral("%1: %2; nothing written").arg(shown, why));
        return EXIT_FILE;
    }

    // The drives chosen, and their ports as the buses, in the backup's order.
    m_line.buses.clear();
    for (const BACKUP_DRIVE &e : manifest.m_Drives) {
        // An empty port list or an empty ID list means no filter on that field.
        if ((!ports.isEmpty() && !ports.contains(e.strPort)) || (!ids.isEmpty() && !ids.contains(e.nId)))
            continue;
        CLI_BUS bus;
        // An unusable port in the manifest stops the whole restore before anything is written, not
        // just that drive.
        const QString bad = CCliLine::ParsePort(e.strPort, &bus);
        if (!bad.isEmpty()) {
            Console().Fail(QStringLiteral("%1: drive %2 ID %3: %4; nothing written").arg(shown, e.strPort).arg(e.nId).arg(bad));
            return EXIT_FILE;
        }
        RESTORE r;
        r.entry = e;
        r.nToId = toId > 0 ? toId : e.nId;
        r.nBus = -1;
        // Drives saved from the same port share one bus. For example, COM1 ID 1, COM2 ID 1 and
        // COM1 ID 2 give buses COM1 as 0 and COM2 as 1, and the drives get nBus 0, 1 and 0.
        for (int b = 0; b < m_line.buses.size(); ++b) {
            if (m_line.buses[b].strPort == bus.strPort)
                r.nBus = b;
        }
        if (r.nBus < 0) {
            r.nBus = int(m_line.buses.size());
            m_line.buses.append(bus);
        }
        m_Drives.append(r);
    }
    if (m_Drives.isEmpty())
        return Usage(QStringLiteral("the backup in %1 holds no drive of the --port and --ids given")
                         .arg(QDir::toNativeSeparators(dir)));
    // One set can go onto only one target ID, so --to-id needs exactly one drive to be chosen.
    if (toId > 0 && m_Drives.size() != 1)
        return Usage(QStringLiteral("--to-id puts one drive's set onto another: choose one of the %1 drives with "
                                    "--port and --ids")
                         .arg(m_Drives.size()));
    // All files are checked before any bus runs. A bad file marks only its own drive, except an
    // interruption, which ends the command.
    for (RESTORE &r : m_Drives) {
        Prepare(&r, dir);
        if (r.nErrorExit == EXIT_INTERRUPTED)
            return EXIT_INTERRUPTED;
    }

    CCliReport &report = MakeReport(QStringLiteral("rows"), CsvColumns());
    // The backup folder and the manifest's time are shown in the report next to the drives.
    report.SetField(QStringLiteral("dir"), dir);
    report.SetField(QStringLiteral("time"), manifest.m_strTime);
    const bool plain = Plain();
    return RunBuses([&](CBusJob &job) -> int {
        const bool open = job.Open();
        // A port that fails to open does not return early: each of its drives still gets a report
        // entry and a line.
        int worst = open ? EXIT_DONE : EXIT_FAILED;
        for (const RESTORE &r : m_Drives) {
            if (r.nBus != job.Index())
                continue;
            CCliDrive drive(job, m_series, r.nToId);
            // When --to-id moves a set, the name shows which backup ID it came from.
            const QString name = r.nToId == r.entry.nId
                                     ? drive.Name()
                                     : QStringLiteral("%1 (from the backup of ID %2)").arg(drive.Name()).arg(r.entry.nId);
            const int at = report.AddDrive(job.Index(), r.nToId);
            report.SetDriveField(job.Index(), at, QStringLiteral("from_id"), r.entry.nId);
            report.SetDriveField(job.Index(), at, QStringLiteral("file"), r.entry.strFile);
            QStringList lines;
            int code = EXIT_DONE;
            // Checked in this order: a file error (with its own exit code, such as EXIT_FILE),
            // then a closed port, then cancellation, and only then a download.
            if (!r.strError.isEmpty()) {
                drive.Fail(r.strError + QStringLiteral("; nothing written"));
                report.SetDrive(job.Index(), at, CCliReport::FAILED, r.strError);
                lines.append(name + QStringLiteral(": nothing written, FAILED"));
                code = r.nErrorExit;
            } else if (!open) {
                report.SetDrive(job.Index(), at, CCliReport::FAILED, job.OpenError());
                lines.append(name + QStringLiteral(": nothing written, FAILED"));
                code = EXIT_FAILED;
            } else if (job.Cancelled()) {
                report.SetDrive(job.Index(), at, CCliReport::INTERRUPTED, QStringLiteral("interrupted"));
                lines.append(name + QStringLiteral(": not done: interrupted"));
                code = EXIT_INTERRUPTED;
            } else {
                // The download reads the drive's run state and rows, writes the rows that differ
                // (or all with --all), and reads them back, filling lines and the drive's report
                // entry.
                CDriveDownload download(m_series, r.plan);
                code = download.Run(drive, name, &lines, &report, job.Index(), at);
            }
            // The bus returns the worst code among its drives, so one failed drive is not hidden
            // by the others that succeeded.
            worst = WorseExit(worst, code);
            if (plain)
                job.Console().OutBlock(lines);
        }
        return worst;
    });
}
