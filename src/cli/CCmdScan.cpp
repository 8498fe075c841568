/*
 * Scans buses for the drives that answer. Execute parses the ID, baud and parity lists, loads the
 * series for its probe register, and reads the remaining bus options. RunBuses then gives each
 * port a CBusJob, whose CBusScanner tries every line setting against every ID. Each answer goes
 * through onFound to the shared report, a shared atomic count and, in plain output, an immediate
 * console line. After every port finishes, a complete run with no answers at all is turned into a
 * failure.
 */
#include "cli/CCmdScan.h"
#include "cli/CBusJob.h"
#include "cli/CCliConsole.h"
#include "cli/CliHelp.h"
#include "core/line/CBusScanner.h"

namespace {
// By the help's estimate a setting costs IDs × 2 × time-out: 247 × 2 × 50 ms ≈ 24.7 s, so the 15
// default settings (5 bauds × 3 parities) take about 6 minutes per port.
constexpr int SCAN_TIMEOUT_MS = 50;
const char *const SCAN_BAUDS = "9600,19200,38400,57600,115200";
const char *const SCAN_PARITIES = "N,E,O";
}  // namespace

QString CCmdScan::HelpText()
{
    return QStringLiteral(
               "Usage: velquist-cli scan --port P [--baud 9600,19200,38400,57600,115200] [--parity N,E,O]\n"
               "                         [--ids 1-247] [--timeout-ms 50] [--json | --csv]\n"
               "\n"
               "Finds the drives that answer: at each line setting (every baud rate with every\n"
               "parity) it asks each servo ID for one register of the series and prints a line for\n"
               "every drive that answers, as soon as it does: port, line settings, ID. An exception\n"
               "answer counts: a drive is there. The ports of --port are scanned at once.\n"
               "\n"
               "  --ids LIST         servo IDs to try, for example 1-247 or 1-8,100 (default 1-247;\n"
               "                     248 to 255 are reserved by Modbus and not asked)\n"
               "\n"
               "A setting takes about the number of IDs times twice the time-out (an ID that does\n"
               "not answer is given the time-out again to be quiet, lest a late answer run into the\n"
               "next request): 1-247 at 50 ms about 25 s. The exit code is 1 when no drive answered.\n"
               "\n")
           + CliHelp::Output(QString(), QStringLiteral("\"settings\" (the line settings it answered at)"),
                             QStringLiteral("a DRIVE is a drive that answered and has no ITEMs"), CsvColumns())
           + QStringLiteral("\n") + CliHelp::BusOptions(SCAN_TIMEOUT_MS, true) + QStringLiteral("\n") + CliHelp::ExitCodes()
           + QStringLiteral(
               "\n"
               "Examples:\n"
               "  velquist-cli scan --port COM1\n"
               "  velquist-cli scan --port /dev/ttyUSB0 --baud 115200 --parity N --ids 1-32\n");
}

QStringList CCmdScan::CsvColumns()
{
    return QStringLiteral("port,id,status,error,settings").split(QLatin1Char(','));
}

void CCmdScan::AddOptions()
{
    m_args.AddBusOptions();
    m_args.AddOutputOptions();
    m_args.AddWorkbookOption();
    m_args.AddValue(QStringLiteral("ids"), QStringLiteral("LIST"), QString());
}

