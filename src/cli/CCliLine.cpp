#include "cli/CCliLine.h"
#include "cli/CCliArgs.h"
#include "core/line/CNetAddress.h"
#include "core/series/CDefinitionTables.h"
#include <QRegularExpression>

CLI_BUS CCliLine::ParsePort(const QString &text, QString *error)
{
    static const QRegularExpression com(QStringLiteral("^COM(\\d{1,3})$"), QRegularExpression::CaseInsensitiveOption);
    CLI_BUS bus;
    const QString t = text.trimmed();
    if (CNetAddress::LooksLikeNetwork(t)) {
        CNetAddress a;
        const QString bad = CNetAddress::Parse(t, &a);
        if (error)
            *error = bad;
        bus.strPort = bad.isEmpty() ? a.Text() : t;
        return bus;
    }
    const auto m = com.match(t);
    if (m.hasMatch() && m.captured(1).toInt() >= 1 && m.captured(1).toInt() <= 255) {
        bus.nCom = m.captured(1).toInt();
        bus.strPort = QStringLiteral("COM%1").arg(bus.nCom);
    } else {
        bus.strPort = t;
    }
    return bus;
}

QString CCliLine::ApplyLineOptions(const CCliArgs &args, const QString &settings, bool scanLists, QString *error)
{
    QStringList parts = settings.split(QLatin1Char(','));
    if (parts.size() != 4)
        parts = QStringList{QStringLiteral("115200"), QStringLiteral("N"), QStringLiteral("8"), QStringLiteral("1")};
    const char *names[] = {"baud", "parity", "data-bits", "stop-bits"};
    for (int i = scanLists ? 2 : 0; i < 4; ++i) {
        const QString name = QLatin1String(names[i]);
        if (args.IsSet(name))
            parts[i] = args.Value(name).trimmed().toUpper();
    }
    const QString text = parts.join(QLatin1Char(','));
    const QString bad = CSerialLink::ParseSettings(text, nullptr);
    if (!bad.isEmpty()) {
        // Name the option that made the settings wrong.
        if (error)
            *error = QStringLiteral("line settings %1 are not valid: check --baud (a rate), --parity (N, E or O), "
                                    "--data-bits (5 to 8) and --stop-bits (1, 1.5 or 2)")
                         .arg(text);
        return QString();
    }
    if (parts[1] != QLatin1String("N") && parts[1] != QLatin1String("E") && parts[1] != QLatin1String("O")) {
        if (error)
            *error = QStringLiteral("--parity takes N, E or O");
        return QString();
    }
    return text;
}

QString CCliLine::Read(const CCliArgs &args, const CDefinitionTables &defs, int defaultTimeoutMs, bool scanLists)
{
    buses.clear();
    if (args.IsSet(QStringLiteral("port"))) {
        for (const QString &p : args.Value(QStringLiteral("port")).split(QLatin1Char(','))) {
            QString bad;
            const CLI_BUS bus = ParsePort(p, &bad);
            if (!bad.isEmpty())
                return QStringLiteral("--port: %1").arg(bad);
            if (bus.strPort.isEmpty())
                return QStringLiteral("--port takes COMn, a device path or a network address, several comma-separated");
            for (const CLI_BUS &other : buses) {
                if (other.strPort == bus.strPort)
                    return QStringLiteral("--port names %1 twice").arg(bus.strPort);
            }
            buses.append(bus);
        }
    } else if (defs.m_nComPort > 0) {
        buses.append(ParsePort(QStringLiteral("COM%1").arg(defs.m_nComPort)));
    } else {
        return QStringLiteral("no port: Init/Config.bin names none, give --port");
    }

    QString error;
    strSettings = ApplyLineOptions(args, defs.m_strCommSettings, scanLists, &error);
    if (!error.isEmpty())
        return error;
    error = args.Int(QStringLiteral("timeout-ms"), defaultTimeoutMs, 1, 60000, &nTimeoutMs);
    if (error.isEmpty())
        error = args.Int(QStringLiteral("retries"), 2, 0, 20, &nRetries);
    if (error.isEmpty())
        error = args.Int(QStringLiteral("connect-timeout-ms"), 2000, 1, 600000, &nConnectTimeoutMs);
    bRetriesSet = args.IsSet(QStringLiteral("retries"));
    bTrace = args.IsSet(QStringLiteral("trace"));
    return error;
}
