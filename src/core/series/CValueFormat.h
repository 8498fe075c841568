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

// Conversions between a parameter's raw register value and the texts the user sees: the
// list text (with unit), the edit-field text (without), and typed text back to raw.
class CValueFormat
{
public:
    // The parameter list's text of a row: width, decimals, bounds and unit of that row.
    static QString FormatParamValue(const CDefinitionTables &defs, int row);
    // The number of that text without its unit: decimals 1..4 are honoured.
    static QString FormatListValue(qint32 raw, const QString &width, int decimals, qint32 min, qint32 max);
    // The edit field's text: decimals 1..5 are honoured, no unit.
    static QString FormatEditValue(qint32 raw, const QString &width, int decimals, qint32 min,
                                   qint32 max);
    // Typed text to a raw value with the given decimals. The caller applies its own upper
    // bound. Numbers or scaled results beyond 32 bits are invalid, and so is any text when
    // the decimals are not 0..5 (CELL_NONE counts as 0): the value would be stored with
    // another scaling than the edit field shows it with.
    static SCALED_VALUE ParseScaledValue(const QString &text, int decimals);

private:
    static QString Format(qint32 raw, const QString &width, int decimals, qint32 min, qint32 max,
                          int maxDecimals);
};
