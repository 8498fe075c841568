#pragma once
#include <QString>
#include <atomic>

class CCliConsole;

// What every command of velquist-cli works with.
struct CCliContext {
    QString strProgramDir;  // the program folder; empty for the executable's own
    CCliConsole *pConsole = nullptr;
    const std::atomic_bool *pCancel = nullptr;  // set by SIGINT and SIGTERM
};
