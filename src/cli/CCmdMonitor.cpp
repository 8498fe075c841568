/*
 * Reads the live values of one drive at a fixed pace on each bus and prints one time-stamped line
 * per reading, as tab-separated plain text, as CSV on standard output, or as plain text plus a CSV
 * file. Execute checks the options, loads the series and the line, builds the register list, opens
 * the CSV target and writes the headers, then runs one loop per bus through RunBuses. Each reading
 * comes back as a vector indexed by MonItem. SampleTexts turns it into the shown texts, and
 * SampleCsv reuses those texts for the CSV columns. The CSV file, its mutex and the csvFailed flag
 * are shared by all the bus loops.
 */
#include "cli/CCmdMonitor.h"
#include "cli/CBusJob.h"
#include "cli/CCliConsole.h"
#include "cli/CliHelp.h"
#include "cli/CliText.h"
#include "core/line/CBlockReader.h"
#include "core/series/CMonitor.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <climits>
#include <thread>

namespace {

// The monitor's values, in the order they are shown.
enum MonItem { MI_SPEED, MI_VOLTAGE, MI_CURRENT, MI_GIVEN, MI_FEEDBACK, MI_STATE, MI_ALARM, MI_COUNT };
// The longest single sleep, so a cancelled job is noticed within about 50 ms even when the
// interval is an hour.
constexpr auto NAP = std::chrono::milliseconds(50);
// Eleven columns: time, port and id are prepended by the bus loop to the eight fields SampleCsv
// returns.
constexpr char CSV_HEADER[] = "time,port,id,speed_rpm,dc_bus_v,current_a,given,feedback,run_state,alarm_code,alarm";

QString Stamp()
{
    // Local time with milliseconds, taken just before each read so the stamp is the moment the
    // request went out.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

}  // namespace

// The usage text, built from this command's own lines plus the shared bus-option and exit-code
// sections.
QString CCmdMonitor::HelpText()
{
    return QStringLiteral(
               "Usage: velquist-cli monitor --port P --id N [--interval-ms MS] [--count N] [--csv FILE]\n"
               "\n"
               "Reads the monitor values of the drive with servo ID N at a steady pace and prints\n"
               "one line each time, after a header: local time stamp, speed (rpm), DC bus voltage,\n"
               "current, given value, feedback value, run state and alarm, as the window's\n"
               "Monitor and Run information panels show them. The registers come from the\n"
               "series' Operation sheet; the values are read in blocks (two requests).\n"
               "\n"
               "  --id N             servo ID of the drive, 1 to 255\n"
               "  --interval-ms MS   time between readings, on a fixed schedule (default 100)\n"
               "  --count N          stop after N readings (default: until Ctrl+C)\n"
               "  --csv FILE         also record every reading to FILE as CSV with the header\n"
               "                     time,port,id,speed_rpm,dc_bus_v,current_a,given,feedback,\n"
               "                     run_state,alarm_code,alarm; - prints the CSV on standard\n"
               "                     output instead of the plain lines\n"
               "\n"
               "A reading that fails is one line on standard error and the monitor goes on; the\n"
               "exit code is then 1. With several ports, lines start with the port.\n"
               "\n")
           + CliHelp::BusOptions(100) + QStringLiteral("\n") + CliHelp::ExitCodes()
           + QStringLiteral(
               "\n"
               "Example:\n"
               "  velquist-cli monitor --port COM1 --id 1 --interval-ms 200 --count 50 --csv run.csv\n");
}

// The workbook option is needed because the monitored registers come from the series' Operation
// sheet.
void CCmdMonitor::AddOptions()
{
    m_args.AddBusOptions();
    m_args.AddWorkbookOption();
    m_args.AddValue(QStringLiteral("id"), QStringLiteral("N"), QString());
    m_args.AddValue(QStringLiteral("interval-ms"), QStringLiteral("MS"), QString());
    m_args.AddValue(QStringLiteral("count"), QStringLiteral("N"), QString());
    m_args.AddValue(QStringLiteral("csv"), QStringLiteral("FILE"), QString());
}

// Turns one reading into the seven texts in MonItem order: speed, voltage, current, given,
// feedback, state and alarm.
QStringList CCmdMonitor::SampleTexts(const QVector<qint32> &v) const
{
    const CDefinitionTables &defs = m_series.Defs();
    int row = 0;
    // LookupState sets row to the matching alarm-text row, or leaves it 0 when the state is
    // unknown, in which case the bare number is shown.
    CMonitor::LookupState(defs, v[MI_STATE], &row);
    const QString state = row > 0 ? defs.m_AlarmText[row][AT_SHORT] : QString::number(v[MI_STATE]);
    QString alarm = QStringLiteral("-");
    // A zero alarm code means no alarm and is shown as "-". Otherwise the short text of its row is
    // shown, or the number when no row matches, followed by the looked-up text.
    if (v[MI_ALARM] != 0) {
        const QString text = CMonitor::LookupAlarm(defs, v[MI_ALARM], &row);
        alarm = row > 0 ? defs.m_AlarmText[row][AT_SHORT] + QLatin1Char(' ') + text
                        : QStringLiteral("%1 %2").arg(v[MI_ALARM]).arg(text);
    }
    // Passing the alarm through OneLine keeps each reading to one output line even if the text
    // holds line breaks.
    return {CMonitor::SpeedText(v[MI_SPEED]), CMonitor::VoltageText(v[MI_VOLTAGE]),
            CMonitor::CurrentText(v[MI_CURRENT]), QString::number(v[MI_GIVEN]), QString::number(v[MI_FEEDBACK]),
            state, CliText::OneLine(alarm)};
}

// Builds the eight CSV fields from speed_rpm to alarm, reusing the shown texts so the CSV and
// plain output always agree.
QStringList CCmdMonitor::SampleCsv(const QVector<qint32> &v) const
{
    const QStringList shown = SampleTexts(v);
    QString voltage = shown[1], current = shown[2];
    // For example, a voltage shown as "310V" becomes "310" in the CSV, because the column name
    // already carries the unit.
    voltage.chop(1);  // the unit letter
    current.chop(1);
    // With no alarm, the alarm column is left empty instead of "-", and alarm_code still holds 0.
    const QString alarm = v[MI_ALARM] != 0 ? shown[6] : QString();
    return {shown[0], voltage, current, shown[3], shown[4], shown[5], QString::number(v[MI_ALARM]), alarm};
}

int CCmdMonitor::Execute()
{
    // A count of 0 means no limit: the loop then runs until it is cancelled.
    int id = 0, interval = 100, count = 0;
    if (!RequiredInt(QStringLiteral("id"), 1, 255, &id))
        return EXIT_USAGE;
    // Interval is 1 ms to 3600000 ms (one hour). The count is parsed only when the interval was
    // valid, so only the first bad option is reported.
    QString bad = m_args.Int(QStringLiteral("interval-ms"), 100, 1, 3600000, &interval);
    if (bad.isEmpty())
        bad = m_args.Int(QStringLiteral("count"), 0, 0, INT_MAX, &count);
    if (!bad.isEmpty())
        return Usage(bad);
    if (!m_args.Positional().isEmpty())
        return Usage(QStringLiteral("monitor takes no arguments besides its options"));
    // With no --count, cancelling is the only way the loop ends; the flag records that case.
    m_bCancelIsTheEnd = count == 0;
    // The series has to be loaded before the register list below can be built from its Operation
    // sheet.
    if (!LoadSeries())
        return EXIT_FILE;
    if (!ReadLine())
        return EXIT_USAGE;

    // Built in the same order as MonItem, so values[MI_x] from the reader is the item at that
    // index. Given and feedback span two registers each (32-bit); the other five span one.
    const QList<REG_ITEM> items{
        {m_series.OperationRegister(OP_SPEED), 1},    {m_series.OperationRegister(OP_VOLTAGE), 1},
        {m_series.OperationRegister(OP_CURRENT), 1},  {m_series.OperationRegister(OP_GIVEN), 2},
        {m_series.OperationRegister(OP_FEEDBACK), 2}, {m_series.OperationRegister(OP_RUN_STATE), 1},
        {m_series.OperationRegister(OP_ALARM), 1}};

    QFile csv;
    // "-": the CSV is the standard output, in place of the plain lines.
    const bool csvOut = m_args.Value(QStringLiteral("csv")) == QLatin1String("-");
    // The header goes out once here, not per bus, so several ports still share one CSV header.
    if (csvOut) {
        Console().Out(QString::fromLatin1(CSV_HEADER));
    } else if (m_args.IsSet(QStringLiteral("csv"))) {
        csv.setFileName(m_args.Value(QStringLiteral("csv")));
        if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            Console().Fail(QStringLiteral("%1: cannot be written: %2")
                               .arg(QDir::toNativeSeparators(csv.fileName()), csv.errorString()));
            return EXIT_FILE;
        }
        // Flushed at once so the file holds its header even if the run is stopped early.
        csv.write(QByteArray(CSV_HEADER) + '\n');
        csv.flush();
    }
    // With more than one port, a port column is added after the time so the lines of the parallel
    // buses can be told apart.
    const bool several = m_line.buses.size() > 1;
    QStringList header{QStringLiteral("time"), QStringLiteral("speed"), QStringLiteral("voltage"),
                       QStringLiteral("current"), QStringLiteral("given"), QStringLiteral("feedback"),
                       QStringLiteral("state"), QStringLiteral("alarm")};
    if (several)
        header.insert(1, QStringLiteral("port"));
    // In CSV-to-stdout mode the plain header would corrupt the CSV, so it is left out.
    if (!csvOut)
        Console().Out(header.join(QLatin1Char('\t')));
    bool csvFailed = false;

