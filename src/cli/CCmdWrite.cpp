/*
 * Writes parameters given as CODE=VALUE to one servo ID on each bus. Execute first checks every
 * assignment against the series and the write rule, and stops with nothing sent if any is refused.
 * Only then are the bus options read. RunBuses runs one job per bus: the job reads the run state
 * when a stopped-only row is present, then calls WriteVerified. The read-back values, stored per
 * bus index, are printed as one table after all jobs end.
 */
#include "cli/CCmdWrite.h"
#include "cli/CBusJob.h"
#include "cli/CCliConsole.h"
#include "cli/CCliDrive.h"
#include "cli/CliHelp.h"
#include "cli/CliText.h"
#include "core/series/CValueFormat.h"
#include "core/series/CWriteRule.h"

QString CCmdWrite::HelpText()
{
    return QStringLiteral(
               "Usage: velquist-cli write --port P --id N CODE=VALUE...\n"
               "\n"
               "Writes parameters of the drive with servo ID N, then reads them back and prints\n"
               "what the drive holds, one line each: code, value, unit.\n"
               "\n"
               "  CODE=VALUE         a parameter code (P1.10) and its value in the parameter's\n"
               "                     units and decimals: P1.10=12.5\n"
               "  --id N             servo ID of the drive, 1 to 255\n"
               "\n"
               "A value is an optional sign, digits and at most one point followed by at most the\n"
               "parameter's decimals; anything else is refused, as is a value outside the row's\n"
               "Min..Max or beyond its 16 or 32 bits. A parameter marked \u25CF is never written; one\n"
               "marked \u2605 only while the drive reports it is stopped (read from the drive\n"
               "first). When any value is refused, nothing is written (exit 4). A 16-bit parameter\n"
               "is written with function 0x06, a 32-bit one with 0x10, as the window does. A\n"
               "time-out or rejected answer stops the writes; an exception refuses that value\n"
               "only. Exit 0 only if every value reads back as written.\n"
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

int CCmdWrite::Execute()
{
    int id = 0;
    // Unlike scan, the full 1..255 range is accepted here.
    if (!RequiredInt(QStringLiteral("id"), 1, 255, &id))
        return EXIT_USAGE;
    const QStringList assignments = m_args.Positional();
    if (assignments.isEmpty())
        return Usage(QStringLiteral("nothing to write: give CODE=VALUE"));
    if (!LoadSeries())
        return EXIT_FILE;

    const CDefinitionTables &defs = m_series.Defs();
    const CWriteRule rule(defs);
    QList<int> rows;
    QVector<qint32> values;
    QStringList refused;
    bool stoppedOnly = false;
    for (const QString &a : assignments) {
        const int eq = a.indexOf(QLatin1Char('='));
        // This rejects both a missing '=' (index -1) and an empty code such as "=5" (index 0).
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
        // The mark is checked as if the drive were stopped: a ● row is refused now, while a ★ row
        // passes and waits for the drive's run state.
        const WRITE_VERDICT mark = rule.CheckMark(row, false);
        if (!mark.Allowed()) {
            refused.append(mark.strReason);
            continue;
        }
        // Taken word for word: a script's typing error is refused, not guessed at.
        const STRICT_VALUE v = CValueFormat::ParseStrictValue(text, defs.m_ParamNum[row][PN_DECIMALS]);
        if (!v.Ok()) {
            refused.append(QStringLiteral("%1: %2").arg(m_series.Code(row), v.strError));
            continue;
        }
        // The parsed integer is checked against the row's Min..Max and its 16 or 32 bits.
        const WRITE_VERDICT verdict = rule.CheckTyped(row, v.nValue, false);
        if (!verdict.Allowed()) {
            refused.append(verdict.strReason);
            continue;
        }
        // A single ★ row is enough to make every bus read its drive's run state before writing.
        stoppedOnly = stoppedOnly || m_series.IsStoppedOnly(row);
        rows.append(row);
        values.append(v.nValue);
    }
    // Every refusal is printed, not only the first, and no bus is opened.
    if (!refused.isEmpty()) {
        for (const QString &r : refused)
            Console().Fail(r + QStringLiteral("; nothing written"));
        return EXIT_REFUSED;
    }
    if (!ReadLine())
        return EXIT_USAGE;

    const int buses = int(m_line.buses.size());
    // These are indexed by job.Index(), so each concurrent job fills only its own slot; a job that
    // stops before writing leaves its slot empty.
    QVector<QVector<qint32>> readBack(buses);
    QVector<QVector<bool>> good(buses);
    const int code = RunBuses([&](CBusJob &job) -> int {
        if (!job.Open())
            return EXIT_FAILED;
        CCliDrive drive(job, m_series, id);
        bool running = false;
        // A running drive gets no write at all: each ★ row is named with its refusal, and the job
        // ends refused with its other rows unwritten too.
        if (stoppedOnly) {
            if (!drive.ReadRunning(&running))
                return EXIT_FAILED;
            if (running) {
                for (int r : rows) {
                    const WRITE_VERDICT mark = rule.CheckMark(r, true);
                    if (!mark.Allowed())
                        drive.Fail(mark.strReason + QStringLiteral("; nothing written"));
                }
                return EXIT_REFUSED;
            }
        }
        // running is false on every path that reaches this call.
        const CLI_WRITE_RESULT w = drive.WriteVerified(rows, values, running);
        readBack[job.Index()] = w.back;
        good[job.Index()] = w.read;
        // A time-out or rejected answer makes bOk false, and that outcome wins; otherwise an
        // exception-refused value turns success into EXIT_REFUSED.
        return !w.bOk ? EXIT_FAILED : w.refused.isEmpty() ? EXIT_DONE : EXIT_REFUSED;
    });
    // The progress display is ended before the table is printed.
    Console().EndProgress();

    QList<QStringList> table;
    for (int b = 0; b < buses; ++b) {
        // The loop is bounded by good[b] too, since a bus whose job ended early has an empty slot;
        // rows whose read-back failed are left out.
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
