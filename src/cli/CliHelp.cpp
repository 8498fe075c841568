#include "cli/CliHelp.h"

namespace CliHelp {

QString BusOptions(int defaultTimeoutMs, bool scan)
{
    QString text = QStringLiteral(
        "Bus options:\n"
        "  --port P[,P...]    COMn, or a device path (/dev/ttyUSB0, a /dev/serial/by-id/ name),\n"
        "                     or a network port: socket://HOST:PORT (RTU over TCP to a serial\n"
        "                     device server), rfc2217://HOST:PORT (the same, line settings sent\n"
        "                     to the server), modbus-tcp://HOST[:PORT] (a Modbus TCP gateway,\n"
        "                     port 502 by default; the ID is the unit identifier).\n"
        "                     COM numbers are those of the window: velquist-cli ports lists them.\n"
        "                     Several ports, comma-separated, are worked at once, each in its\n"
        "                     own thread. Default: the port saved in Init/Config.bin (COM1 when\n"
        "                     there is none).\n");
    if (scan) {
        text += QStringLiteral(
            "  --baud N[,N...]    baud rates to try (default 9600,19200,38400,57600,115200)\n"
            "  --parity P[,P...]  parities to try, N, E or O (default N,E,O)\n");
    } else {
        text += QStringLiteral(
            "  --baud N           baud rate          } default: the line settings saved in\n"
            "  --parity P         N, E or O          } Init/Config.bin, else 115200,N,8,1\n");
    }
    text += QStringLiteral(
        "  --data-bits N      5 to 8\n"
        "  --stop-bits N      1, 1.5 or 2\n"
        "  --timeout-ms MS    how long a drive has to begin its answer once the request has\n"
        "                     left the line, and the longest pause within it (default %1)\n")
                .arg(defaultTimeoutMs);
    if (scan) {
        text += QStringLiteral(
            "  --retries N        repeats after a time-out or a rejected answer (default 0 for\n"
            "                     a scan: every ID is asked once)\n");
    } else {
        text += QStringLiteral(
            "  --retries N        repeats after a time-out or a rejected answer (bad CRC, another\n"
            "                     slave, wrong length); never after an exception (default 2)\n");
    }
    text += QStringLiteral(
        "  --connect-timeout-ms MS  how long a network port has to connect (default 2000)\n");
    text += QStringLiteral(
        "  --trace            every frame sent and received, in hex with a time stamp in\n"
        "                     seconds, on standard error, with the reason a reply was not used\n");
    text += WorkbookOption();
    return text;
}

QString WorkbookOption()
{
    return QStringLiteral(
        "  --workbook PATH    series definition workbook (default: Inverter/KL850.dat beside\n"
        "                     the program, as the window loads it)\n");
}

QString ExitCodes()
{
    return QStringLiteral(
        "Exit codes: 0 done, 1 a drive or the line failed (or refused a value), 2 wrong usage,\n"
        "3 a file could not be read or written, or was refused, 4 a value or row was refused\n"
        "(all else done). Every failure is one line on standard error.\n"
        "A progress bar is drawn on standard error when it is a terminal; Ctrl+C stops\n"
        "within one time-out.\n");
}

}  // namespace CliHelp
