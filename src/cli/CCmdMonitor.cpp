#include "cli/CCmdMonitor.h"
#include "cli/CBusJob.h"
#include "cli/CCliConsole.h"
#include "cli/CliHelp.h"
#include "cli/CliText.h"
#include "core/base/CTickSchedule.h"
#include "core/base/VqClock.h"
#include "core/base/VqSaveFile.h"
#include "core/line/CBlockReader.h"
#include "core/series/CMonitor.h"
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <climits>
#include <thread>

namespace {

// The monitor's values, in the order they are shown.
enum MonItem { MI_SPEED, MI_VOLTAGE, MI_CURRENT, MI_GIVEN, MI_FEEDBACK, MI_STATE, MI_ALARM, MI_COUNT };
// A wait between readings looks at the cancel flag this often.
constexpr qint64 NAP_NS = 10'000'000;
// The columns of a reading after time, port, id, status and error.
const QStringList VALUE_COLUMNS{QStringLiteral("speed_rpm"), QStringLiteral("dc_bus_v"), QStringLiteral("current_a"),
                                QStringLiteral("given"),     QStringLiteral("feedback"), QStringLiteral("run_state"),
                                QStringLiteral("alarm_code"), QStringLiteral("alarm")};

QString Stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

}  // namespace

QStringList CCmdMonitor::CsvColumns()
{
    return QStringList{QStringLiteral("time"), QStringLiteral("port"), QStringLiteral("id"), QStringLiteral("status"),
                       QStringLiteral("error")}
           + VALUE_COLUMNS;
}

QString CCmdMonitor::HelpText()
{
    return QStringLiteral(
               "Usage: velquist-cli monitor --port P --id N [--interval-ms MS] [--count N] [--out FILE]\n"
               "                            [--json | --csv]\n"
               "\n"
               "Reads the monitor values of the drive with servo ID N at a steady pace and prints\n"
               "one line each time, after a header: local time stamp, speed (rpm), DC bus voltage,\n"
               "current, given value, feedback value, run state and alarm, as the window's\n"
               "Monitor and Run information panels show them. The registers come from the\n"
               "series' Operation sheet; the values are read in blocks (two requests).\n"
               "\n"
               "  --id N             servo ID of the drive, 1 to 255\n"
               "  --interval-ms MS   time between readings, on a fixed schedule (default 100); a\n"
               "                     reading more than five intervals late skips the ones missed\n"
               "                     instead of catching up in a burst\n"
               "  --count N          stop after N readings (default: until Ctrl+C or SIGTERM)\n"
               "  --out FILE         also record every reading to FILE in the CSV below (a regular\n"
               "                     file; --csv FILE is the older form)\n"
               "\n"
               "A value is shown only while it is fresh: read in this reading or in the one before.\n"
               "A value not read twice in a row (no answer, a bad reply) is an empty field, never\n"
               "the last one repeated. A reading that fails is one line on standard error and the\n"
               "monitor goes on; the exit code is then 1. With several ports, lines start with\n"
               "the port.\n"
               "\n"
               "Output:\n")
           + CliHelp::Wrap(QStringLiteral(
                               "--json: one JSON object per reading and line (JSON Lines): {\"schema\": 1, "
                               "\"command\": \"monitor\", \"time\", \"port\", \"id\", \"status\", \"error\", "
                               "\"speed_rpm\", \"dc_bus_v\", \"current_a\", \"given\", \"feedback\", \"run_state\", "
                               "\"alarm\" (texts as shown; null when not fresh), \"alarm_code\" (a number; null when "
                               "not fresh)}."),
                           2)
           + CliHelp::Wrap(QStringLiteral("--csv: the header %1, then one line per reading (a field not fresh is "
                                          "empty). \"status\" is ok or failed, \"error\" says why.")
                               .arg(CsvColumns().join(QLatin1Char(','))),
                           2)
           + QStringLiteral("\n") + CliHelp::BusOptions(100) + QStringLiteral("\n") + CliHelp::ExitCodes()
           + QStringLiteral(
               "\n"
               "Examples:\n"
               "  velquist-cli monitor --port COM1 --id 1 --interval-ms 200 --count 50 --out run.csv\n"
               "  velquist-cli monitor --port COM1 --id 1 --json | jq .speed_rpm\n");
}

void CCmdMonitor::AddOptions()
{
    m_args.AddBusOptions();
    m_args.AddWorkbookOption();
    m_args.AddOutputOptions();
    m_args.AddValue(QStringLiteral("id"), QStringLiteral("N"), QString());
    m_args.AddValue(QStringLiteral("interval-ms"), QStringLiteral("MS"), QString());
    m_args.AddValue(QStringLiteral("count"), QStringLiteral("N"), QString());
    m_args.AddValue(QStringLiteral("out"), QStringLiteral("FILE"), QString());
}

