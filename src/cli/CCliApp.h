#pragma once
#include <QString>
#include <QStringList>
#include <atomic>

class CCliConsole;

// velquist-cli: picks the command named first and runs it; answers --help and --version.
class CCliApp
{
public:
    // programDir: the program folder (empty for the executable's own); console: where
    // the output goes.
    CCliApp(const QString &programDir, CCliConsole &console);

    // args: the words after the program name. Returns the exit code.
    int Run(const QStringList &args);

    // Set by Ctrl+C (from a signal handler): the commands stop between two requests.
    static std::atomic_bool &CancelFlag();

    static QString HelpText();

private:
    QString m_strProgramDir;
    CCliConsole &m_console;
};
