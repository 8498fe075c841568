#pragma once
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

// Exit codes of velquist-cli.
enum CliExit {
    EXIT_DONE = 0,    // everything asked was done
    EXIT_FAILED = 1,  // a drive or the line failed, or a drive refused a value
    EXIT_USAGE = 2,   // wrong usage
    EXIT_FILE = 3,    // a file could not be read or written, or was refused
    EXIT_REFUSED = 4, // a value or row was refused (not a value, out of range, mark, run state)
};

// The exit code of two outcomes together: a refused value (4) says that all else was
// done, so any failure outranks it.
inline int WorseExit(int a, int b)
{
    auto rank = [](int code) { return code == EXIT_REFUSED ? 1 : code == EXIT_DONE ? 0 : code + 1; };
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
    void AddWorkbookOption();
    void AddFlag(const QString &name, const QString &help);
    void AddValue(const QString &name, const QString &valueName, const QString &help);

    // args: the words after the command name. Returns an empty text or what is wrong.
    QString Parse(const QStringList &args);

    bool IsSet(const QString &name) const { return m_parser.isSet(name); }
    QString Value(const QString &name) const { return m_parser.value(name); }
    QStringList Positional() const { return m_parser.positionalArguments(); }
    bool WantsHelp() const { return m_parser.isSet(QStringLiteral("help")); }

    // A whole number option within lo..hi, or fallback when not given.
    QString Int(const QString &name, int fallback, int lo, int hi, int *out) const;

    // "1-8,10,12-13" as a list of numbers within lo..hi, in the order given.
    static QString ParseIdList(const QString &text, int lo, int hi, QList<int> *ids);
    // A comma-separated list of whole numbers within lo..hi ("9600,115200").
    static QString ParseIntList(const QString &name, const QString &text, int lo, int hi, QList<int> *out);

private:
    QCommandLineParser m_parser;
};
