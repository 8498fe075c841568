#include "cli/CCmdDiff.h"
#include "cli/CBusJob.h"
#include "cli/CCliConsole.h"
#include "cli/CCliDrive.h"
#include "cli/CliHelp.h"
#include "cli/CliText.h"

namespace {
const QString NONE = QStringLiteral("-");  // a row one file does not hold
}

QStringList CCmdDiff::CsvColumns()
{
    return QStringLiteral("port,id,status,error,code,name,register,unit,value,raw,other_value,other_raw")
        .split(QLatin1Char(','));
}

QString CCmdDiff::HelpText()
{
    return QStringLiteral(
               "Usage: velquist-cli diff FILE (--port P --id N | FILE2) [--json | --csv]\n"
               "\n"
               "Compares a parameter file with the drive with servo ID N, or with a second file,\n"
               "and prints the rows whose values differ, one line each: code, name, the value in\n"
               "FILE, the value in the drive (or FILE2), unit. Values are shown as the window's\n"
               "parameter list shows them. Nothing is printed when no row differs. The exit code\n"
               "is 5 when a row differs, 0 when none does.\n"
               "\n"
               "  FILE, FILE2        parameter files as the window saves them (its Load takes the\n"
               "                     same files); a file of another series, or one that is not\n"
               "                     whole, is refused with its first wrong line (exit 3); - reads\n"
               "                     one of them from standard input\n"
               "  --id N             servo ID of the drive, 1 to 255\n"
               "\n"
               "Against a drive, the rows of FILE that have a register are read (block reads). Two\n"
               "files are compared row by row; a row only one of them holds shows \"-\" for the\n"
               "other. With several ports, lines start with the port.\n"
               "\n")
           + CliHelp::Output(QStringLiteral("differences"), QString(),
                             QStringLiteral("ITEM: \"code\", \"name\", \"register\", \"unit\", \"value\" and \"raw\" "
                                            "(FILE's), \"other_value\" and \"other_raw\" (the drive's or FILE2's). The "
                                            "document also has \"file\" and \"other\" (FILE2, or empty); two files "
                                            "give no ports and the ITEMs in a \"differences\" list of the document "
                                            "itself"),
                             CsvColumns())
           + QStringLiteral("\n") + CliHelp::BusOptions(100) + QStringLiteral("\n") + CliHelp::ExitCodes()
           + QStringLiteral(
               "\n"
               "Examples:\n"
               "  velquist-cli diff saved.txt --port COM1 --id 1\n"
               "  velquist-cli diff line1.txt line2.txt --json\n");
}

void CCmdDiff::AddOptions()
{
    m_args.AddBusOptions();
    m_args.AddWorkbookOption();
    m_args.AddOutputOptions();
    m_args.AddValue(QStringLiteral("id"), QStringLiteral("N"), QString());
}

QStringList CCmdDiff::DiffRow(int row, const QString &a, const QString &b) const
{
    return {m_series.Code(row), m_series.Name(row), a, b, m_series.Unit(row)};
}

QJsonObject CCmdDiff::DiffItem(int row, const qint32 *a, const qint32 *b) const
{
    QJsonObject item = CCliReport::RowFields(m_series, row);
    if (a)
        CCliReport::AddValue(&item, m_series, row, *a);
    else
        CCliReport::AddNoValue(&item);
    if (b)
        CCliReport::AddValue(&item, m_series, row, *b, QStringLiteral("other_"));
    else
        CCliReport::AddNoValue(&item, QStringLiteral("other_"));
    item[QStringLiteral("status")] = CCliReport::OK;
    item[QStringLiteral("error")] = QString();
    return item;
}

