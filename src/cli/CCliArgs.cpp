/*
 * Collects one command's option definitions in a QCommandLineParser, together with the long name
 * of each, then parses the words after the command name. The constructor adds help, quiet and
 * verbose to every command. The Add calls must come before Parse, since the parser knows only the
 * options added by then. The checks return an error text that is empty when the value is good.
 */
#include "cli/CCliArgs.h"

CCliArgs::CCliArgs()
{
    // A single dash followed by a word is read as a long option, so -help means --help and is not
    // taken as the letters h, e, l and p.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Every command takes these, after its name as well as before it.
    AddFlag(QStringList{QStringLiteral("h"), QStringLiteral("help")}, QString());
    AddFlag(QStringList{QStringLiteral("q"), QStringLiteral("quiet")}, QString());
    AddFlag(QStringList{QStringLiteral("v"), QStringLiteral("verbose")}, QString());
}

void CCliArgs::AddFlag(const QStringList &names, const QString &help)
{
    m_parser.addOption(QCommandLineOption(names, help));
    // The last name is recorded because these lists give the one-letter form first and the long
    // form last.
    m_Names.append(names.last());
}

void CCliArgs::AddOutputOptions()
{
    AddFlag(QStringLiteral("json"), QString());
    AddFlag(QStringLiteral("csv"), QString());
}

void CCliArgs::AddFlag(const QString &name, const QString &help)
{
    m_parser.addOption(QCommandLineOption(name, help));
    m_Names.append(name);
}

void CCliArgs::AddValue(const QString &name, const QString &valueName, const QString &help)
{
    m_parser.addOption(QCommandLineOption(name, help, valueName));
    m_Names.append(name);
}

void CCliArgs::AddBusOptions()
{
    AddValue(QStringLiteral("port"), QStringLiteral("P"), QString());
    AddValue(QStringLiteral("baud"), QStringLiteral("N"), QString());
    AddValue(QStringLiteral("parity"), QStringLiteral("P"), QString());
    AddValue(QStringLiteral("data-bits"), QStringLiteral("N"), QString());
    AddValue(QStringLiteral("stop-bits"), QStringLiteral("N"), QString());
    AddValue(QStringLiteral("timeout-ms"), QStringLiteral("MS"), QString());
    AddValue(QStringLiteral("retries"), QStringLiteral("N"), QString());
    AddValue(QStringLiteral("connect-timeout-ms"), QStringLiteral("MS"), QString());
    AddFlag(QStringLiteral("trace"), QString());
}

void CCliArgs::AddWorkbookOption()
{
    AddValue(QStringLiteral("workbook"), QStringLiteral("PATH"), QString());
}

QString CCliArgs::Parse(const QStringList &args)
{
    // The parser takes the program name first.
    if (!m_parser.parse(QStringList{QStringLiteral("velquist-cli")} + args))
        return m_parser.errorText();
    return QString();
}

QString CCliArgs::Int(const QString &name, int fallback, int lo, int hi, int *out) const
{
    // A missing option takes the fallback without a range check, so a caller may pass a fallback
    // outside lo..hi.
    if (!m_parser.isSet(name)) {
        *out = fallback;
        return QString();
    }
    bool ok = false;
    const int v = m_parser.value(name).trimmed().toInt(&ok);
    // Example: --retries 9 with a range of 0 to 5 fails, and the text quotes the value as typed,
    // before trimming.
    if (!ok || v < lo || v > hi)
        return QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
            .arg(name).arg(lo).arg(hi).arg(m_parser.value(name));
    *out = v;
    return QString();
}

QString CCliArgs::ParseIdList(const QString &text, int lo, int hi, QList<int> *ids)
{
    ids->clear();
    const QString bad = QStringLiteral("\"%1\" is not a list of IDs from %2 to %3 (for example 1-8,10)")
                            .arg(text).arg(lo).arg(hi);
    // Example: "1-3,2,5" gives 1, 2, 3, 5. A repeated ID keeps its first place. "8-1", "1-2-3" and
    // an empty part such as the one in "1,,2" return the error.
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QStringList ends = part.trimmed().split(QLatin1Char('-'));
        if (ends.size() > 2)
            return bad;
        bool ok1 = false, ok2 = true;
        const int first = ends[0].trimmed().toInt(&ok1);
        int last = first;
        if (ends.size() == 2)
            last = ends[1].trimmed().toInt(&ok2);
        if (!ok1 || !ok2 || first < lo || last > hi || first > last)
            return bad;
        for (int id = first; id <= last; ++id) {
            if (!ids->contains(id))
                ids->append(id);
        }
    }
    return QString();
}

QString CCliArgs::ParseIntList(const QString &name, const QString &text, int lo, int hi, QList<int> *out)
{
    out->clear();
    // Unlike ParseIdList, repeats are kept; one bad part fails the whole list, and the error
    // quotes the whole text.
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        if (!ok || v < lo || v > hi)
            return QStringLiteral("--%1 takes whole numbers from %2 to %3, not \"%4\"").arg(name).arg(lo).arg(hi).arg(text);
        out->append(v);
    }
    return QString();
}
