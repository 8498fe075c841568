/*
 * Reads parameters from the drive with one servo ID on each bus, either the given codes or every
 * readable row. It prints them as plain columns, JSON or CSV, or saves the whole set as a
 * parameter file. Execute checks the options, resolves the codes to rows and loads the line. It
 * then has every bus read the same rows into its own slot of values and good, and shows only the
 * rows marked good. The file path uses the series' definition tables as the source for the
 * parameter-file writer.
 */
#include "cli/CCmdRead.h"
#include "cli/CBusJob.h"
#include "cli/CCliConsole.h"
#include "cli/CCliDrive.h"
#include "cli/CliHelp.h"
#include "cli/CliText.h"
#include "core/base/VqSaveFile.h"
#include "core/params/CParamFile.h"
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString CCmdRead::HelpText()
{
    return QStringLiteral(
               "Usage: velquist-cli read --port P --id N [CODE...] [--out FILE] [--single]\n"
               "                         [--json | --csv]\n"
               "\n"
               "Reads parameters of the drive with servo ID N and prints one line each: the code, the\n"
               "value as the window's parameter list shows it (decimals, sign, 32-bit values) and the\n"
               "unit. Without codes it reads every parameter the window's Read all reads.\n"
               "\n"
               "  CODE               parameter codes as the series names them (P1.10), any case\n"
               "  --id N             servo ID of the drive, 1 to 255\n"
               "  --out FILE         save the whole set as a parameter file, byte for byte as the\n"
               "                     window's Save writes it (the same writer); takes no codes and\n"
               "                     one port, prints nothing, and writes no file when a read fails.\n"
               "                     Only a regular file is replaced (a device, folder or pipe is\n"
               "                     refused); - writes the file to standard output\n"
               "  --single           one request per parameter instead of block reads\n"
               "  --json             a JSON array with one object per port: \"port\", \"id\" and\n"
               "                     \"parameters\" (code, name, value, unit, raw)\n"
               "  --csv              CSV with the header port,id,code,name,value,unit,raw\n"
               "\n"
               "Block reads ask for contiguous runs of the registers the workbook defines (a 32-bit\n"
               "parameter is two), at most 125 a request; a block the drive answers with an exception\n"
               "is read again one parameter at a time. With several ports, plain lines start with\n"
               "the port.\n"
               "\n")
           + CliHelp::BusOptions(100) + QStringLiteral("\n") + CliHelp::ExitCodes()
           + QStringLiteral(
               "\n"
               "Examples:\n"
               "  velquist-cli read --port COM1 --id 1 P1.10 P1.11\n"
               "  velquist-cli read --port /dev/ttyUSB0 --id 3 --out drive3.txt\n"
               "  velquist-cli read --port COM1,COM2 --id 1 --csv > drives.csv\n");
}

void CCmdRead::AddOptions()
{
    m_args.AddBusOptions();
    m_args.AddWorkbookOption();
    m_args.AddValue(QStringLiteral("id"), QStringLiteral("N"), QString());
    m_args.AddValue(QStringLiteral("out"), QStringLiteral("FILE"), QString());
    m_args.AddFlag(QStringLiteral("single"), QString());
    m_args.AddFlag(QStringLiteral("json"), QString());
    m_args.AddFlag(QStringLiteral("csv"), QString());
}

// Builds one column-aligned line per row: an optional port prefix, the code, the value text and
// the unit. The second argument gives the value column's index, which moves from 1 to 2 when a
// prefix is present.
QStringList CCmdRead::PlainLines(const QList<int> &rows, const QVector<qint32> &values, const QString &prefix) const
{
    QList<QStringList> table;
    for (int i = 0; i < rows.size(); ++i) {
        QStringList cells;
        if (!prefix.isEmpty())
            cells.append(prefix);
        cells << m_series.Code(rows[i]) << m_series.ValueText(rows[i], values[i]) << m_series.Unit(rows[i]);
        table.append(cells);
    }
    return CliText::Columns(table, {prefix.isEmpty() ? 1 : 2});
}

