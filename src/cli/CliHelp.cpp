/*
 * Builds the help paragraphs of the command line: the bus options, the workbook option, the exit
 * codes and the output formats. BusOptions joins fixed blocks, picks the list or single-value
 * wording for baud, parity and retries, and ends with the workbook line. Output builds three
 * sentences and reflows each one through Wrap at a two-space indent, so they are written without
 * line breaks of their own.
 */
#include "cli/CliHelp.h"
#include <QRegularExpression>

namespace CliHelp {

// defaultTimeoutMs only fills the %1 of the timeout line. scan switches the baud and parity lines
// to their list form and gives retries a default of 0.
QString BusOptions(int defaultTimeoutMs, bool scan)
{
    QString text = QStringLiteral(
        "Bus options:\n"
        "  --port P[,P...]    COMn (1 to 255), or a device path (/dev/ttyUSB0, a\n"
        "                     /dev/serial/by-id/ name), or a network port: socket://HOST:PORT\n"
        "                     (RTU over TCP to a serial device server), rfc2217://HOST:PORT\n"
        "                     (the same, line settings sent to the server),\n"
        "                     modbus-tcp://HOST[:PORT] (a Modbus TCP gateway, port 502 by\n"
        "                     default; the ID is the unit identifier). COM numbers are those\n"
        "                     of the window: velquist-cli ports lists them. Several ports,\n"
        "                     comma-separated, are worked at once, each in its own thread.\n"
        "                     Default: the port saved in Init/Config.bin.\n");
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
        "  --stop-bits N      1 or 2 (1.5 where the system has it)\n"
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
    // The workbook line comes last, and WorkbookOption also gives it on its own.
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
        "Exit codes: 0 done; 1 a drive or the line failed; 2 wrong usage; 3 a file could not be\n"
        "read or written, or was refused (standard output too: > /dev/full fails); 4 a value or\n"
        "row was refused (all else done); 5 differences found (diff, backup --fail-on-change);\n"
        "130 interrupted by SIGINT (Ctrl+C) or SIGTERM: every wait ends at once, every drive\n"
        "gets its summary line; a second signal ends the program at once. Every failure is\n"
        "one line on standard error. A progress bar is drawn on standard error when it is a\n"
        "terminal.\n");
}

QString Output(const QString &itemsKey, const QString &driveFields, const QString &itemFields,
               const QStringList &csvColumns)
{
    QString json = QStringLiteral(
                       "--json: one JSON document, {\"schema\": 1, \"command\", \"exit\", ..., \"ports\": [PORT]}; PORT: "
                       "{\"port\", \"status\", \"error\", \"drives\": [DRIVE]}; DRIVE: {\"id\", \"status\", \"error\", ")
                   + (driveFields.isEmpty() ? QString() : driveFields + QStringLiteral(", "))
                   + QStringLiteral("\"%1\": [ITEM]}; %2.").arg(itemsKey, itemFields);
    const QString csv = QStringLiteral("--csv: the header %1, then one line per ITEM (a drive or a port with none: "
                                       "one line with its status and error).")
                            .arg(csvColumns.join(QLatin1Char(',')));
    const QString common = QStringLiteral(
        "\"status\" is ok, failed, refused or interrupted, \"error\" says why (empty when ok); "
        "\"value\" is the value as the window shows it, \"raw\" the number it stands for, signed as the "
        "row's Min..Max implies; a value not known is null in JSON and empty in CSV.");
    // Each paragraph is reflowed to the default width of 88 at a two-space indent, and each ends
    // with a newline.
    return QStringLiteral("Output:\n") + Wrap(json, 2) + Wrap(csv, 2) + Wrap(common, 2);
}

QString Wrap(const QString &text, int indent, int width)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Any run of whitespace, line breaks included, separates words. Text with no words gives an
    // empty result.
    const QStringList words = text.split(space, Qt::SkipEmptyParts);
    QString out, line;
    for (const QString &w : words) {
        // A line is broken only when it already holds a word, so a word longer than the width
        // stands alone on an overlong line. For example, with width 88 and indent 2, a line of 80
        // characters takes a 5-character word (2+80+1+5=88) but not a 6-character one.
        if (!line.isEmpty() && indent + line.size() + 1 + w.size() > width) {
            out += QString(indent, QLatin1Char(' ')) + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + w;
    }
    // Flushes the last, partly filled line.
    if (!line.isEmpty())
        out += QString(indent, QLatin1Char(' ')) + line + QLatin1Char('\n');
    return out;
}

}  // namespace CliHelp
