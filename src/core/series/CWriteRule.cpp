/*
 * Decides whether a raw value may be written to a parameter row, reading the row's register count,
 * Min, Max, width, decimals, unit, code and mark from the shared CDefinitionTables. Check runs
 * CheckMark first and CheckValue only if the mark allows it, and CheckTyped also requires that a
 * typed number means itself. Lowest and Highest narrow Min..Max to what the registers hold, and
 * Meaning gives the signed value the list shows for a raw. Every refusal goes through Refuse,
 * which puts the row's code in front. DriveWord, SameValue and DriveForm convert between raw
 * values and register contents.
 */
#include "core/series/CWriteRule.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CValueFormat.h"
#include <climits>

namespace {
// These are the limits of one 16-bit register read as signed or unsigned.
constexpr qint64 S16_LOW = -32768, S16_HIGH = 32767, U16_HIGH = 65535;
}

bool CWriteRule::IsParameter(int row) const
{
    // Row 0 and rows from min(m_nParamCount, PARAM_ROWS) upward are never parameters, and neither
    // is a row with no registers.
    return row >= 1 && row < qMin(m_defs.m_nParamCount, PARAM_ROWS) && m_defs.RegisterCount(row) > 0;
}

// A 16-bit register is read as signed when the row's minimum is negative. An empty
// Minimum cell gives no lower bound and no sign.
bool CWriteRule::Signed16(int row) const
{
    const int min = m_defs.m_ParamNum[row][PN_MIN];
    return min != CELL_NONE && min < 0;
}

qint64 CWriteRule::Lowest(int row) const
{
    const int min = m_defs.m_ParamNum[row][PN_MIN];
    // The register limit is -32768 for a signed 16-bit row, 0 for an unsigned one and INT_MIN for
    // any other register count. Example: Min -100 on a signed 16-bit row gives max(-100,-32768) =
    // -100.
    const qint64 width = m_defs.RegisterCount(row) == 1 ? (Signed16(row) ? S16_LOW : 0) : qint64(INT_MIN);
    return min == CELL_NONE ? width : qMax(qint64(min), width);
}

qint64 CWriteRule::Highest(int row) const
{
    const qint64 width = m_defs.RegisterCount(row) == 1 ? (Signed16(row) ? S16_HIGH : U16_HIGH) : qint64(INT_MAX);
    // Example: Max 100000 on an unsigned 16-bit row gives min(100000,65535) = 65535.
    return qMin(qint64(m_defs.m_ParamNum[row][PN_MAX]), width);
}

qint64 CWriteRule::Meaning(int row, qint32 raw) const
{
    const int *n = m_defs.m_ParamNum[row];
    return CValueFormat::SignedValue(raw, m_defs.m_ParamText[row][PT_WIDTH], n[PN_MIN], n[PN_MAX]);
}

QString CWriteRule::RangeText(int row) const
{
    const int *n = m_defs.m_ParamNum[row];
    // The bounds are signed values, not registers: shown as a 32-bit row shows them.
    auto text = [&](qint64 v) {
        return CValueFormat::FormatListValue(qint32(v), QStringLiteral("32"), n[PN_DECIMALS], n[PN_MIN], n[PN_MAX]);
    };
    const QString &unit = m_defs.m_ParamText[row][PT_UNIT];
    const QString range = text(Lowest(row)) + QStringLiteral("..") + text(Highest(row));
    // A unit that is empty or equal to TextNull() leaves the bare range.
    return unit == TextNull() || unit.isEmpty() ? range : range + u' ' + unit;
}

WRITE_VERDICT CWriteRule::Refuse(int row, int verdict, const QString &detail) const
{
    WRITE_VERDICT v;
    v.nVerdict = verdict;
    v.strDetail = detail;
    // The tables are indexed only for 0..PARAM_ROWS-1. Any other row, or one without a code, is
    // named "row N", e.g. "row -1: no register, it is never written".
    const QString code = row >= 0 && row < PARAM_ROWS ? m_defs.m_ParamText[row][PT_CODE] : QString();
    v.strReason = (code.isEmpty() ? QStringLiteral("row %1").arg(row) : code) + QStringLiteral(": ") + detail;
    return v;
}