    // Runs once per bus. Each bus keeps its own result, so a failed reading on one port does not
    // stop the others.
    const int code = RunBuses([&](CBusJob &job) -> int {
        if (!job.Open())
            return EXIT_FAILED;
        CBlockReader reader(job.Master());
        int result = EXIT_DONE;
        // For example, with a 100 ms interval, reading n is due at start + n×100 ms. If reading 2
        // ends late at 260 ms, reading 3 is still due at 300 ms and is not pushed to 360 ms.
        const auto period = std::chrono::milliseconds(interval);
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; count == 0 || n < count; ++n) {
            // A fixed schedule: a late reading does not push the later ones back. The
            // wait is cut into short naps so that Ctrl+C ends it at once.
            const auto due = start + n * period;
            while (!job.Cancelled() && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_until(std::min(due, std::chrono::steady_clock::now() + NAP));
            if (job.Cancelled())
                break;
            QVector<qint32> values;
            QVector<FAST_RESULT> results;
            const QString stamp = Stamp();
            // Reads the items of the drive with servo ID id. On failure, results tells which item
            // failed and why.
            if (!reader.Read(id, items, false, &values, &results)) {
                // A read broken off by cancellation ends the loop without being counted as a
                // failure.
                if (job.Cancelled())
                    break;
                result = EXIT_FAILED;
                // Only the first real failure is reported; items skipped after it add nothing new.
                // The loop then goes on with the next reading.
                for (const FAST_RESULT &r : results) {
                    if (!r.Ok() && r.nOutcome != FAST_SKIPPED) {
                        job.Fail(QStringLiteral("ID %1 at %2: %3").arg(id).arg(stamp, r.strReason));
                        break;
                    }
                }
                continue;
            }
            QStringList fields = SampleCsv(values);
            // Prepended in reverse, so the fields end up as time, port, id, then the eight value
            // fields, matching CSV_HEADER.
            fields.prepend(QString::number(id));
            fields.prepend(job.Port());
            fields.prepend(stamp);
            if (csvOut) {
                // In this mode the CSV line replaces the plain line, and no CSV file is open.
                job.Console().Out(CliText::CsvLine(fields));
                continue;
            }
            QStringList cells = SampleTexts(values);
            cells.prepend(stamp);
            if (several)
                cells.insert(1, job.Port());
            job.Console().Out(cells.join(QLatin1Char('\t')));
            if (csv.isOpen()) {
                // Jobs of several ports write the one QFile, so each whole line is written and
                // flushed under the lock.
                std::lock_guard<std::mutex> lock(m_csvMutex);
                const QByteArray line = CliText::CsvLine(fields).toUtf8() + '\n';
                // A short write or failed flush counts as a failure. The message is given only
                // once, but the flag keeps the final exit code EXIT_FILE.
                if (csv.write(line) != line.size() || !csv.flush()) {
                    if (!csvFailed)
                        job.Console().Fail(QStringLiteral("%1: cannot be written: %2")
                                               .arg(QDir::toNativeSeparators(csv.fileName()), csv.errorString()));
                    csvFailed = true;
                }
            }
        }
        return result;
    });
    // A CSV write failure outranks the readings' exit code.
    return csvFailed ? EXIT_FILE : code;
}
