/*
 * Runs the backup command. It parses the IDs of each port, then loads the earlier manifest of DIR;
 * a manifest that is damaged or from another series stops the command before any file is written.
 * RunBuses then runs one job per bus. Each job reads every readable row of its listed IDs in turn.
 * The parameter file is built from the shared definition tables under a mutex. The new values are
 * compared with the earlier file, whose SHA-256 must match the manifest. Each bus appends only to
 * its own entry list. The lists are merged into the manifest after every bus has finished, and the
 * manifest is saved last.
 */
#include "cli/CCmdBackup.h"
#include "cli/CBusJob.h"
#include "cli/CCliApp.h"
#include "cli/CCliConsole.h"
#include "cli/CCliDrive.h"
#include "cli/CCliFile.h"
#include "cli/CliHelp.h"
#include "core/base/VqSaveFile.h"
#include "core/params/CParamFile.h"
#include "core/series/CServoSeries.h"
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <algorithm>

namespace {
// The size check after the read refuses a manifest whose bytes exceed this.
constexpr qint64 MANIFEST_BYTES = 4 * 1024 * 1024;  // far beyond 255 ports of 255 drives
}

QStringList CCmdBackup::CsvColumns()
{
    // The old_value and old_raw columns come from AddValue with the "old_" prefix in BackUp.
    return QStringLiteral("port,id,status,error,file,sha256,code,name,register,unit,value,raw,old_value,old_raw")
        .split(QLatin1Char(','));
}

QString CCmdBackup::HelpText()
{
    return QStringLiteral(
               "Usage: velquist-cli backup --port P[,P...] --ids LIST|P=LIST... --dir DIR\n"
               "                           [--fail-on-change] [--json | --csv]\n"
               "\n"
               "Reads every parameter (as the window's Read all) of each drive of the list on each\n"
               "port, the ports at once and the IDs of a port one after the other, and saves each\n"
               "drive as a parameter file in DIR (the window's format; its Load takes it), named by\n"
               "port and ID: COM1_ID3.txt. DIR/backup.json, the manifest, lists when, the series,\n"
               "the tool's version and per drive its port, ID, file, SHA-256 and result. Each drive\n"
               "gets one summary line. A drive that fails does not stop the others: it is named on\n"
               "standard error, keeps the file of its last good backup, and the exit code is 1.\n"
               "\n"
               "When DIR holds an earlier backup, each drive's values are compared with its earlier\n"
               "file: every parameter that changed gets a line (code, earlier value -> value now,\n"
               "unit) before the drive's summary. Drives of the earlier backup that this one does\n"
               "not read keep their entries.\n"
               "\n"
               "  --ids LIST         servo IDs on every port, for example 1-8 or 1,3,5-7 (1 to 255)\n"
               "  --ids P=LIST       the IDs on port P alone (given once per port): --port COM1,COM2\n"
               "                     --ids COM1=1-3 --ids COM2=1-2\n"
               "  --dir DIR          the backup folder, made when missing\n"
               "  --fail-on-change   exit 5 when a parameter changed since the earlier backup\n"
               "\n"
               "A manifest that is damaged, of another series, or of a newer schema is refused and\n"
               "nothing is saved (exit 3). Every file is replaced whole or not at all.\n"
               "\n")
           + CliHelp::Output(QStringLiteral("changes"),
                             QStringLiteral("\"file\", \"sha256\", \"time\" (its values' time), \"parameters\" "
                                            "(how many), \"since\" (the earlier backup's time, null when not compared)"),
                             QStringLiteral("ITEM (a parameter that changed): \"code\", \"name\", \"register\", "
                                            "\"unit\", \"value\" and \"raw\" (now), \"old_value\" and \"old_raw\" "
                                            "(earlier). The document also has \"dir\" and \"manifest\""),
                             CsvColumns())
           + QStringLiteral("\n") + CliHelp::BusOptions(100) + QStringLiteral("\n") + CliHelp::ExitCodes()
           + QStringLiteral(
               "\n"
               "Examples:\n"
               "  velquist-cli backup --port COM1,COM2 --ids 1-8 --dir /srv/backup/machine7\n"
               "  velquist-cli backup --port COM1 --ids 1-4 --dir machine7 --fail-on-change -q\n");
}

