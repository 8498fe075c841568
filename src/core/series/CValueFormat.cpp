#include "core/series/CValueFormat.h"
#include "core/series/CDefinitionTables.h"
#include <climits>
#include <iterator>

namespace {

constexpr qint64 POW10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                            1000000000, 10000000000LL};
// The edit field shows at most five decimals (FormatEditValue).
constexpr int MAX_EDIT_DECIMALS = 5;

// Magnitude and sign of a raw value. A 16-bit register holds a negative setting as its
// two's complement, which shows as a value above the maximum near 65536.
qint64 Magnitude(qint32 raw, const QString &width, qint32 min, qint32 max, bool *negative)
{
    const qint64 v = raw;
    const qint64 absMin = min < 0 ? -qint64(min) : qint64(min);
    if (width == QLatin1String("16") && v > max && 65536 - absMin <= v && v < 65536) {
        *negative = true;
        return 65536 - v;
    }
    *negative = v < 0;
    return v < 0 ? -v : v;
}

}  // namespace

QString CValueFormat::Format(qint32 raw, const QString &width, int decimals, qint32 min,
                             qint32 max, int maxDecimals)
{
    bool negative = false;
    const qint64 m = Magnitude(raw, width, min, max, &negative);
    QString text;
    if (decimals >= 1 && decimals <= maxDecimals) {
        const qint64 p = POW10[decimals];
        text = QString::number(m / p) + u'.'
            + QStringLiteral("%1").arg(m % p, decimals, 10, QLatin1Char('0'));
    } else {
        text = QString::number(m);
    }
    return negative ? u'-' + text : text;
}

QString CValueFormat::FormatParamValue(const CDefinitionTables &defs, int row)
{
    if (row < 0 || row >= PARAM_ROWS)
        return QString();
    const QString *t = defs.m_ParamText[row];
    const int *n = defs.m_ParamNum[row];
    // The list shows at most four decimals; a five-decimal value appears raw. The sign
    // stands in front of the number and its unit.
    QString text = FormatListValue(defs.m_ParamValue[row], t[PT_WIDTH], n[PN_DECIMALS], n[PN_MIN], n[PN_MAX]);
    if (t[PT_UNIT] != TextNull())
        text += t[PT_UNIT];
    return text;
}

QString CValueFormat::FormatListValue(qint32 raw, const QString &width, int decimals, qint32 min, qint32 max)
{
    return Format(raw, width, decimals, min, max, 4);
}

QString CValueFormat::FormatEditValue(qint32 raw, const QString &width, int decimals, qint32 min,
                                      qint32 max)
{
    return Format(raw, width, decimals, min, max, MAX_EDIT_DECIMALS);
}

SCALED_VALUE CValueFormat::ParseScaledValue(const QString &text, int decimals)
{
    SCALED_VALUE r;
    const int point = text.indexOf(u'.');
    const int fraction = point < 0 ? 0 : int(text.size()) - point - 1;
    QString s = text;
    if (s.count(u'.') >= 2)
        return r;
    s.remove(u'.');
    for (const QChar c : s) {
        if (c != u'-' && (c < u'0' || c > u'9'))
            return r;
    }
    bool negative = false;
    if (s.startsWith(u'-')) {
        negative = true;
        s.remove(0, 1);
    }
    // The leading number only: a later minus sign ends it.
    qint64 n = 0;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            break;
        n = n * 10 + (c.unicode() - u'0');
        if (n > qint64(1) << 31)
            return r;  // beyond any 32-bit value
    }
    // The field shows a value with 0 to 5 decimals; a row whose Decimals cell holds
    // anything else (a damaged workbook) cannot take a typed value in the scaling it is
    // shown with, so it takes none. An empty cell reads as no decimals, as it is shown.
    if (decimals == CELL_NONE)
        decimals = 0;
    if (decimals < 0 || decimals > MAX_EDIT_DECIMALS)
        return r;
    qint64 v = negative ? -n : n;
    if (v > INT_MAX)
        return r;
    // fraction counts characters of the text, decimals is at most 5: no overflow here.
    const qint64 shift = qint64(decimals) - qint64(fraction);
    if (shift > 0)
        v *= POW10[shift];
    else if (shift < 0)
        v = -shift < qint64(std::size(POW10)) ? v / POW10[-shift] : 0;  // truncates toward zero
    if (v > INT_MAX || v < INT_MIN)
        return r;
    r.nValue = qint32(v);
    r.nTyped = n;
    r.bValid = true;
    return r;
}
