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
    bool bTrace = false;    // --trace or -v: every frame
    bool bVerbose = false;  // -v: notes on the line as well

    // Reads the options; the port and line settings default to those of Init/Config.bin
    // as the load put them into defs. Returns an empty text or what is wrong.
    // scanLists: --baud and --parity are lists the scan tries, not settings.
    // portsOptional: without --port there are no buses yet (restore takes them from its
    // backup), and that is no error.
    QString Read(const CCliArgs &args, const CDefinitionTables &defs, int defaultTimeoutMs, bool scanLists = false,
                 bool portsOptional = false);
    // The one place a --port word is read: "COM3" (any case) as COM 3 (COM numbers go
    // from 1 to 255: COM0 and COM256 are refused, not taken for file names), a network
    // address in its full form (socket://, rfc2217://, modbus-tcp://), anything else as a
    // device path. Returns an empty text or what is wrong.
    static QString ParsePort(const QString &text, CLI_BUS *bus);
    // The settings text with --baud, --parity, --data-bits and --stop-bits applied.
    static QString ApplyLineOptions(const CCliArgs &args, const QString &settings, bool scanLists, QString *error);
};