void CCmdBackup::AddOptions()
{
    m_args.AddBusOptions();
    m_args.AddWorkbookOption();
    m_args.AddOutputOptions();
    m_args.AddValue(QStringLiteral("ids"), QStringLiteral("LIST"), QString());
    m_args.AddValue(QStringLiteral("dir"), QStringLiteral("DIR"), QString());
    m_args.AddFlag(QStringLiteral("fail-on-change"), QString());
}

// Usage errors are found before the series is loaded or a port is opened. The manifest is checked
// before any drive is read.
int CCmdBackup::Execute()
{
    if (!m_args.Positional().isEmpty())
        return Usage(QStringLiteral("backup takes no arguments besides its options"));
    if (!m_args.IsSet(QStringLiteral("ids")))
        return Usage(QStringLiteral("--ids is missing"));
    // An empty --dir is refused the same way as a missing one.
    if (!m_args.IsSet(QStringLiteral("dir")) || m_args.Value(QStringLiteral("dir")).isEmpty())
        return Usage(QStringLiteral("--dir is missing"));
    m_strDir = m_args.Value(QStringLiteral("dir"));
    if (!LoadSeries())
        return EXIT_FILE;
    if (!ReadLine())
        return EXIT_USAGE;
    // The IDs of each bus: LIST for every port, P=LIST for port P.
    QList<int> common;
    QMap<QString, QList<int>> perPort;
    bool commonGiven = false;
    for (const QString &v : m_args.Values(QStringLiteral("ids"))) {
        // With no '=', eq is -1 and mid(0) is the whole value, so LIST and P=LIST share one parse.
        // For "COM2=1-2", eq is 4: the port is "COM2" and the list is "1-2".
        const int eq = v.lastIndexOf(QLatin1Char('='));
        QList<int> list;
        // The list is parsed before the port, so a bad list is reported even when the port is bad
        // too.
        const QString bad = CCliArgs::ParseIdList(v.mid(eq + 1), 1, 255, &list);
        if (!bad.isEmpty())
            return Usage(QStringLiteral("--ids: ") + bad);
        if (eq < 0) {
            // Only one plain LIST is allowed. Each P=LIST must name a different port that --port
            // also gives.
            if (commonGiven)
                return Usage(QStringLiteral("--ids LIST is given twice"));
            commonGiven = true;
            common = list;
            continue;
        }
        CLI_BUS bus;
        const QString badPort = CCliLine::ParsePort(v.left(eq), &bus);
        if (!badPort.isEmpty())
            return Usage(badPort);
        if (perPort.contains(bus.strPort))
            return Usage(QStringLiteral("--ids names %1 twice").arg(bus.strPort));
        if (std::none_of(m_line.buses.cbegin(), m_line.buses.cend(),
                         [&](const CLI_BUS &b) { return b.strPort == bus.strPort; }))
            return Usage(QStringLiteral("--ids names %1, which --port does not give").arg(bus.strPort));
        perPort.insert(bus.strPort, list);
    }
    // busIds is built in the order of m_line.buses, and each bus job indexes it by job.Index().
    // With --port COM1,COM2 --ids 1-8 --ids COM2=1-2, COM1 gets 1 to 8 and COM2 gets 1 and 2. A
    // port with neither a P=LIST nor a plain LIST gets an empty list, which is refused.
    QVector<QList<int>> busIds;
    for (const CLI_BUS &bus : m_line.buses) {
        busIds.append(perPort.value(bus.strPort, common));
        if (busIds.last().isEmpty())
            return Usage(QStringLiteral("--ids gives no IDs for %1").arg(bus.strPort));
    }
    // File names are probed with ID 1 only. Two ports that map to one name would overwrite each
    // other's drive files, so they are refused before anything is read.
    QStringList names;
    for (const CLI_BUS &bus : m_line.buses) {
        const QString name = CBackupManifest::DriveFileName(bus.strPort, 1);
        if (names.contains(name))
            return Usage(QStringLiteral("--port: two ports would share the file names %1").arg(name));
        names.append(name);
    }

    const QString shownDir = QDir::toNativeSeparators(m_strDir);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(m_strDir)) {
        Console().Fail(QStringLiteral("%1: the backup folder cannot be made").arg(shownDir));
        return EXIT_FILE;
    }
    const QString manifestPath = QDir(m_strDir).filePath(CBackupManifest::FileName());
    // Without a manifest this is a first backup: m_bHadEarlier stays false and no drive is
    // compared.
    if (QFileInfo::exists(manifestPath)) {
        QByteArray bytes;
        QString why;
        const CCliFile::Result r = CCliFile::Read(manifestPath, MANIFEST_BYTES, &bytes, &why);
        // An interrupted read returns at once and prints no failure line. Any other failed read
        // keeps the reason that Read gave.
        if (r == CCliFile::READ_INTERRUPTED)
            return EXIT_INTERRUPTED;
        if (r == CCliFile::READ_OK)
            why = bytes.size() > MANIFEST_BYTES ? QStringLiteral("too long for a manifest") : m_earlier.FromJson(bytes);
        // The series code is only checked for a manifest that parsed without error.
        if (why.isEmpty() && m_earlier.m_nSeriesCode != m_series.Defs().m_nSeriesCode)
            why = QStringLiteral("a backup of another servo series (code %1; this series is %2)")
                      .arg(m_earlier.m_nSeriesCode).arg(m_series.Defs().m_nSeriesCode);
        if (!why.isEmpty()) {
            Console().Fail(QStringLiteral("%1: %2; nothing saved").arg(QDir::toNativeSeparators(manifestPath), why));
            return EXIT_FILE;
        }
        m_bHadEarlier = true;
    }
    m_Rows = m_series.ReadableRows();

    CCliReport &report = MakeReport(QStringLiteral("changes"), CsvColumns());
    report.SetField(QStringLiteral("dir"), m_strDir);
    report.SetField(QStringLiteral("manifest"), manifestPath);
    // The new manifest starts as a copy of the earlier one, so drives not read this time keep
    // their entries. Only the header fields are replaced.
    CBackupManifest manifest = m_earlier;
    manifest.m_strTime = CBackupManifest::Now();
    manifest.m_strSeries = CServoSeries::All().first().strName;
    manifest.m_nSeriesCode = m_series.Defs().m_nSeriesCode;
    manifest.m_strTool = CCliApp::VersionText();
    report.SetField(QStringLiteral("time"), manifest.m_strTime);

    const int buses = int(m_line.buses.size());
    // Each bus appends only to its own list, so the lists need no lock. changed is atomic because
    // any bus may set it.
    QVector<QList<BACKUP_DRIVE>> entries(buses);
    std::atomic_bool changed{false};
    const int code = RunBuses([&](CBusJob &job) -> int {
        const bool open = job.Open();
        // A port that cannot be opened still runs the loop. That way every listed ID gets a report
        // drive and a manifest entry, marked FAILED with the open error.
        int worst = open ? EXIT_DONE : EXIT_FAILED;
        for (int id : busIds[job.Index()]) {
            const int at = report.AddDrive(job.Index(), id);
            const int earlier = m_earlier.Find(job.Port(), id);
            // The entry starts from the drive's earlier entry. A drive that fails therefore keeps
            // the file, SHA-256 and time of its last good backup.
            BACKUP_DRIVE entry = earlier >= 0 ? m_earlier.m_Drives[earlier] : BACKUP_DRIVE();
            entry.strPort = job.Port();
            entry.nId = id;
            const QString name = QStringLiteral("%1 ID %2").arg(job.Port()).arg(id);
            // A bus cancelled after opening marks its remaining IDs as interrupted, not failed.
            if (!open || job.Cancelled()) {
                const bool cut = open;
                entry.strResult = cut ? CCliReport::INTERRUPTED : CCliReport::FAILED;
                entry.strError = cut ? QStringLiteral("interrupted") : job.OpenError();
                report.SetDrive(job.Index(), at, entry.strResult, entry.strError);
                if (Plain())
                    job.Console().Out(name + (cut ? QStringLiteral(": not done: interrupted")
                                                  : QStringLiteral(": not saved, FAILED")));
                worst = WorseExit(worst, cut ? EXIT_INTERRUPTED : EXIT_FAILED);
            } else {
                bool drvChanged = false;
                worst = WorseExit(worst, BackUp(job, id, at, &entry, &drvChanged));
                if (drvChanged)
                    changed = true;
            }
            // HasFile is also true for a failed drive that had an earlier backup. Its report then
            // shows that earlier file.
            if (entry.HasFile()) {
                report.SetDriveField(job.Index(), at, QStringLiteral("file"), entry.strFile);
                report.SetDriveField(job.Index(), at, QStringLiteral("sha256"), entry.strSha256);
                report.SetDriveField(job.Index(), at, QStringLiteral("time"), entry.strTime);
            }
            entries[job.Index()].append(entry);
        }
        return worst;
    });

    // The entries are merged only after RunBuses returns, in bus order and then in ID order.
    for (const QList<BACKUP_DRIVE> &list : entries) {
        for (const BACKUP_DRIVE &e : list)
            manifest.Put(e);
    }
    QString why;
    // The manifest is saved even when drives failed, so their results are recorded. A failed save
    // adds EXIT_FILE to the worst exit code.
    if (!VqSaveFile(manifestPath, manifest.ToJson(), &why)) {
        Console().Fail(QStringLiteral("%1: cannot be written: %2").arg(QDir::toNativeSeparators(manifestPath), why));
        return WorseExit(code, EXIT_FILE);
    }
    // changed can only be set by a drive that was compared, so --fail-on-change never trips on a
    // first backup.
    return m_args.IsSet(QStringLiteral("fail-on-change")) && changed ? WorseExit(code, EXIT_DIFFERENT) : code;
}

