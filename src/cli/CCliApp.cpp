/*
 * Picks the command from the first word and runs it on the remaining words. An empty list is a
 * usage error. -h, --help and a bare help print the general help, and "help NAME" runs NAME with
 * --help. --version prints the version. Any other name makes the matching command with a context
 * that holds the program folder, the console and the process-wide cancel flag. After the run, a
 * set cancel flag turns the result into a failure unless the command ends on cancellation.
 */
#include "cli/CCliApp.h"
#include "cli/CCliArgs.h"
#include "cli/CCliConsole.h"
#include "cli/CCliContext.h"
#include "cli/CCmdDiff.h"
#include "cli/CCmdDownload.h"
#include "cli/CCmdMonitor.h"
#include "cli/CCmdPorts.h"
#include "cli/CCmdRead.h"
#include "cli/CCmdScan.h"
#include "cli/CCmdWrite.h"
#include "cli/CliHelp.h"
#include <memory>

namespace {

// Built from the four version numbers given at build time.
QString VersionText()
{
    return QStringLiteral("velquist-cli %1.%2.%3.%4")
        .arg(VQ_VERSION_MAJOR).arg(VQ_VERSION_MINOR).arg(VQ_VERSION_PATCH).arg(VQ_VERSION_TWEAK);
}

}  // namespace

CCliApp::CCliApp(const QString &programDir, CCliConsole &console) : m_strProgramDir(programDir), m_console(console) {}

std::atomic_bool &CCliApp::CancelFlag()
{
    // One flag for the whole process, made on first use; the signal handler and every command see
    // the same object through the context.
    static std::atomic_bool flag{false};
    return flag;
}

QString CCliApp::HelpText()
{
    // The exit-code table comes from CliHelp, so the general help and each command's help list the
    // same codes.
    return QStringLiteral(
               "Usage: velquist-cli COMMAND [OPTIONS]\n"
               "\n"
               "Velquist for scripts and production lines: reads, writes, compares and downloads\n"
               "the parameters of servo drives over Modbus RTU as fast as the RS-485 line allows,\n"
               "with the window's knowledge of the series (workbook, scaling, marks, parameter\n"
               "files), its Init/Config.bin line settings and its COM numbers.\n"
               "\n"
               "Commands:\n"
               "  ports      the serial ports: COM number, device, /dev/serial/by-id/ name\n"
               "  scan       find the drives that answer on a bus, at each line setting\n"
               "  read       read parameters of a drive, or save the whole set to a parameter file\n"
               "  write      write parameters, checked as the edit dialog checks them, and read\n"
               "             them back\n"
               "  diff       the rows in which a parameter file differs from a drive or another file\n"
               "  download   write a parameter file to drives: only what differs, then read it back\n"
               "  monitor    speed, DC bus voltage, current, given and feedback values, run state\n"
               "             and alarm, with time stamps\n"
               "\n"
               "velquist-cli COMMAND --help describes a command and all its options.\n"
               "  --help       this text\n"
               "  --version    the program's version\n"
               "\n")
           + CliHelp::ExitCodes()
           + QStringLiteral(
               "\n"
               "Examples:\n"
               "  velquist-cli scan --port COM1 --baud 115200 --parity N\n"
               "  velquist-cli read --port COM1 --id 1 --out drive1.txt\n"
               "  velquist-cli download drive1.txt --port COM1,COM2 --ids 1-8\n");
}

int CCliApp::Run(const QStringList &args)
{
    if (args.isEmpty()) {
        m_console.Fail(QStringLiteral("no command given (see velquist-cli --help)"));
        return EXIT_USAGE;
    }
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        // "help read" becomes the run of "read --help", so the command prints its own help; words
        // after the command's name are dropped.
        if (command == QLatin1String("help") && !rest.isEmpty())
            return Run({rest.first(), QStringLiteral("--help")});
        m_console.Out(HelpText());
        return EXIT_DONE;
    }
    if (command == QLatin1String("--version")) {
        m_console.Out(VersionText());
        return EXIT_DONE;
    }

    // The context holds pointers to this object's console and to the static flag, so it must not
    // outlive this CCliApp.
    const CCliContext ctx{m_strProgramDir, &m_console, &CancelFlag()};
    std::unique_ptr<CCliCommand> cmd;
    if (command == QLatin1String("ports"))
        cmd = std::make_unique<CCmdPorts>(ctx);
    else if (command == QLatin1String("scan"))
        cmd = std::make_unique<CCmdScan>(ctx);
    else if (command == QLatin1String("read"))
        cmd = std::make_unique<CCmdRead>(ctx);
    else if (command == QLatin1String("write"))
        cmd = std::make_unique<CCmdWrite>(ctx);
    else if (command == QLatin1String("diff"))
        cmd = std::make_unique<CCmdDiff>(ctx);
    else if (command == QLatin1String("download"))
        cmd = std::make_unique<CCmdDownload>(ctx);
    else if (command == QLatin1String("monitor"))
        cmd = std::make_unique<CCmdMonitor>(ctx);
    if (!cmd) {
        m_console.Fail(QStringLiteral("unknown command \"%1\" (see velquist-cli --help)").arg(command));
        return EXIT_USAGE;
    }
    const int code = cmd->Run(rest);
    // A cancelled run that ended with EXIT_DONE becomes EXIT_FAILED. One that ended with
    // EXIT_USAGE or EXIT_FILE keeps its code, since WorseExit ranks those above a failure.
    if (CancelFlag().load() && !cmd->CancelIsTheEnd()) {
        m_console.Fail(QStringLiteral("cancelled"));
        return WorseExit(code, EXIT_FAILED);
    }
    return code;
}
