#pragma once
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

// Exit codes of velquist-cli.
enum CliExit {
    EXIT_DONE = 0,          // everything asked was done
    EXIT_FAILED = 1,        // a drive or the line failed
    EXIT_USAGE = 2,         // wrong usage
    EXIT_FILE = 3,          // a file (standard output too) could not be read or written, or was refused
    EXIT_REFUSED = 4,       // a value or row was refused (not a value, out of range, mark, run state)
    EXIT_DIFFERENT = 5,     // differences found (diff, backup --fail-on-change), all else done
    EXIT_INTERRUPTED = 130, // ended by SIGINT or SIGTERM
};

// The exit code of two outcomes together: a refused value (4) and differences found (5)
// say that all else was done, so any failure outranks them; an interruption outranks all.
inline int WorseExit(int a, int b)
{
    auto rank = [](int code) {
        switch (code) {
        case EXIT_DONE: return 0;
        case EXIT_REFUSED: return 1;
        case EXIT_DIFFERENT: return 2;
        case EXIT_INTERRUPTED: return 10;
        default: return code + 2;
        }
    };
    return rank(a) >= rank(b) ? a : b;
}

// The options of one command: the common ones of every bus command and the command's
// own, parsed with QCommandLineParser. Value checks return an error text, empty when the
// value is good.
class CCliArgs
{
public:
    CCliArgs();

    // --port, --baud, --parity, --data-bits, --stop-bits, --timeout-ms, --retries, --trace,
    // --connect-timeout-ms
    void AddBusOptions();
    // --json and --csv
    void AddOutputOptions();
    void AddWorkbookOption();
    void AddFlag(const QString &name, const QString &help);
    void AddFlag(const QStringList &names, const QString &help);
    void AddValue(const QString &name, const QString &valueName, const QString &help);

    // args: the words after the command name. Returns an empty text or what is wrong.
    QString Parse(const QStringList &args);

    bool IsSet(const QString &name) const { return m_parser.isSet(name); }
    QString Value(const QString &name) const { return m_parser.value(name); }
    // Every value of an option given several times.
    QStringList Values(const QString &name) const { return m_parser.values(name); }
    QStringList Positional() const { return m_parser.positionalArguments(); }
    bool WantsHelp() const { return m_parser.isSet(QStringLiteral("help")); }
    bool Quiet() const { return m_parser.isSet(QStringLiteral("quiet")); }
    bool Verbose() const { return m_parser.isSet(QStringLiteral("verbose")); }
    // The long names of every option the command takes (for the completion test).
    QStringList OptionNames() const { return m_Names; }

    // A whole number option within lo..hi, or fallback when not given.
    QString Int(const QString &name, int fallback, int lo, int hi, int *out) const;

    // "1-8,10,12-13" as a list of numbers within lo..hi, in the order given.
    static QString ParseIdList(const QString &text, int lo, int hi, QList<int> *ids);
    // A comma-separated list of whole numbers within lo..hi ("9600,115200").
    static QString ParseIntList(const QString &name, const QString &text, int lo, int hi, QList<int> *out);

private:
    QCommandLineParser m_parser;
    QStringList m_Names;
};