// An empty result means *values holds the earlier file's values, indexed by row. Otherwise the
// text says why no comparison is made. The reasons are checked in order: no manifest, no file, a
// failed read, a changed hash, a failed parse.
QString CCmdBackup::EarlierValues(const BACKUP_DRIVE &earlier, QVector<qint32> *values)
{
    if (!m_bHadEarlier)
        return QStringLiteral("no earlier backup");
    if (!earlier.HasFile())
        return QStringLiteral("no earlier backup of it");
    QByteArray bytes;
    QString why;
    const QString path = QDir(m_strDir).filePath(earlier.strFile);
    // The read is capped at the largest size a parameter file of this series can have.
    const CCliFile::Result r = CCliFile::Read(path, CParamFile::MaxFileSize(m_series.Defs()), &bytes, &why);
    if (r == CCliFile::READ_INTERRUPTED)
        return QStringLiteral("interrupted");
    if (r != CCliFile::READ_OK)
        return QStringLiteral("the earlier %1 cannot be read: %2").arg(earlier.strFile, why);
    // A file edited since its backup no longer matches the manifest's hash, so it is not used as
    // the earlier side.
    if (CBackupManifest::Sha256(bytes) != earlier.strSha256)
        return QStringLiteral("the earlier %1 was changed after its backup (its SHA-256 differs)").arg(earlier.strFile);
    QList<int> rows;
    // The row list is not needed here; the values are indexed by row number.
    why = ParseParamFile(bytes, &rows, values);
    return why.isEmpty() ? QString() : QStringLiteral("the earlier %1: %2").arg(earlier.strFile, why);
}

