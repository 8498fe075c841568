#pragma once
#include <QString>

// How the window's read-all, download and read-back go, as chosen in Communication:
// paced (the engine's tick sends one request every two ticks, 40 ms, as the window always
// has) or as fast as the line allows (the fast master, reads in blocks). Paced unless
// chosen otherwise.
//
// The choice is kept in Init/Transfers.ini beside Config.bin, an INI file ("[Transfers]"
// with "Mode=paced" or "Mode=fast"): Config.bin keeps its 187 bytes and their layout, which
// other copies of the tool and older versions read, and a file of its own leaves the
// user's other settings alone.
class CTransferMode
{
public:
    static QString PathIn(const QString &dataDir);  // <data>/Init/Transfers.ini
    // True when the folder's choice is fast; false (paced) without a file or a choice in it.
    static bool ReadFast(const QString &dataDir);
    // Replaces the file's choice; false with the reason in *error when it cannot be written.
    static bool Write(const QString &dataDir, bool fast, QString *error);
};