QStringList CCmdMonitor::AdjustArgs(const QStringList &args) const
{
    // The older --csv FILE records to FILE; --csv - is --csv.
    QStringList out;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        QString file;
        if (a.startsWith(QLatin1String("--csv=")))
            file = a.mid(6);
        else if (a == QLatin1String("--csv") && i + 1 < args.size()
                 && (args[i + 1] == QLatin1String("-") || !args[i + 1].startsWith(QLatin1Char('-'))))
            file = args[++i];
        else {
            out.append(a);
            continue;
        }
        out.append(file == QLatin1String("-") ? QStringLiteral("--csv") : QStringLiteral("--out=") + file);
    }
    return out;
}

QStringList CCmdMonitor::SampleFields(const QVector<qint32> &v, const QVector<bool> &fresh, bool units) const
{
    const CDefinitionTables &defs = m_series.Defs();
    QStringList f;
    f << (fresh[MI_SPEED] ? CMonitor::SpeedText(v[MI_SPEED]) : QString());
    QString voltage = CMonitor::VoltageText(v[MI_VOLTAGE]), current = CMonitor::CurrentText(v[MI_CURRENT]);
    if (!units) {
        voltage.chop(1);  // the unit letter
        current.chop(1);
    }
    f << (fresh[MI_VOLTAGE] ? voltage : QString()) << (fresh[MI_CURRENT] ? current : QString());
    f << (fresh[MI_GIVEN] ? QString::number(v[MI_GIVEN]) : QString())
      << (fresh[MI_FEEDBACK] ? QString::number(v[MI_FEEDBACK]) : QString());
    int row = 0;
    CMonitor::LookupState(defs, v[MI_STATE], &row);
    f << (!fresh[MI_STATE] ? QString() : row > 0 ? defs.m_AlarmText[row][AT_SHORT] : QString::number(v[MI_STATE]));
    QString alarm;
    if (fresh[MI_ALARM] && v[MI_ALARM] != 0) {
        const QString text = CMonitor::LookupAlarm(defs, v[MI_ALARM], &row);
        alarm = CliText::OneLine(row > 0 ? defs.m_AlarmText[row][AT_SHORT] + QLatin1Char(' ') + text
                                         : QStringLiteral("%1 (not in the series' alarm list)").arg(v[MI_ALARM]));
    }
    f << (fresh[MI_ALARM] ? QString::number(v[MI_ALARM]) : QString()) << alarm;
    return f;
}

int CCmdMonitor::Execute()
{
    int id = 0, interval = 100, count = 0;
    if (!RequiredInt(QStringLiteral("id"), 1, 255, &id))
        return EXIT_USAGE;
    QString bad = m_args.Int(QStringLiteral("interval-ms"), 100, 1, 3600000, &interval);
    if (bad.isEmpty())
        bad = m_args.Int(QStringLiteral("count"), 0, 0, INT_MAX, &count);
    if (!bad.isEmpty())
        return Usage(bad);
    if (!m_args.Positional().isEmpty())
        return Usage(QStringLiteral("monitor takes no arguments besides its options"));
    const QString outPath = m_args.Value(QStringLiteral("out"));
    if (m_args.IsSet(QStringLiteral("out")) && outPath == QLatin1String("-"))
        return Usage(QStringLiteral("--out takes a file; --csv prints the CSV on standard output"));
    if (!LoadSeries())
        return EXIT_FILE;
    if (!ReadLine())
        return EXIT_USAGE;

    if (m_args.IsSet(QStringLiteral("out"))) {
        // A pipe or a device would make the open wait for a reader; --csv is for those.
        QString why = VqSaveFileRefusal(outPath);
        m_record.setFileName(outPath);
        if (why.isEmpty() && !m_record.open(QIODevice::WriteOnly | QIODevice::Truncate))
            why = m_record.errorString();
        if (!why.isEmpty()) {
            Console().Fail(QStringLiteral("%1: cannot be written: %2").arg(QDir::toNativeSeparators(outPath), why));
            return EXIT_FILE;
        }
        m_record.write(CsvColumns().join(QLatin1Char(',')).toUtf8() + '\n');
        m_record.flush();
    }
    if (Csv())
        Console().Document({CsvColumns().join(QLatin1Char(','))});
    const bool several = m_line.buses.size() > 1;
    QStringList header{QStringLiteral("time"), QStringLiteral("speed"), QStringLiteral("voltage"),
                       QStringLiteral("current"), QStringLiteral("given"), QStringLiteral("feedback"),
                       QStringLiteral("state"), QStringLiteral("alarm")};
    if (several)
        header.insert(1, QStringLiteral("port"));
    if (Plain())
        Console().Out(header.join(QLatin1Char('\t')));

    const int code = RunBuses([&](CBusJob &job) -> int {
        if (!job.Open())
            return EXIT_FAILED;
        return Watch(job, id, interval, count);
    });
    return m_bRecordFailed ? WorseExit(code, EXIT_FILE) : code;
}

