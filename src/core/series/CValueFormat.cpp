/*
 * Converts between raw register values and decimal texts. Both formatters go through Format, which
 * restores the sign of a 16-bit two's-complement value through SignedValue and then inserts the
 * point when the decimals are in range. ParseScaledValue reads edit-field text leniently and
 * ParseStrictValue reads script text exactly; both refuse decimals outside 0..5.
 */
#include "core/series/CValueFormat.h"
#include "core/series/CDefinitionTables.h"
#include <climits>
#include <iterator>

namespace {

// 10^0..10^10. Format and ParseStrictValue index at most 10^5; the division in ParseScaledValue
// uses up to 10^10.
constexpr qint64 POW10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                            1000000000, 10000000000LL};
constexpr int MAX_EDIT_DECIMALS = CValueFormat::MAX_SHOWN_DECIMALS;

}  // namespace

qint64 CValueFormat::SignedValue(qint32 raw, const QString &width, qint32 min, qint32 max)
{
    const qint64 v = raw;
    const qint64 absMin = min < 0 ? -qint64(min) : qint64(min);
    // Example: width 16, min -100, max 100, raw 65531: it exceeds 100 and 65436 ≤ 65531, so it
    // reads -5. Raw 500 stays 500, being below 65436.
    if (width == QLatin1String("16") && v > max && 65536 - absMin <= v && v < 65536)
        return v - 65536;
    return v;
}

QString CValueFormat::Format(qint32 raw, const QString &width, int decimals, qint32 min,
                             qint32 max, int maxDecimals)
{
    const qint64 value = SignedValue(raw, width, min, max);
    const bool negative = value < 0;
    const qint64 m = negative ? -value : value;
    QString text;
    // Example: -1234 with 2 decimals gives 12 and 34, "-12.34"; 5 with 2 decimals pads to "0.05".
    // Decimals of 0, negative or above the limit show the whole number.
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
    // The sign stands in front of the number and its unit.
    QString text = FormatListValue(defs.m_ParamValue[row], t[PT_WIDTH], n[PN_DECIMALS], n[PN_MIN], n[PN_MAX]);
    if (t[PT_UNIT] != TextNull())
        text += t[PT_UNIT];
    return text;
}

QString CValueFormat::FormatListValue(qint32 raw, const QString &width, int decimals, qint32 min, qint32 max)
{
    return Format(raw, width, decimals, min, max, MAX_SHOWN_DECIMALS);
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
    // Counts every character after the first point, minus signs included, measured before the
    // checks below.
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
        // Checked after each digit, so the running number stops just past 2^31 and cannot overflow
        // qint64.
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
    // Example: "1.5" with 2 decimals: n 15, fraction 1, shift 1, so 150. "1.234" with 2 decimals:
    // 1234 / 10 = 123. A shift of 11 or more gives 0.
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

STRICT_VALUE CValueFormat::ParseStrictValue(const QString &text, int decimals)
{
    STRICT_VALUE r;
    if (decimals == CELL_NONE)
        decimals = 0;
    if (decimals < 0 || decimals > MAX_EDIT_DECIMALS) {
        r.strError = QStringLiteral("the parameter's %1 decimals cannot be typed").arg(decimals);
        return r;
    }
    if (text.isEmpty()) {
        r.strError = QStringLiteral("no value given");
        return r;
    }
    int i = 0;
    const bool negative = text.at(0) == u'-';
    if (negative || text.at(0) == u'+')
        ++i;
    qint64 whole = 0;
    int digits = 0;
    bool tooLong = false;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i, ++digits) {
        whole = whole * 10 + (text.at(i).unicode() - u'0');
        // Past 2^32 the whole part is held there, so long input cannot overflow; tooLong keeps the
        // refusal.
        tooLong = tooLong || whole > (qint64(1) << 32);
        if (tooLong)
            whole = qint64(1) << 32;  // kept small; the value is refused below
    }
    qint64 fraction = 0;
    int places = 0;
    if (digits > 0 && i < text.size() && text.at(i) == u'.') {
        for (++i; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i, ++places) {
            // Digits past the fifth still count in places but not in fraction; places then exceeds
            // decimals and the text is refused.
            if (places < MAX_EDIT_DECIMALS)
                fraction = fraction * 10 + (text.at(i).unicode() - u'0');
        }
    }
    // A bare sign, a leading point (".5") or any stray character fails here; "5." passes with 0
    // places.
    if (digits == 0 || i != text.size()) {
        r.strError = QStringLiteral("\"%1\" is not a number").arg(text);
        return r;
    }
    if (places > decimals) {
        r.strError = decimals == 0
                         ? QStringLiteral("\"%1\" has decimals; the parameter takes whole numbers").arg(text)
                         : QStringLiteral("\"%1\" has %2 decimals; the parameter takes at most %3")
                               .arg(text)
                               .arg(places)
                               .arg(decimals);
        return r;
    }
    // Example: "-1.5" with 2 decimals: 1 * 100 + 5 * 10 = 150, then -150.
    qint64 v = whole * POW10[decimals] + fraction * POW10[decimals - places];
    if (negative)
        v = -v;
    if (tooLong || v > INT_MAX || v < INT_MIN) {
        r.strError = QStringLiteral("\"%1\" is beyond 32 bits").arg(text);
        return r;
    }
    r.nValue = qint32(v);
    return r;
}
