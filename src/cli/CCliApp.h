#pragma once
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class CCliCommand;
class CCliConsole;
struct CCliContext;

// velquist-cli: picks the command named first and runs it; answers -h/--help and
// -V/--version without loading anything.
class CCliApp
{
public:
    // programDir: the program folder (empty for the executable's own); console: where
    // the output goes.
    CCliApp(const QString &programDir, CCliConsole &console);

    // args: the words after the program name. Returns the exit code; a failed write to
    // standard output makes it EXIT_FILE.
    int Run(const QStringList &args);

    // Set by SIGINT and SIGTERM (CCliInterrupt): the commands end their waits.
    static std::atomic_bool &CancelFlag();

    static QString HelpText();
    static QString VersionText();
    // Every command's name, in the order --help lists them.
    static QStringList Commands();
    // The command of that name, or none.
    static std::unique_ptr<CCliCommand> MakeCommand(const QString &name, const CCliContext &ctx);

private:
    int RunCommand(const QStringList &args);

    QString m_strProgramDir;
    CCliConsole &m_console;
};
