#pragma once
#include <QString>
#include <QtGlobal>

struct CDefinitionTables;

// What ParseScaledValue makes of a typed text.
struct SCALED_VALUE {
    qint32 nValue = 0;  // raw value: signed and scaled by the decimals
    qint64 nTyped = 0;  // the number as typed, before sign and scaling
    bool bValid = false;
};

// What ParseStrictValue makes of a typed text: the raw value, or why there is none.
struct STRICT_VALUE {
    qint32 nValue = 0;
    QString strError;  // empty when the text is a value
    bool Ok() const { return strError.isEmpty(); }
};

// Conversions between a parameter's raw register value and the texts the user sees: the
// list text (with unit), the edit-field text (without), and typed text back to raw.
class CValueFormat
{
public:
    // Decimals shown scaled; a row with more (or fewer than 1) shows its raw value.
    static constexpr int MAX_SHOWN_DECIMALS = 5;

    // The parameter list's text of a row: width, decimals, bounds and unit of that row.
    static QString FormatParamValue(const CDefinitionTables &defs, int row);
    // The number of that text without its unit: decimals 1..5 are honoured, as in the
    // edit field, so every view shows a row's value alike.
    static QString FormatListValue(qint32 raw, const QString &width, int decimals, qint32 min, qint32 max);
    // The edit field's text: decimals 1..5 are honoured, no unit.
    static QString FormatEditValue(qint32 raw, const QString &width, int decimals, qint32 min,
                                   qint32 max);
    // The value a raw value stands for, with its sign, as both formatters show it: a
    // 16-bit register above the maximum and within 65536 - |min| of 65536 holds a
    // negative setting as its two's complement.
    static qint64 SignedValue(qint32 raw, const QString &width, qint32 min, qint32 max);
    // Typed text to a raw value with the given decimals. The caller applies its own upper
    // bound. Numbers or scaled results beyond 32 bits are invalid, and so is any text when
    // the decimals are not 0..5 (CELL_NONE counts as 0): the value would be stored with
    // another scaling than the edit field shows it with.
    static SCALED_VALUE ParseScaledValue(const QString &text, int decimals);
    // Typed text taken word for word, for scripts: an optional sign, digits, and at most
    // one point followed by at most the row's decimals. Nothing is truncated or guessed;
    // anything else gives the reason it is not a value.
    static STRICT_VALUE ParseStrictValue(const QString &text, int decimals);

private:
    static QString Format(qint32 raw, const QString &width, int decimals, qint32 min, qint32 max,
                          int maxDecimals);
};
