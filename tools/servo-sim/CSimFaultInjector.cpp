/*
 * Decides for each request whether its answer is spoiled and, if so, how, then alters the answer
 * bytes for the kinds that act on the frame itself. Choose draws a fault with probability m_dRate
 * and picks one of m_Kinds evenly, counting every outcome. Spoil handles the byte-level kinds,
 * while CSimLine acts on other-slave, the exceptions and silence. A single mt19937, seeded once,
 * feeds every draw, so the same seed and the same requests give the same faults.
 */
#include "CSimFaultInjector.h"
#include <QStringList>

CSimFaultInjector::CSimFaultInjector(double rate, unsigned seed) : m_dRate(rate), m_Random(seed)
{
    // Starts with every kind, so Choose never picks from an empty list.
    SetKinds(QString());
}

QString CSimFaultInjector::SetKinds(const QString &names)
{
    const QString text = names.trimmed();
    QList<Kind> kinds;
    if (text.isEmpty() || text == QLatin1String("all")) {
        // Begins past NONE, so "clean" cannot be chosen as a fault.
        for (int k = NONE + 1; k < KINDS; ++k)
            kinds.append(Kind(k));
    } else {
        for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString name = part.trimmed();
            int k = NONE + 1;
            while (k < KINDS && name != QLatin1String(Name(Kind(k))))
                ++k;
            // Returns before m_Kinds is assigned, so a bad list leaves the previous kinds in
            // force.
            if (k == KINDS)
                return QStringLiteral("\"%1\" is not a fault kind; the kinds are %2").arg(name, AllNames());
            // Duplicates are dropped, so "late,late" does not make late twice as likely.
            if (!kinds.contains(Kind(k)))
                kinds.append(Kind(k));
        }
    }
    // Reached by a text such as " , " that splits into no names.
    if (kinds.isEmpty())
        return QStringLiteral("no fault kind given; the kinds are %1").arg(AllNames());
    m_Kinds = kinds;
    return QString();
}

CSimFaultInjector::Kind CSimFaultInjector::Choose(bool broadcast)
{
    Kind kind = NONE;
    // A broadcast takes no random draw at all and is counted as clean.
    if (!broadcast && std::uniform_real_distribution<double>(0, 1)(m_Random) < m_dRate)
        kind = m_Kinds[std::uniform_int_distribution<int>(0, int(m_Kinds.size()) - 1)(m_Random)];
    ++m_Count[kind];
    return kind;
}

void CSimFaultInjector::Spoil(Kind kind, QByteArray *frame, int *delayMs)
{
    const auto randomBytes = [this] {
        QByteArray b;
        const int n = std::uniform_int_distribution<int>(1, 4)(m_Random);
        for (int i = 0; i < n; ++i)
            b += char(std::uniform_int_distribution<int>(0, 255)(m_Random));
        return b;
    };
    switch (kind) {
    case BAD_CRC:
        (*frame)[frame->size() - 1] = char(frame->back() ^ (1 + std::uniform_int_distribution<int>(0, 254)(m_Random)));
        break;
    case LATE:
        *delayMs = m_nLateMs;
        break;
    case GARBAGE_BEFORE:
        frame->prepend(randomBytes());
        break;
    case GARBAGE_AFTER:
        frame->append(randomBytes());
        break;
    case TRUNCATED:
        // Keeps 1 to size-1 bytes, so a 4-byte frame is cut to 1, 2 or 3 bytes.
        frame->truncate(std::uniform_int_distribution<int>(1, int(frame->size()) - 1)(m_Random));
        break;
    default:
        break;
    }
}

const char *CSimFaultInjector::Name(Kind kind)
{
    static const char *const NAMES[KINDS] = {"clean", "bad-crc", "other-slave", "late", "garbage-before",
                                             "garbage-after", "truncated", "exception", "exception-short",
                                             "silence"};
    // Any value outside the enum yields "?".
    return kind >= NONE && kind < KINDS ? NAMES[kind] : "?";
}

QString CSimFaultInjector::AllNames()
{
    QStringList names;
    for (int k = NONE + 1; k < KINDS; ++k)
        names.append(QLatin1String(Name(Kind(k))));
    return names.join(QLatin1Char(','));
}

QString CSimFaultInjector::Counts() const
{
    QString out;
    // Includes NONE and puts a space only between items, giving "clean 12 bad-crc 3 ...".
    for (int k = NONE; k < KINDS; ++k)
        out += QStringLiteral("%1%2 %3").arg(out.isEmpty() ? QString() : QStringLiteral(" "),
                                              QLatin1String(Name(Kind(k))))
                   .arg(m_Count[k]);
    return out;
}
