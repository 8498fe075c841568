/*
 * Turns a command's bus options into a CCliLine: ports from --port or the configured COM port,
 * line settings built from the configured ones with option overrides, and the time-out, retry and
 * trace values. ParsePort classifies each port word, ApplyLineOptions assembles and checks the
 * settings text, and Read calls both and stops at the first problem it meets.
 */
#include "cli/CCliLine.h"
#include "cli/CCliArgs.h"
#include "core/line/CNetAddress.h"
#include "core/series/CDefinitionTables.h"
#include <QRegularExpression>

QString CCliLine::ParsePort(const QString &text, CLI_BUS *bus)
{
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    *bus = CLI_BUS();
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("--port takes COMn, a device path or a network address, several comma-separated");
    // Network forms are tried before the COM pattern, and the address is stored as its Text form,
    // which is what Read's duplicate check compares.
    if (CNetAddress::LooksLikeNetwork(t)) {
        CNetAddress addr;
        const QString bad = CNetAddress::Parse(t, &addr);
        if (!bad.isEmpty())
            return QStringLiteral("--port: %1").arg(bad);
        bus->strPort = addr.Text();
        return QString();
    }
    const auto m = com.match(t);
    if (m.hasMatch()) {
        bool ok = false;
        // toInt fails on a digit run too long for an int, which is refused like any number outside
        // 1 to 255; "com07" becomes COM7.
        const int n = m.captured(1).toInt(&ok);
        if (!ok || n < 1 || n > 255)
            return QStringLiteral("--port: COM numbers go from COM1 to COM255, not %1").arg(t);
        bus->nCom = n;
        bus->strPort = QStringLiteral("COM%1").arg(n);
    } else {
        // Any other word, such as a device path, is kept as it was trimmed, with nCom 0.
        bus->strPort = t;
    }
    return QString();
}

QString CCliLine::ApplyLineOptions(const CCliArgs &args, const QString &settings, bool scanLists, QString *error)
{
    QStringList parts = settings.split(QLatin1Char(','));
    // Settings that do not split into exactly four parts fall back to 115200,N,8,1.
    if (parts.size() != 4)
        parts = QStringList{QStringLiteral("115200"), QStringLiteral("N"), QStringLiteral("8"), QStringLiteral("1")};
    const char *names[] = {"baud", "parity", "data-bits", "stop-bits"};
    // With scanLists the baud and parity places keep their configured values, since those options
    // then hold lists for the scan.
    for (int i = scanLists ? 2 : 0; i < 4; ++i) {
        const QString name = QLatin1String(names[i]);
        if (args.IsSet(name))
            parts[i] = args.Value(name).trimmed().toUpper();
    }
    const QString text = parts.join(QLatin1Char(','));
    // A null output makes ParseSettings only validate the text.
    const QString bad = CSerialLink::ParseSettings(text, nullptr);
    if (!bad.isEmpty()) {
        // Name the option that made the settings wrong.
        if (error)
            *error = QStringLiteral("line settings %1 are not valid: check --baud (a rate), --parity (N, E or O), "
                                    "--data-bits (5 to 8) and --stop-bits (1, 1.5 or 2)")
                         .arg(text);
        // Every failure returns an empty text and leaves the reason in *error when error is given.
        return QString();
    }
    // Parity is held to N, E or O here in addition to ParseSettings' check.
    if (parts[1] != QLatin1String("N") && parts[1] != QLatin1String("E") && parts[1] != QLatin1String("O")) {
        if (error)
            *error = QStringLiteral("--parity takes N, E or O");
        return QString();
    }
#ifndef Q_OS_WIN
    // The serial driver knows one or two stop bits only (termios CSTOPB).
    if (parts[3] == QLatin1String("1.5")) {
        if (error)
            *error = QStringLiteral("line settings %1: 1.5 stop bits are not available on this system; "
                                    "give --stop-bits 1 or 2")
                         .arg(text);
        return QString();
    }
#endif
    return text;
}

QString CCliLine::Read(const CCliArgs &args, const CDefinitionTables &defs, int defaultTimeoutMs, bool scanLists,
                       bool portsOptional)
{
    buses.clear();
    if (args.IsSet(QStringLiteral("port"))) {
        // Each comma-separated word is parsed in turn; the first bad word or repeat ends Read with
        // its message, and buses keeps the ports accepted before it.
        for (const QString &p : args.Value(QStringLiteral("port")).split(QLatin1Char(','))) {
            CLI_BUS bus;
            const QString bad = ParsePort(p, &bus);
            if (!bad.isEmpty())
                return bad;
            for (const CLI_BUS &other : buses) {
                if (other.strPort == bus.strPort)
                    return QStringLiteral("--port names %1 twice").arg(bus.strPort);
            }
            buses.append(bus);
        }
    } else if (portsOptional) {
        // The caller names the buses.
    } else if (defs.m_nComPort > 0) {
        CLI_BUS bus;
        // The configured number becomes "COMn" and goes through ParsePort like a typed port.
        ParsePort(QStringLiteral("COM%1").arg(defs.m_nComPort), &bus);
        buses.append(bus);
    } else {
        return QStringLiteral("no port: Init/Config.bin names none, give --port");
    }

    QString error;
    strSettings = ApplyLineOptions(args, defs.m_strCommSettings, scanLists, &error);
    if (!error.isEmpty())
        return error;
    // Each Int call runs only while no error has been found, so the first bad number is the one
    // reported; time-out 1 to 60000 ms, retries 0 to 20 defaulting to 2, connect time-out 1 to
    // 600000 ms defaulting to 2000.
    error = args.Int(QStringLiteral("timeout-ms"), defaultTimeoutMs, 1, 60000, &nTimeoutMs);
    if (error.isEmpty())
        error = args.Int(QStringLiteral("retries"), 2, 0, 20, &nRetries);
    if (error.isEmpty())
        error = args.Int(QStringLiteral("connect-timeout-ms"), 2000, 1, 600000, &nConnectTimeoutMs);
    // Records whether --retries was given at all, apart from its value.
    bRetriesSet = args.IsSet(QStringLiteral("retries"));
    bVerbose = args.Verbose();
    // -v implies frame tracing.
    bTrace = args.IsSet(QStringLiteral("trace")) || bVerbose;
    return error;
}
