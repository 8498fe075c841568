#include "cli/CCmdWrite.h"
#include "cli/CBusJob.h"
#include "cli/CCliConsole.h"
#include "cli/CCliDrive.h"
#include "cli/CliHelp.h"
#include "cli/CliText.h"
#include "core/series/CValueFormat.h"

QString CCmdWrite::HelpText()
{
    return QStringLiteral(
               "Usage: velquist-cli write --port P --id N CODE=VALUE...\n"
               "\n"
               "Writes parameters of the drive with servo ID N, then reads them back and prints\n"
               "what the drive holds, one line each: code, value, unit.\n"
               "\n"
               "  CODE=VALUE         a parameter code (P1.10) and its value as typed in the edit\n"
               "                     dialog, with the parameter's decimals: P1.10=12.5\n"
               "  --id N             servo ID of the drive, 1 to 255\n"
               "\n"
               "Each value is parsed as the edit dialog parses it and refused outside the row's\n"
               "Min..Max. A parameter marked \u25CF is never written; one marked \u2605 only while "
               "the drive\n"
               "reports it is stopped (read from the drive first). When any value is refused,\n"
               "nothing is written. A 16-bit parameter is written with function 0x06, a 32-bit one\n"
               "with 0x10, as the window does. A time-out or rejected answer stops the writes; an\n"
               "exception refuses that value only. Exit 0 only if every value reads back as\n"
               "written.\n"
               "\n")
           + CliHelp::BusOptions(100) + QStringLiteral("\n") + CliHelp::ExitCodes()
           + QStringLiteral(
               "\n"
               "Example:\n"
               "  velquist-cli write --port COM1 --id 1 P1.10=12.5 P1.11=1.50\n");
}

void CCmdWrite::AddOptions()
{
    m_args.AddBusOptions();
    m_args.AddWorkbookOption();
    m_args.AddValue(QStringLiteral("id"), QStringLiteral("N"), QString());
}

QString CCmdWrite::BoundText(int row, int raw) const
{
    const CDefinitionTables &defs = m_series.Defs();
    return CValueFormat::FormatEditValue(raw, defs.m_ParamText[row][PT_WIDTH], defs.m_ParamNum[row][PN_DECIMALS],
                                         defs.m_ParamNum[row][PN_MIN], defs.m_ParamNum[row][PN_MAX]);
}

int CCmdWrite::Execute()
{
    int id = 0;
    if (!RequiredInt(QStringLiteral("id"), 1, 255, &id))
        return EXIT_USAGE;
    const QStringList assignments = m_args.Positional();
    if (assignments.isEmpty())
        return Usage(QStringLiteral("nothing to write: give CODE=VALUE"));
    if (!LoadSeries())
        return EXIT_FILE;

    const CDefinitionTables &defs = m_series.Defs();
    QList<int> rows;
    QVector<qint32> values;
    QStringList refused;
    bool stoppedOnly = false;
    for (const QString &a : assignments) {
        const int eq = a.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return Usage(QStringLiteral("\"%1\" is not CODE=VALUE").arg(a));
        const QString code = a.left(eq).trimmed();
        const QString text = a.mid(eq + 1).trimmed();
        const int row = m_series.FindCode(code);
        if (row < 0)
            return Usage(QStringLiteral("%1 is not a parameter of the series").arg(code));
        if (m_series.Registers(row) == 0)
            return Usage(QStringLiteral("%1 has no register: it is never written").arg(m_series.Code(row)));
        if (rows.contains(row))
            return Usage(QStringLiteral("%1 is given twice").arg(m_series.Code(row)));
        const QString name = m_series.Code(row);
        if (m_series.IsNeverChanged(row)) {
            refused.append(QStringLiteral("%1 is marked \u25CF: it is never changed").arg(name));
            continue;
        }
        // As the edit dialog takes a typed value, with the row's decimals.
        const int decimals = defs.m_ParamNum[row][PN_DECIMALS];
        const SCALED_VALUE v = CValueFormat::ParseScaledValue(text, decimals);
        const int min = defs.m_ParamNum[row][PN_MIN];
        const int max = defs.m_ParamNum[row][PN_MAX];
        const bool belowMin = min != CELL_NONE && v.nValue < min;
        if (!v.bValid || text.isEmpty()) {
            refused.append(QStringLiteral("%1: \"%2\" is not a value (Data is invalid!)").arg(name, text));
            continue;
        }
        if (belowMin || v.nValue > max) {
            const QString lo = min != CELL_NONE ? BoundText(row, min) : QString();
            refused.append(QStringLiteral("%1: %2 is outside %3..%4%5")
                               .arg(name, text, lo, BoundText(row, max), m_series.Unit(row).isEmpty()
                                                                             ? QString()
                                                                             : QLatin1Char(' ') + m_series.Unit(row)));
            continue;
        }
        stoppedOnly = stoppedOnly || m_series.IsStoppedOnly(row);
        rows.append(row);
        values.append(v.nValue);
    }
    if (!refused.isEmpty()) {
        for (const QString &r : refused)
            Console().Fail(r + QStringLiteral("; nothing written"));
        return EXIT_FAILED;
    }
    if (!ReadLine())
        return EXIT_USAGE;

    const int buses = int(m_line.buses.size());
    QVector<QVector<qint32>> readBack(buses);
    QVector<QVector<bool>> good(buses);
    const int code = RunBuses([&](CBusJob &job) -> int {
        if (!job.Open())
            return EXIT_FAILED;
        CCliDrive drive(job, m_series, id);
        if (stoppedOnly) {
            bool running = false;
            if (!drive.ReadRunning(&running))
                return EXIT_FAILED;
            if (running) {
                QStringList marked;
                for (int r : rows) {
                    if (m_series.IsStoppedOnly(r))
                        marked.append(m_series.Code(r));
                }
                drive.Fail(QStringLiteral("%1 marked \u2605 may be changed only while the drive is stopped, "
                                          "and it reports running; nothing written")
                               .arg(marked.join(QStringLiteral(", "))));
                return EXIT_FAILED;
            }
        }
        const CLI_WRITE_RESULT w = drive.WriteVerified(rows, values);
        readBack[job.Index()] = w.back;
        good[job.Index()] = w.read;
        return w.bOk ? EXIT_DONE : EXIT_FAILED;
    });
    Console().EndProgress();

    QList<QStringList> table;
    for (int b = 0; b < buses; ++b) {
        for (int i = 0; i < rows.size() && i < good[b].size(); ++i) {
            if (!good[b][i])
                continue;
            QStringList cells;
            if (buses > 1)
                cells.append(m_line.buses[b].strPort);
            cells << m_series.Code(rows[i]) << m_series.ValueText(rows[i], readBack[b][i]) << m_series.Unit(rows[i]);
            table.append(cells);
        }
    }
    if (!table.isEmpty())
        Console().OutBlock(CliText::Columns(table, {buses > 1 ? 2 : 1}));
    return code;
}