int CCmdRead::Execute()
{
    int id = 0;
    if (!RequiredInt(QStringLiteral("id"), 1, 255, &id))
        return EXIT_USAGE;
    const bool json = m_args.IsSet(QStringLiteral("json"));
    const bool csv = m_args.IsSet(QStringLiteral("csv"));
    const bool toFile = m_args.IsSet(QStringLiteral("out"));
    const QString outPath = m_args.Value(QStringLiteral("out"));
    const QStringList codes = m_args.Positional();
    // The checks that need no series or bus come first, so wrong usage is reported before any file
    // is loaded.
    if (json && csv)
        return Usage(QStringLiteral("--json and --csv exclude each other"));
    if (toFile && !codes.isEmpty())
        return Usage(QStringLiteral("--out saves the whole parameter set: give no codes"));
    if (toFile && (json || csv))
        return Usage(QStringLiteral("--out writes a parameter file: no --json or --csv with it"));
    if (!LoadSeries())
        return EXIT_FILE;

    QList<int> rows;
    // With no codes, the rows are every parameter the window's Read all covers. Given codes keep
    // their order, and a code given twice is read twice.
    if (codes.isEmpty())
        rows = m_series.ReadableRows();
    for (const QString &code : codes) {
        const int row = m_series.FindCode(code);
        if (row < 0)
            return Usage(QStringLiteral("%1 is not a parameter of the series").arg(code));
        // A row with no register cannot be asked from a drive, so naming it is a usage error and
        // not a read failure.
        if (m_series.Registers(row) == 0)
            return Usage(QStringLiteral("%1 has no register: it is never read").arg(m_series.Code(row)));
        rows.append(row);
    }
    if (!ReadLine())
        return EXIT_USAGE;
    // The file holds one drive's set, so several ports would leave it unclear which drive to save.
    if (toFile && m_line.buses.size() > 1)
        return Usage(QStringLiteral("--out takes one port"));
    // Refused before the drive is asked, as it would be after.
    const QString refusal = toFile && outPath != QLatin1String("-") ? VqSaveFileRefusal(outPath) : QString();
    if (!refusal.isEmpty()) {
        Console().Fail(QStringLiteral("%1: cannot be written: %2").arg(QDir::toNativeSeparators(outPath), refusal));
        return EXIT_FILE;
    }

    const int buses = int(m_line.buses.size());
    // One slot per bus, indexed by job.Index(), so parallel jobs each write only their own slot.
    QVector<QVector<qint32>> values(buses);
    QVector<QVector<bool>> good(buses);
    const bool single = m_args.IsSet(QStringLiteral("single"));
    const int code = RunBuses([&](CBusJob &job) -> int {
        if (!job.Open())
            return EXIT_FAILED;
        CCliDrive drive(job, m_series, id);
        // Fills the values and the per-row good flags. It reports failure if any row failed, while
        // still marking the rows that did read.
        return drive.ReadRows(rows, single, QStringLiteral("read"), &values[job.Index()], &good[job.Index()])
                   ? EXIT_DONE
                   : EXIT_FAILED;
    });
    // Ends any progress display before results are printed, so it does not mix with them.
    Console().EndProgress();

    if (toFile) {
        // Any failed read writes no file at all, so a partial set is never saved.
        if (code != EXIT_DONE)
            return code;
        CDefinitionTables &defs = m_series.Defs();
        // The read values are stored into the definition tables, which the parameter-file writer
        // takes as its source.
        for (int i = 0; i < rows.size(); ++i)
            defs.m_ParamValue[rows[i]] = values[0][i];
        if (outPath == QLatin1String("-")) {
            // OutRaw writes the file bytes to standard output unchanged, the same bytes Save would
            // put into a file.
            Console().OutRaw(CParamFile::Write(defs));
            return EXIT_DONE;
        }
        QString why;
        if (!CParamFile::Save(outPath, defs, &why)) {
            Console().Fail(QStringLiteral("%1: cannot be written: %2").arg(QDir::toNativeSeparators(outPath), why));
            return EXIT_FILE;
        }
        return EXIT_DONE;
    }

    if (json) {
        QJsonArray drives;
        for (int b = 0; b < buses; ++b) {
            QJsonArray params;
            // The bound on good[b].size() matters when a bus could not be opened: its vectors stay
            // empty, and it then shows up with an empty "parameters" array.
            for (int i = 0; i < rows.size() && i < good[b].size(); ++i) {
                // Failed rows are left out, not shown as errors, and the exit code still reports
                // the failure.
                if (!good[b][i])
                    continue;
                const int r = rows[i];
                params.append(QJsonObject{{QStringLiteral("code"), m_series.Code(r)},
                                          {QStringLiteral("name"), m_series.Name(r)},
                                          {QStringLiteral("value"), m_series.ValueText(r, values[b][i])},
                                          {QStringLiteral("unit"), m_series.Unit(r)},
                                          {QStringLiteral("raw"), values[b][i]}});
            }
            drives.append(QJsonObject{{QStringLiteral("port"), m_line.buses[b].strPort},
                                      {QStringLiteral("id"), id},
                                      {QStringLiteral("parameters"), params}});
        }
        // The whole result is one document for all ports, trimmed of its trailing newline.
        Console().Out(QString::fromUtf8(QJsonDocument(drives).toJson(QJsonDocument::Indented)).trimmed());
        return code;
    }

    QStringList lines;
    // The CSV header is written once for all ports, even when no row reads well.
    if (csv)
        lines.append(QStringLiteral("port,id,code,name,value,unit,raw"));
    for (int b = 0; b < buses; ++b) {
        QList<int> shownRows;
        QVector<qint32> shownValues;
        // The good rows are gathered first so the CSV and plain paths share the same filtered rows
        // and values.
        for (int i = 0; i < rows.size() && i < good[b].size(); ++i) {
            if (good[b][i]) {
                shownRows.append(rows[i]);
                shownValues.append(values[b][i]);
            }
        }
        if (csv) {
            for (int i = 0; i < shownRows.size(); ++i) {
                const int r = shownRows[i];
                lines.append(CliText::CsvLine({m_line.buses[b].strPort, QString::number(id), m_series.Code(r),
                                               m_series.Name(r), m_series.ValueText(r, shownValues[i]),
                                               m_series.Unit(r), QString::number(shownValues[i])}));
            }
        } else {
            // The port prefix is added only with several buses, matching the port column the help
            // text describes.
            lines += PlainLines(shownRows, shownValues, buses > 1 ? m_line.buses[b].strPort : QString());
        }
    }
    if (!lines.isEmpty())
        Console().OutBlock(lines);
    // The output is printed even when some reads failed, and the exit code still reports them.
    return code;
}
