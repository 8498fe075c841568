#pragma once
#include "core/line/CSerialLink.h"
#include <QList>
#include <QString>

class CCliArgs;
struct CDefinitionTables;

// One bus to work on: a port as the user named it.
struct CLI_BUS {
    QString strPort;  // "COM3", a device path, or a network address ("modbus-tcp://10.0.0.5:502")
    int nCom = 0;     // the COM number; 0 opens strPort as a device path or network address
};

// The common bus options of a command: ports, line settings, time-out, retries, trace.
struct CCliLine {
    QList<CLI_BUS> buses;
    QString strSettings;  // "115200,N,8,1"
    int nTimeoutMs = 100;
    int nConnectTimeoutMs = 2000;  // network ports
    int nRetries = 2;
    bool bRetriesSet = false;
    bool bTrace = false;

    // Reads the options; the port and line settings default to those of Init/Config.bin
    // as the load put them into defs. Returns an empty text or what is wrong.
    // scanLists: --baud and --parity are lists the scan tries, not settings.
    QString Read(const CCliArgs &args, const CDefinitionTables &defs, int defaultTimeoutMs, bool scanLists = false);
    // "COM3" (any case) as 3, a network address in its full form, anything else as a device
    // path. *error says what is wrong with a network address.
    static CLI_BUS ParsePort(const QString &text, QString *error = nullptr);
    // The settings text with --baud, --parity, --data-bits and --stop-bits applied.
    static QString ApplyLineOptions(const CCliArgs &args, const QString &settings, bool scanLists, QString *error);
};
