#include "CSimFaultInjector.h"

CSimFaultInjector::Kind CSimFaultInjector::Choose(bool broadcast)
{
    Kind kind = NONE;
    if (!broadcast && std::uniform_real_distribution<double>(0, 1)(m_Random) < m_dRate)
        kind = Kind(std::uniform_int_distribution<int>(NONE + 1, KINDS - 1)(m_Random));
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
    return kind >= NONE && kind < KINDS ? NAMES[kind] : "?";
}

QString CSimFaultInjector::Counts() const
{
    QString out;
    for (int k = NONE; k < KINDS; ++k)
        out += QStringLiteral("%1%2 %3").arg(out.isEmpty() ? QString() : QStringLiteral(" "),
                                              QLatin1String(Name(Kind(k))))
                   .arg(m_Count[k]);
    return out;
}
