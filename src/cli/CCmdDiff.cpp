/*
 * Compares a parameter file with a second file or with one drive on each bus. Parameter files are
 * parsed into values indexed by row, and group rows are skipped. Two files are scanned across the
 * whole table. Against a drive, each bus reads the file's rows that have registers. Each bus job
 * collects its differing rows into its own table. The tables are printed together after all buses
 * finish, in bus order.
 */
#include "cli/CCmdDiff.h"
#include "cli/CBusJob.h"
#include "cli/CCliConsole.h"
#include "cli/CCliDrive.h"
#include "cli/CliHelp.h"
#include "cli/CliText.h"

namespace {
const QString NONE = QStringLiteral("-");  // a row one file does not hold
}

QString CCmdDiff::HelpText()
{
    return QStringLiteral(
               "Usage: velquist-cli diff FILE (--port P --id N | FILE2)\n"
               "\n"
               "Compares a parameter file with the drive with servo ID N, or with a second file,\n"
               "and prints the rows whose values differ, one line each: code, name, the value in\n"
               "FILE, the value in the drive (or FILE2), unit. Values are shown as the window's\n"
               "parameter list shows them. Nothing is printed when no row differs; the exit code\n"
               "is 0 either way.\n"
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
           + CliHelp::BusOptions(100) + QStringLiteral("\n") + CliHelp::ExitCodes()
           + QStringLiteral(
               "\n"
               "Examples:\n"
               "  velquist-cli diff saved.txt --port COM1 --id 1\n"
               "  velquist-cli diff line1.txt line2.txt\n");
}

void CCmdDiff::AddOptions()
{
    m_args.AddBusOptions();
    m_args.AddWorkbookOption();
    m_args.AddValue(QStringLiteral("id"), QStringLiteral("N"), QString());
}

// The two values sit at cells 2 and 3. Those are the column indexes passed to CliText::Columns,
// shifted to 3 and 4 when a port cell is prepended.
QStringList CCmdDiff::DiffRow(int row, const QString &a, const QString &b) const
{
    return {m_series.Code(row), m_series.Name(row), a, b, m_series.Unit(row)};
}

int CCmdDiff::Execute()
{
    const QStringList files = m_args.Positional();
    // Either option alone selects drive mode, and --id is then required.
    const bool drive = m_args.IsSet(QStringLiteral("port")) || m_args.IsSet(QStringLiteral("id"));
    if (files.isEmpty())
        return Usage(QStringLiteral("no parameter file given"));
    if (files.size() > 2 || (files.size() == 2 && drive))
        return Usage(QStringLiteral("compare FILE with a drive (--port, --id) or with FILE2, not both"));
    if (files.size() == 1 && !drive)
        return Usage(QStringLiteral("compare FILE with a drive (--port P --id N) or with FILE2"));
    // Standard input can be read only once.
    if (files.count(QStringLiteral("-")) > 1)
        return Usage(QStringLiteral("only one file can come from standard input"));
    int id = 0;
    if (drive && !RequiredInt(QStringLiteral("id"), 1, 255, &id))
        return EXIT_USAGE;
    if (!LoadSeries())
        return EXIT_FILE;
    QList<int> rowsA;
    QVector<qint32> valuesA;
    if (!ReadParamFile(files[0], &rowsA, &valuesA))
        return EXIT_FILE;

    // Group rows carry no value worth comparing.
    auto isParam = [this](int row) { return row > 0 && !m_series.Name(row).isEmpty(); };

    if (!drive) {
        QList<int> rowsB;
        QVector<qint32> valuesB;
        if (!ReadParamFile(files[1], &rowsB, &valuesB))
            return EXIT_FILE;
        QList<QStringList> table;
        // Every table row is scanned, so a row held by only one file shows NONE on the other side.
        // Rows in both files are printed only when SameValue says they differ.
        for (int r = 0; r < PARAM_ROWS; ++r) {
            const bool inA = rowsA.contains(r), inB = rowsB.contains(r);
            if (!isParam(r) || (!inA && !inB))
                continue;
            if (inA && inB && m_series.SameValue(r, valuesA[r], valuesB[r]))
                continue;
            table.append(DiffRow(r, inA ? m_series.ValueText(r, valuesA[r]) : NONE,
                                 inB ? m_series.ValueText(r, valuesB[r]) : NONE));
        }
        if (!table.isEmpty())
            Console().OutBlock(CliText::Columns(table, {2, 3}));
        return EXIT_DONE;
    }

    if (!ReadLine())
        return EXIT_USAGE;
    QList<int> rows;
    // A row without a register cannot be read from the drive, so it is left out.
    for (int r : rowsA) {
        if (isParam(r) && m_series.Registers(r) > 0)
            rows.append(r);
    }
    const int buses = int(m_line.buses.size());
    QVector<QList<QStringList>> tables(buses);
    const int code = RunBuses([&](CBusJob &job) -> int {
        if (!job.Open())
            return EXIT_FAILED;
        CCliDrive drv(job, m_series, id);
        QVector<qint32> values;
        QVector<bool> good;
        // A row that was not read is skipped rather than shown. If any row failed, the bus's exit
        // code is EXIT_FAILED.
        const bool all = drv.ReadRows(rows, false, QStringLiteral("read"), &values, &good);
        for (int i = 0; i < rows.size(); ++i) {
            const int r = rows[i];
            if (!good[i] || m_series.SameValue(r, valuesA[r], values[i]))
                continue;
            QStringList cells = DiffRow(r, m_series.ValueText(r, valuesA[r]), m_series.ValueText(r, values[i]));
            if (buses > 1)
                cells.prepend(job.Port());
            tables[job.Index()].append(cells);
        }
        return all ? EXIT_DONE : EXIT_FAILED;
    });
    Console().EndProgress();
    QList<QStringList> table;
    // The per-bus tables are joined in bus index order, whatever order the buses finished in.
    for (const QList<QStringList> &t : tables)
        table += t;
    if (!table.isEmpty())
        Console().OutBlock(CliText::Columns(table, buses > 1 ? QList<int>{3, 4} : QList<int>{2, 3}));
    return code;
}