WRITE_VERDICT CWriteRule::CheckMark(int row, bool servoRunning) const
{
    // The tests run in order: registers, then ●, then ★ while running. The first refusal is
    // returned.
    if (!IsParameter(row))
        return Refuse(row, WV_NO_REGISTER, QStringLiteral("no register, it is never written"));
    const QString &attr = m_defs.m_ParamText[row][PT_ATTR];
    if (attr == MarkNever())
        return Refuse(row, WV_NEVER, QStringLiteral("marked \u25CF, it is never changed"));
    if (attr == MarkNoRun() && servoRunning)
        return Refuse(row, WV_STOPPED_ONLY,
                      QStringLiteral("marked \u2605, it may be changed only while the drive is stopped, and the drive "
                                     "reports running"));
    return WRITE_VERDICT();
}

WRITE_VERDICT CWriteRule::CheckValue(int row, qint32 raw) const
{
    if (!IsParameter(row))
        return CheckMark(row, false);
    const qint64 value = Meaning(row, raw);
    // Lowest and Highest already lie within the register width, so a value inside them also fits
    // the registers.
    if (value >= Lowest(row) && value <= Highest(row))
        return WRITE_VERDICT();
    const int *n = m_defs.m_ParamNum[row];
    const QString shown =
        CValueFormat::FormatListValue(raw, m_defs.m_ParamText[row][PT_WIDTH], n[PN_DECIMALS], n[PN_MIN], n[PN_MAX]);
    return Refuse(row, WV_OUT_OF_RANGE, QStringLiteral("%1 is outside %2").arg(shown, RangeText(row)));
}

WRITE_VERDICT CWriteRule::Check(int row, qint32 raw, bool servoRunning) const
{
    const WRITE_VERDICT mark = CheckMark(row, servoRunning);
    // The mark is tested first, so a ● row reports "never changed" even when its value is also out
    // of range.
    return mark.Allowed() ? CheckValue(row, raw) : mark;
}

WRITE_VERDICT CWriteRule::CheckTyped(int row, qint32 value, bool servoRunning) const
{
    const WRITE_VERDICT mark = CheckMark(row, servoRunning);
    if (!mark.Allowed())
        return mark;
    // 65531 typed is 65531, not the -5 a register of that content holds.
    if (Meaning(row, value) != value) {
        const int *n = m_defs.m_ParamNum[row];
        const QString typed =
            CValueFormat::FormatListValue(value, QStringLiteral("32"), n[PN_DECIMALS], n[PN_MIN], n[PN_MAX]);
        return Refuse(row, WV_OUT_OF_RANGE, QStringLiteral("%1 is outside %2").arg(typed, RangeText(row)));
    }
    return CheckValue(row, value);
}

bool CWriteRule::DriveWord(int row, qint32 raw, quint32 *word) const
{
    if (m_defs.RegisterCount(row) != 1) {
        *word = quint32(raw);
        return true;
    }
    const qint64 value = Meaning(row, raw);
    // Example: a signed row whose raw 65531 means -5 fits, and -5 & 0xFFFF stores 65531 again.
    const bool fits = Signed16(row) ? value >= S16_LOW && value <= S16_HIGH : value >= 0 && value <= U16_HIGH;
    if (!fits)
        return false;
    *word = quint32(value) & 0xFFFF;
    return true;
}

bool CWriteRule::SameValue(int row, qint32 a, qint32 b) const
{
    if (a == b)
        return true;
    quint32 wa = 0, wb = 0;
    const bool ha = DriveWord(row, a, &wa), hb = DriveWord(row, b, &wb);
    if (ha && hb)
        return wa == wb;
    // A register as read that the list would show otherwise (a row whose Min..Max reach
    // past its 16 bits) still holds what the other value puts there.
    if (m_defs.RegisterCount(row) == 1) {
        // A raw from 0..65535 that fails DriveWord is taken as the register contents themselves
        // and compared with the other side's word.
        if (!ha && hb)
            return a >= 0 && a <= U16_HIGH && quint32(a) == wb;
        if (ha && !hb)
            return b >= 0 && b <= U16_HIGH && quint32(b) == wa;
    }
    // Neither value could be placed in the registers, so they are not treated as the same setting.
    return false;
}

qint32 CWriteRule::DriveForm(int row, qint32 raw) const
{
    // Only when the list shows the register as it shows raw: a row whose maximum reaches
    // past 32767 would show register 32768 as +32768, not -32768.
    quint32 word = 0;
    if (m_defs.RegisterCount(row) == 1 && DriveWord(row, raw, &word) && Meaning(row, qint32(word)) == Meaning(row, raw))
        return qint32(word);
    // Rows with more than one register, values the registers cannot hold, and words that would be
    // shown differently all come back unchanged.
    return raw;
}