int CCmdDiff::Execute()
{
    const QStringList files = m_args.Positional();
    const bool drive = m_args.IsSet(QStringLiteral("port")) || m_args.IsSet(QStringLiteral("id"));
    if (files.isEmpty())
        return Usage(QStringLiteral("no parameter file given"));
    if (files.size() > 2 || (files.size() == 2 && drive))
        return Usage(QStringLiteral("compare FILE with a drive (--port, --id) or with FILE2, not both"));
    if (files.size() == 1 && !drive)
        return Usage(QStringLiteral("compare FILE with a drive (--port P --id N) or with FILE2"));
    if (files.count(QStringLiteral("-")) > 1)
        return Usage(QStringLiteral("only one file can come from standard input"));
    int id = 0;
    if (drive && !RequiredInt(QStringLiteral("id"), 1, 255, &id))
        return EXIT_USAGE;
    if (!LoadSeries())
        return EXIT_FILE;
    QList<int> rowsA;
    QVector<qint32> valuesA;
    if (const int code = ReadParamFile(files[0], &rowsA, &valuesA))
        return code;

    // Group rows carry no value worth comparing.
    auto isParam = [this](int row) { return row > 0 && !m_series.Name(row).isEmpty(); };

    if (!drive) {
        QList<int> rowsB;
        QVector<qint32> valuesB;
        if (const int code = ReadParamFile(files[1], &rowsB, &valuesB))
            return code;
        m_line.buses.clear();
        CCliReport &report = MakeReport(QStringLiteral("differences"), CsvColumns());
        report.SetField(QStringLiteral("file"), files[0]);
        report.SetField(QStringLiteral("other"), files[1]);
        report.UseTopItems();
        QList<QStringList> table;
        for (int r = 0; r < PARAM_ROWS; ++r) {
            const bool inA = rowsA.contains(r), inB = rowsB.contains(r);
            if (!isParam(r) || (!inA && !inB))
                continue;
            if (inA && inB && m_series.SameValue(r, valuesA[r], valuesB[r]))
                continue;
            table.append(DiffRow(r, inA ? m_series.ValueText(r, valuesA[r]) : NONE,
                                 inB ? m_series.ValueText(r, valuesB[r]) : NONE));
            report.AddTopItem(DiffItem(r, inA ? &valuesA[r] : nullptr, inB ? &valuesB[r] : nullptr));
        }
        if (!table.isEmpty() && Plain())
            Console().OutBlock(CliText::Columns(table, {2, 3}));
        return table.isEmpty() ? EXIT_DONE : EXIT_DIFFERENT;
    }

    if (!ReadLine())
        return EXIT_USAGE;
    QList<int> rows;
    for (int r : rowsA) {
        if (isParam(r) && m_series.Registers(r) > 0)
            rows.append(r);
    }
    CCliReport &report = MakeReport(QStringLiteral("differences"), CsvColumns());
    report.SetField(QStringLiteral("file"), files[0]);
    report.SetField(QStringLiteral("other"), QString());
    const int buses = int(m_line.buses.size());
    QVector<QList<QStringList>> tables(buses);
    const int code = RunBuses([&](CBusJob &job) -> int {
        const int at = report.AddDrive(job.Index(), id);
        if (!job.Open()) {
            report.SetDrive(job.Index(), at, CCliReport::FAILED, job.OpenError());
            return EXIT_FAILED;
        }
        CCliDrive drv(job, m_series, id);
        QVector<qint32> values;
        QVector<bool> good;
        QStringList errors;
        const bool all = drv.ReadRows(rows, false, QStringLiteral("read"), &values, &good, &errors);
        for (int i = 0; i < rows.size(); ++i) {
            const int r = rows[i];
            if (!good[i] || m_series.SameValue(r, valuesA[r], values[i]))
                continue;
            QStringList cells = DiffRow(r, m_series.ValueText(r, valuesA[r]), m_series.ValueText(r, values[i]));
            if (buses > 1)
                cells.prepend(job.Port());
            tables[job.Index()].append(cells);
            report.AddItem(job.Index(), at, DiffItem(r, &valuesA[r], &values[i]));
        }
        if (!all) {
            QString first;
            for (int i = 0; i < rows.size() && first.isEmpty(); ++i) {
                if (!good[i])
                    first = QStringLiteral("reading %1: %2").arg(m_series.Code(rows[i]), errors[i]);
            }
            report.SetDrive(job.Index(), at, job.Cancelled() ? CCliReport::INTERRUPTED : CCliReport::FAILED,
                            job.Cancelled() ? QStringLiteral("interrupted") : first);
            return EXIT_FAILED;
        }
        return tables[job.Index()].isEmpty() ? EXIT_DONE : EXIT_DIFFERENT;
    });
    QList<QStringList> table;
    for (const QList<QStringList> &t : tables)
        table += t;
    if (!table.isEmpty() && Plain())
        Console().OutBlock(CliText::Columns(table, buses > 1 ? QList<int>{3, 4} : QList<int>{2, 3}));
    return code;
}