int CCmdBackup::BackUp(CBusJob &job, int id, int reportDrive, BACKUP_DRIVE *entry, bool *changed)
{
    CCliReport &report = *m_pReport;
    const int port = job.Index();
    CCliDrive drive(job, m_series, id);
    const QString name = drive.Name();
    QVector<qint32> values;
    QVector<bool> good;
    QStringList errors;
    // Every row in m_Rows is read. On failure, the error names the first row in m_Rows order that
    // failed. If rows 5 and 9 fail, row 5's code is given.
    if (!drive.ReadRows(m_Rows, false, QStringLiteral("read"), &values, &good, &errors)) {
        const bool cut = job.Cancelled();
        QString first;
        for (int i = 0; i < m_Rows.size() && first.isEmpty(); ++i) {
            if (!good[i])
                first = QStringLiteral("reading %1: %2").arg(m_series.Code(m_Rows[i]), errors[i]);
        }
        entry->strResult = cut ? CCliReport::INTERRUPTED : CCliReport::FAILED;
        entry->strError = cut ? QStringLiteral("interrupted") : first;
        report.SetDrive(port, reportDrive, entry->strResult, entry->strError);
        if (Plain())
            job.Console().Out(name + (cut ? QStringLiteral(": not done: interrupted") : QStringLiteral(": not saved, FAILED")));
        return cut ? EXIT_INTERRUPTED : EXIT_FAILED;
    }

    // The earlier file is read before the new one takes its name.
    QVector<qint32> before;
    // A non-empty notCompared later makes the drive report "since" as null.
    const QString notCompared = EarlierValues(*entry, &before);

    QByteArray bytes;
    {
        // All buses share the definition tables. Filling m_ParamValue and writing the file in one
        // locked step keeps another bus's values out of this drive's file.
        std::lock_guard<std::mutex> lock(m_writeMutex);
        CDefinitionTables &defs = m_series.Defs();
        for (int i = 0; i < m_Rows.size(); ++i)
            defs.m_ParamValue[m_Rows[i]] = values[i];
        bytes = CParamFile::Write(defs);
    }
    // The name depends only on the port and ID, so the save replaces the drive's earlier file.
    const QString file = CBackupManifest::DriveFileName(job.Port(), id);
    QString why;
    // strFile, strSha256 and strTime have not been touched yet, so a failed save leaves the
    // earlier backup's fields in the manifest entry.
    if (!VqSaveFile(QDir(m_strDir).filePath(file), bytes, &why)) {
        drive.Fail(QStringLiteral("%1: cannot be written: %2").arg(QDir::toNativeSeparators(QDir(m_strDir).filePath(file)), why));
        entry->strResult = CCliReport::FAILED;
        entry->strError = QStringLiteral("%1 cannot be written: %2").arg(file, why);
        report.SetDrive(port, reportDrive, CCliReport::FAILED, entry->strError);
        if (Plain())
            job.Console().Out(name + QStringLiteral(": not saved, FAILED"));
        return EXIT_FILE;
    }
    // The earlier backup's time is taken before strTime is overwritten with now.
    const QString since = entry->strTime;
    entry->strFile = file;
    entry->strSha256 = CBackupManifest::Sha256(bytes);
    entry->strTime = CBackupManifest::Now();
    entry->strResult = CCliReport::OK;
    entry->strError.clear();
    report.SetDrive(port, reportDrive, CCliReport::OK);
    report.SetDriveField(port, reportDrive, QStringLiteral("parameters"), int(m_Rows.size()));

    QStringList lines;
    QString summary = QStringLiteral("%1: saved %2 (%3 parameters)").arg(name, file).arg(m_Rows.size());
    if (notCompared.isEmpty()) {
        QList<int> rows;
        QVector<qint32> after;
        // The values are parsed back from the bytes just saved, so both sides of ChangedRows come
        // from the same parser and are indexed by row.
        ParseParamFile(bytes, &rows, &after);
        const QList<int> diff = CBackupManifest::ChangedRows(m_series.Defs(), before, after);
        for (int r : diff) {
            const QString unit = m_series.Unit(r);
            // Each change line shows both sides through ValueText, with the unit appended only
            // when the row has one.
            lines.append(QStringLiteral("%1: %2 %3 -> %4%5").arg(name, m_series.Code(r), m_series.ValueText(r, before[r]),
                                                                 m_series.ValueText(r, after[r]),
                                                                 unit.isEmpty() ? QString() : QLatin1Char(' ') + unit));
            QJsonObject item = CCliReport::RowFields(m_series, r);
            CCliReport::AddValue(&item, m_series, r, after[r]);
            CCliReport::AddValue(&item, m_series, r, before[r], QStringLiteral("old_"));
            report.AddItem(port, reportDrive, item);
        }
        *changed = !diff.isEmpty();
        summary += diff.isEmpty() ? QStringLiteral(", none changed since %1").arg(since)
                                  : QStringLiteral(", %1 changed since %2").arg(diff.size()).arg(since);
        report.SetDriveField(port, reportDrive, QStringLiteral("since"), since);
    } else {
        // On a first backup, the summary gets no "not compared" note.
        if (m_bHadEarlier)
            summary += QStringLiteral(", not compared: %1").arg(notCompared);
        report.SetDriveField(port, reportDrive, QStringLiteral("since"), QJsonValue());
    }
    lines.append(summary);
    if (Plain())
        job.Console().OutBlock(lines);
    return EXIT_DONE;
}