int CCmdScan::Execute()
{
    if (!m_args.Positional().isEmpty())
        return Usage(QStringLiteral("scan takes no arguments besides its options"));
    QList<int> ids, bauds;
    // The list is bounded to 1..247 whether it is given or defaulted, so the reserved IDs 248 to
    // 255 are refused rather than asked.
    QString bad = CCliArgs::ParseIdList(m_args.IsSet(QStringLiteral("ids")) ? m_args.Value(QStringLiteral("ids"))
                                                                            : QStringLiteral("1-247"),
                                        1, 247, &ids);
    if (!bad.isEmpty())
        return Usage(QStringLiteral("--ids: ") + bad);
    const QString baudText = m_args.IsSet(QStringLiteral("baud")) ? m_args.Value(QStringLiteral("baud"))
                                                                  : QLatin1String(SCAN_BAUDS);
    bad = CCliArgs::ParseIntList(QStringLiteral("baud"), baudText, 50, 4000000, &bauds);
    if (!bad.isEmpty())
        return Usage(bad);
    QStringList parities;
    const QString parityText = m_args.IsSet(QStringLiteral("parity")) ? m_args.Value(QStringLiteral("parity"))
                                                                      : QLatin1String(SCAN_PARITIES);
    // Each entry is trimmed and upper-cased, so " e" becomes E; an empty entry, as in "N,", is
    // refused too.
    for (const QString &p : parityText.split(QLatin1Char(','))) {
        const QString letter = p.trimmed().toUpper();
        if (letter != QLatin1String("N") && letter != QLatin1String("E") && letter != QLatin1String("O"))
            return Usage(QStringLiteral("--parity takes N, E or O, several comma-separated"));
        parities.append(letter);
    }
    // The series must be loaded first, because the probe register below is taken from it.
    if (!LoadSeries())
        return EXIT_FILE;
    // The bus options other than the lists: data and stop bits, time-out, retries.
    if (!ReadLine(SCAN_TIMEOUT_MS, true))
        return EXIT_USAGE;
    // Without an explicit retry count a silent ID is not asked again, since retries would multiply
    // the time each absent ID costs.
    if (!m_line.bRetriesSet)
        m_line.nRetries = 0;  // a silent ID is simply absent
    // Only the third and fourth fields of the saved settings are reused; they are passed to
    // LineSettings along with the baud and parity lists.
    const QStringList base = m_line.strSettings.split(QLatin1Char(','));
    const QStringList settings = CBusScanner::LineSettings(bauds, parities, base.value(2), base.value(3));
    const int probe = m_series.ProbeRegister();

    // The count is atomic because the jobs of several ports run at once and each onFound adds to
    // it.
    QAtomicInt found = 0;
    CCliReport &report = MakeReport(QString(), CsvColumns());
    const bool plain = Plain();
    int code = RunBuses([&](CBusJob &job) -> int {
        // The scanner drives the job's master and reopens the port through the job for each line
        // setting it tries.
        CBusScanner scanner(job.Master(), [&job](const QString &s, QString *error) { return job.Open(s, error); });
        scanner.SetProbeRegister(probe);
        scanner.onProgress = [&job](int done, int total, const QString &s, int id) {
            job.Progress(done, total, QStringLiteral("%1 %2 ID %3").arg(job.Port(), s).arg(id));
        };
        // This runs once per answering drive, exception answers included; the drive is added under
        // the job's port index, so each port keeps its own list.
        scanner.onFound = [&job, &found, &report, plain](const SCAN_FOUND &hit) {
            found.fetchAndAddOrdered(1);
            const int at = report.AddDrive(job.Index(), hit.nId);
            report.SetDriveField(job.Index(), at, QStringLiteral("settings"), hit.strSettings);
            if (plain)
                job.Console().Out(QStringLiteral("%1 %2 ID %3").arg(job.Port(), hit.strSettings).arg(hit.nId));
        };
        QString error;
        // A gateway or plain device server keeps its own line settings: one pass at the
        // saved ones.
        const QStringList tried = job.FixedLine() ? QStringList{m_line.strSettings} : settings;
        // A false return after a cancel is an interruption, not a port failure, so it gets its own
        // exit code and no FAILED entry.
        if (!scanner.Scan(tried, ids, nullptr, &error)) {
            if (job.Cancelled())
                return EXIT_INTERRUPTED;
            // Without a fixed line the error gets a "cannot open the port" prefix; with one, it
            // stands as Scan gave it.
            job.Fail(job.FixedLine() ? error : QStringLiteral("cannot open the port: %1").arg(error));
            report.SetPort(job.Index(), CCliReport::FAILED, error);
            return EXIT_FAILED;
        }
        return EXIT_DONE;
    });
    // The "none answered" failure applies only to a complete run: a failed port keeps its code,
    // and a cancelled run is not reported as empty.
    if (code == EXIT_DONE && found.loadAcquire() == 0 && !Cancelled()) {
        Console().Fail(QStringLiteral("no drive answered"));
        code = EXIT_FAILED;
    }
    return code;
}
