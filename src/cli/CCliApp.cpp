#include "cli/CCliApp.h"
#include "cli/CCliArgs.h"
#include "cli/CCliConsole.h"
#include "cli/CCliContext.h"
#include "cli/CCliInterrupt.h"
#include "cli/CCmdBackup.h"
#include "cli/CCmdDiff.h"
#include "cli/CCmdDownload.h"
#include "cli/CCmdMonitor.h"
#include "cli/CCmdPorts.h"
#include "cli/CCmdRead.h"
#include "cli/CCmdRestore.h"
#include "cli/CCmdScan.h"
#include "cli/CCmdWrite.h"
#include "cli/CliHelp.h"

CCliApp::CCliApp(const QString &programDir, CCliConsole &console) : m_strProgramDir(programDir), m_console(console) {}

std::atomic_bool &CCliApp::CancelFlag()
{
    return CCliInterrupt::Flag();
}

QString CCliApp::VersionText()
{
    return QStringLiteral("velquist-cli %1.%2.%3.%4")
        .arg(VQ_VERSION_MAJOR).arg(VQ_VERSION_MINOR).arg(VQ_VERSION_PATCH).arg(VQ_VERSION_TWEAK);
}

QStringList CCliApp::Commands()
{
    return {QStringLiteral("ports"),    QStringLiteral("scan"),   QStringLiteral("read"),
            QStringLiteral("write"),    QStringLiteral("diff"),   QStringLiteral("download"),
            QStringLiteral("backup"),   QStringLiteral("restore"), QStringLiteral("monitor")};
}

std::unique_ptr<CCliCommand> CCliApp::MakeCommand(const QString &name, const CCliContext &ctx)
{
    if (name == QLatin1String("ports"))
        return std::make_unique<CCmdPorts>(ctx);
    if (name == QLatin1String("scan"))
        return std::make_unique<CCmdScan>(ctx);
    if (name == QLatin1String("read"))
        return std::make_unique<CCmdRead>(ctx);
    if (name == QLatin1String("write"))
        return std::make_unique<CCmdWrite>(ctx);
    if (name == QLatin1String("diff"))
        return std::make_unique<CCmdDiff>(ctx);
    if (name == QLatin1String("download"))
        return std::make_unique<CCmdDownload>(ctx);
    if (name == QLatin1String("backup"))
        return std::make_unique<CCmdBackup>(ctx);
    if (name == QLatin1String("restore"))
        return std::make_unique<CCmdRestore>(ctx);
    if (name == QLatin1String("monitor"))
        return std::make_unique<CCmdMonitor>(ctx);
    return nullptr;
}

QString CCliApp::HelpText()
{
    return QStringLiteral(
               "Usage: velquist-cli [-q | -v] COMMAND [OPTIONS]\n"
               "\n"
               "Velquist for scripts and production lines: reads, writes, compares, downloads,\n"
               "backs up and restores the parameters of servo drives over Modbus RTU as fast as\n"
               "the RS-485 line allows, with the window's knowledge of the series (workbook,\n"
               "scaling, marks, parameter files), its Init/Config.bin line settings and its COM\n"
               "numbers.\n"
               "\n"
               "Commands:\n"
               "  ports      the serial ports: COM number, device, /dev/serial/by-id/ name\n"
               "  scan       find the drives that answer on a bus, at each line setting\n"
               "  read       read parameters of a drive, or save the whole set to a parameter file\n"
               "  write      write parameters, checked as the edit dialog checks them, and read\n"
               "             them back\n"
               "  diff       the rows in which a parameter file differs from a drive or another file\n"
               "  download   write a parameter file to drives: only what differs, then read it back\n"
               "  backup     save every drive of several buses into a folder, with a manifest, and\n"
               "             name what changed since the folder's last backup\n"
               "  restore    put a backup back into the drives, or one drive's set onto a\n"
               "             replacement at another ID\n"
               "  monitor    speed, DC bus voltage, current, given and feedback values, run state\n"
               "             and alarm, with time stamps\n"
               "\n"
               "velquist-cli COMMAND -h describes a command, its options, its JSON and CSV.\n"
               "  -h, --help       this text\n"
               "  -V, --version    the program's version\n"
               "  -q, --quiet      failures only on standard error; no plain result lines and no\n"
               "                   progress bar (the JSON, CSV and files asked for are written)\n"
               "  -v, --verbose    every frame on the line, as --trace, and notes on the line\n"
               "  (-q and -v may also follow the command)\n"
               "\n")
           + CliHelp::ExitCodes()
           + QStringLiteral(
               "\n"
               "Examples:\n"
               "  velquist-cli scan --port COM1 --baud 115200 --parity N\n"
               "  velquist-cli read --port COM1 --id 1 --out drive1.txt\n"
               "  velquist-cli backup --port COM1,COM2 --ids 1-8 --dir machine7\n"
               "  velquist-cli restore --dir machine7 --port COM2 --ids 3 --to-id 9\n");
}

int CCliApp::Run(const QStringList &args)
{
    const int code = RunCommand(args);
    // Results that never reached standard output are no results.
    const QString outError = m_console.OutError();
    if (outError.isEmpty())
        return code;
    m_console.Fail(QStringLiteral("standard output: cannot be written: %1").arg(outError));
    return WorseExit(code, EXIT_FILE);
}

int CCliApp::RunCommand(const QStringList &args)
{
    // -q and -v before the command belong to it.
    QStringList global;
    int at = 0;
    static const QStringList flags{QStringLiteral("-q"), QStringLiteral("--quiet"), QStringLiteral("-v"),
                                   QStringLiteral("--verbose")};
    while (at < args.size() && flags.contains(args[at]))
        global.append(args[at++]);
    if (at >= args.size()) {
        m_console.Fail(QStringLiteral("no command given (see velquist-cli --help)"));
        return EXIT_USAGE;
    }
    const QString command = args[at];
    const QStringList rest = args.mid(at + 1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        if (command == QLatin1String("help") && !rest.isEmpty())
            return RunCommand({rest.first(), QStringLiteral("--help")});
        m_console.Document({HelpText()});
        return EXIT_DONE;
    }
    if (command == QLatin1String("--version") || command == QLatin1String("-V")) {
        m_console.Document({VersionText()});
        return EXIT_DONE;
    }

    const CCliContext ctx{m_strProgramDir, &m_console, &CancelFlag()};
    std::unique_ptr<CCliCommand> cmd = MakeCommand(command, ctx);
    if (!cmd) {
        m_console.Fail(QStringLiteral("unknown command \"%1\" (see velquist-cli --help)").arg(command));
        return EXIT_USAGE;
    }
    return cmd->Run(global + rest);
}