int CCmdMonitor::Watch(CBusJob &job, int id, int interval, int count)
{
    const QList<REG_ITEM> items{
        {m_series.OperationRegister(OP_SPEED), 1},    {m_series.OperationRegister(OP_VOLTAGE), 1},
        {m_series.OperationRegister(OP_CURRENT), 1},  {m_series.OperationRegister(OP_GIVEN), 2},
        {m_series.OperationRegister(OP_FEEDBACK), 2}, {m_series.OperationRegister(OP_RUN_STATE), 1},
        {m_series.OperationRegister(OP_ALARM), 1}};
    CBlockReader reader(job.Master());
    int result = EXIT_DONE;
    const qint64 period = qint64(interval) * 1'000'000;
    // The last value of each item and the reading it came in.
    QVector<qint32> last(MI_COUNT, 0);
    QVector<int> readIn(MI_COUNT, INT_MIN);
    CTickSchedule schedule;
    schedule.Start(VqNowNs(), period);
    for (int n = 0; count == 0 || n < count; ++n) {
        if (n > 0) {
            // The next tick of a fixed time base; after a stall the ticks missed are
            // skipped, not caught up in a burst.
            for (qint64 wait = schedule.Advance(VqNowNs()); wait > 0 && !job.Cancelled();
                 wait = schedule.DueNs(schedule.NextTick()) - VqNowNs())
                std::this_thread::sleep_for(std::chrono::nanoseconds(qMin(wait, NAP_NS)));
        }
        if (job.Cancelled() || !Console().OutError().isEmpty())
            break;
        QVector<qint32> values;
        QVector<FAST_RESULT> results;
        const QString stamp = Stamp();
        QString error;
        if (!reader.Read(id, items, false, &values, &results)) {
            if (job.Cancelled())
                break;
            result = EXIT_FAILED;
            for (const FAST_RESULT &r : results) {
                if (!r.Ok() && r.nOutcome != FAST_SKIPPED) {
                    error = r.strReason;
                    job.Fail(QStringLiteral("ID %1 at %2: %3").arg(id).arg(stamp, r.strReason));
                    break;
                }
            }
        }
        // Fresh: read now, or in the reading before.
        QVector<bool> fresh(MI_COUNT, false);
        for (int i = 0; i < MI_COUNT; ++i) {
            if (results[i].Ok()) {
                last[i] = values[i];
                readIn[i] = n;
            }
            fresh[i] = readIn[i] >= n - 1;
        }
        const QStringList fields = SampleFields(last, fresh, false);
        const QStringList csv = QStringList{stamp, job.Port(), QString::number(id),
                                            error.isEmpty() ? QStringLiteral("ok") : QStringLiteral("failed"), error}
                                + fields;
        if (Csv()) {
            job.Console().Document({CliText::CsvLine(csv)});
        } else if (Json()) {
            QJsonObject o{{QStringLiteral("schema"), CCliReport::SCHEMA}, {QStringLiteral("command"), m_strName},
                          {QStringLiteral("time"), stamp},  {QStringLiteral("port"), job.Port()},
                          {QStringLiteral("id"), id},       {QStringLiteral("status"), csv[3]},
                          {QStringLiteral("error"), error}};
            // The item behind each value column.
            static const int ITEM_OF[] = {MI_SPEED, MI_VOLTAGE, MI_CURRENT, MI_GIVEN, MI_FEEDBACK, MI_STATE, MI_ALARM, MI_ALARM};
            for (int c = 0; c < VALUE_COLUMNS.size(); ++c) {
                const QString &key = VALUE_COLUMNS[c];
                if (!fresh[ITEM_OF[c]])
                    o[key] = QJsonValue();
                else if (key == QLatin1String("alarm_code"))
                    o[key] = last[MI_ALARM];
                else
                    o[key] = fields[c];
            }
            job.Console().Document({QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))});
        } else {
            QStringList cells = SampleFields(last, fresh, true);
            cells.removeAt(6);  // the alarm code: the alarm column names it
            if (fresh[MI_ALARM] && cells[6].isEmpty())
                cells[6] = QStringLiteral("-");
            cells.prepend(stamp);
            if (m_line.buses.size() > 1)
                cells.insert(1, job.Port());
            job.Console().Out(cells.join(QLatin1Char('\t')));
        }
        Record(job, csv);
    }
    return result;
}

void CCmdMonitor::Record(CBusJob &job, const QStringList &csvFields)
{
    if (!m_record.isOpen())
        return;
    std::lock_guard<std::mutex> lock(m_recordMutex);
    const QByteArray line = CliText::CsvLine(csvFields).toUtf8() + '\n';
    if (m_record.write(line) != line.size() || !m_record.flush()) {
        if (!m_bRecordFailed)
            job.Console().Fail(QStringLiteral("%1: cannot be written: %2")
                                   .arg(QDir::toNativeSeparators(m_record.fileName()), m_record.errorString()));
        m_bRecordFailed = true;
    }
}
