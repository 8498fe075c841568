/*
 * Checks CValueFormat's conversions between a parameter's raw register value and its text, using
 * Qt Test data tables. The format rows pass the same raw value, width, decimals, limits and unit
 * two ways: through a CDefinitionTables row for the list text, and straight to the edit formatter.
 * The two outputs can then be compared row by row. The parse rows cover two parsers. The lenient
 * one stops at the first character it cannot take and reports a scaled value plus the digits as
 * typed. The strict one refuses any text it cannot take whole and gives the reason as a string.
 */
#include "core/series/CDefinitionTables.h"
#include "core/series/CValueFormat.h"
#include <QtTest>
#include <memory>

class tst_CValueFormat : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls each X_data slot first, then runs X once per row it added, with QFETCH and
    // QTEST reading the columns by name.
    void formats_data();
    void formats();
    void parse_data();
    void parse();
    void parseStrict_data();
    void parseStrict();
};

void tst_CValueFormat::formats_data()
{
    // Width is text, "16" or "32", because formats() stores it in the tables' text cells; list and
    // edit hold the expected strings of the two formatters.
    QTest::addColumn<int>("raw");
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("edit");

    // The unit cell "NULL" means no unit: in every row using it the list text equals the edit
    // text, with no suffix.
    const QString none = QStringLiteral("NULL");
    // With a 16-bit width and a negative minimum, raw values from 65536 - |min| up to 65535 are
    // read as two's complement: 65436 - 65536 = -100, shown with one decimal as -10.0.
    QTest::newRow("16-bit two's complement in the sign window") << 65436 << "16" << 1 << -100 << 100 << none << "-10.0" << "-10.0";
    QTest::newRow("16-bit at the maximum stays positive") << 100 << "16" << 1 << -100 << 100 << none << "10.0" << "10.0";
    // Only the window decides the sign, not the maximum: 200 exceeds max 100 yet stays positive,
    // giving 20.0.
    QTest::newRow("16-bit above the maximum outside the window") << 200 << "16" << 1 << -100 << 100 << none << "20.0" << "20.0";
    QTest::newRow("16-bit unsigned: minimum 0 leaves no window") << 65535 << "16" << 0 << 0 << 500 << none << "65535" << "65535";
    // The window's first value is 65536 - 100 = 65436, which gives -100.
    QTest::newRow("window edge 65536-|min| is negative") << 65436 << "16" << 0 << -100 << 10 << none << "-100" << "-100";
    // One below the window's first value, 65435 stays unsigned.
    QTest::newRow("just below the window edge") << 65435 << "16" << 0 << -100 << 10 << none << "65435" << "65435";
    // A 32-bit width reads raw as a plain int, so the same 65436 stays positive.
    QTest::newRow("32-bit has no window") << 65436 << "32" << 0 << -100 << 100 << none << "65436" << "65436";
    QTest::newRow("32-bit negative") << -1234 << "32" << 2 << -10000 << 10000 << none << "-12.34" << "-12.34";
    QTest::newRow("zero-padded fraction") << 5 << "16" << 2 << 0 << 100 << none << "0.05" << "0.05";
    QTest::newRow("no decimals") << 5 << "16" << 0 << 0 << 100 << none << "5" << "5";
    // The unit is appended in the list text only; FormatEditValue takes no unit argument.
    QTest::newRow("unit in the list only") << 5000 << "16" << 2 << 0 << 10000 << "Hz" << "50.00Hz" << "50.00";
    QTest::newRow("sign in front of number and unit") << -205 << "32" << 1 << -1000 << 1000 << "Hz" << "-20.5Hz" << "-20.5";
    QTest::newRow("five decimals in both") << 123456 << "32" << 5 << 0 << 200000 << none << "1.23456" << "1.23456";
    QTest::newRow("five decimals, P6.04 above its default") << 104064 << "32" << 5 << 90000 << 110000 << none
                                                             << "1.04064" << "1.04064";
    // The window for min -10000 starts at 55536, so 65535 is -1, and five decimals give -0.00001.
    QTest::newRow("five decimals, 16-bit negative") << 65535 << "16" << 5 << -10000 << 10000 << "V" << "-0.00001V"
                                                     << "-0.00001";
    QTest::newRow("four decimals in both") << 123456 << "32" << 4 << 0 << 200000 << none << "12.3456" << "12.3456";
    // Six decimals are not applied: the digits are shown raw.
    QTest::newRow("six decimals raw in both") << 123456 << "32" << 6 << 0 << 200000 << none << "123456" << "123456";
    // A raw value already negative as an int formats with a single minus sign, whatever the width.
    QTest::newRow("below the minimum: one minus sign") << -205 << "16" << 1 << -100 << 100 << none << "-20.5" << "-20.5";
    // INT_MIN has no positive counterpart in an int, yet it must come out with all its digits.
    QTest::newRow("most negative 32-bit value") << INT_MIN << "32" << 0 << INT_MIN << 0 << none << "-2147483648" << "-2147483648";
    // A missing decimals cell formats as a whole number with no point.
    QTest::newRow("missing decimals cell") << 42 << "16" << CELL_NONE << 0 << 100 << none << "42" << "42";
}

void tst_CValueFormat::formats()
{
    QFETCH(int, raw);
    QFETCH(QString, width);
    QFETCH(int, decimals);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QString, unit);

    // Only row 7's width, unit, decimals, limits and value are filled; FormatParamValue is given
    // just the tables and that row index.
    auto defs = std::make_unique<CDefinitionTables>();
    const int row = 7;
    defs->m_ParamText[row][PT_WIDTH] = width;
    defs->m_ParamText[row][PT_UNIT] = unit;
    defs->m_ParamNum[row][PN_DECIMALS] = decimals;
    defs->m_ParamNum[row][PN_MIN] = min;
    defs->m_ParamNum[row][PN_MAX] = max;
    defs->m_ParamValue[row] = raw;

    // The list text is read back through the table row, the edit text from the same values passed
    // directly, so both formatters see identical input.
    QTEST(CValueFormat::FormatParamValue(*defs, row), "list");
    QTEST(CValueFormat::FormatEditValue(raw, width, decimals, min, max), "edit");
}

void tst_CValueFormat::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::addColumn<qint64>("typed");

    // The value is the text scaled to the row's decimals and truncated. Typed is the digits as
    // entered, with point and sign removed, so "1.5" gives 150 but 15.
    QTest::newRow("1.5 with d=2") << "1.5" << 2 << true << 150 << qint64(15);
    QTest::newRow("1.50 with d=2") << "1.50" << 2 << true << 150 << qint64(150);
    QTest::newRow("1.234 truncated with d=2") << "1.234" << 2 << true << 123 << qint64(1234);
    QTest::newRow("12 scaled with d=2") << "12" << 2 << true << 1200 << qint64(12);
    QTest::newRow("-0.5 with d=2") << "-0.5" << 2 << true << -50 << qint64(5);
    QTest::newRow("trailing point") << "1." << 2 << true << 100 << qint64(1);
    QTest::newRow("negative truncates toward zero") << "-1.239" << 2 << true << -123 << qint64(1239);
    // Leading zeros do not count in typed: "0.001" gives typed 1, while the value truncates to 0.
    QTest::newRow("0.001 with d=0") << "0.001" << 0 << true << 0 << qint64(1);
    // The lenient parser takes empty text and a lone minus as a valid zero.
    QTest::newRow("empty text") << "" << 2 << true << 0 << qint64(0);
    QTest::newRow("lone minus") << "-" << 2 << true << 0 << qint64(0);
    // Parsing stops at the first character that cannot continue the number, so "1-2" reads as 1;
    // in "--5" the second minus comes before any digit, giving 0.
    QTest::newRow("later minus ends the number") << "1-2" << 0 << true << 1 << qint64(1);
    QTest::newRow("two leading minus signs") << "--5" << 0 << true << 0 << qint64(0);
    // Fraction digits past the row's decimals are dropped without failing, however many there are.
    QTest::newRow("ten fractional digits truncate to 0") << "0.0000000001" << 0 << true << 0 << qint64(1);
    QTest::newRow("eleven fractional digits, negative") << "-0.00000000009" << 5 << true << 0 << qint64(9);
    QTest::newRow("five decimals scale up") << "1" << 5 << true << 100000 << qint64(1);
    // A missing decimals cell counts as zero decimals: 12.5 gives 12.
    QTest::newRow("empty Decimals cell reads as none") << "12.5" << CELL_NONE << true << 12 << qint64(125);
    // A damaged workbook's Decimals cell: the value cannot be shown with it, so none is taken.
    QTest::newRow("decimals clamped to INT_MIN") << "12.5" << INT_MIN << false << 0 << qint64(0);
    // Decimals outside 0 to 5 make the parse invalid whatever the text, since such a value cannot
    // be entered.
    QTest::newRow("decimals INT_MAX") << "12.5" << INT_MAX << false << 0 << qint64(0);
    QTest::newRow("decimals INT_MIN + 1, whole number") << "7" << INT_MIN + 1 << false << 0 << qint64(0);
    QTest::newRow("negative decimals") << "125" << -1 << false << 0 << qint64(0);
    // Six decimals are refused because the formatter shows such a value raw.
    QTest::newRow("six decimals, shown raw") << "1" << 6 << false << 0 << qint64(0);
    QTest::newRow("nine decimals") << "0" << 9 << false << 0 << qint64(0);
    // Unlike a later minus, a second point, letters, a leading blank, a plus sign or an exponent
    // make the whole text invalid.
    QTest::newRow("two points") << "1.2.3" << 2 << false << 0 << qint64(0);
    QTest::newRow("letters") << "abc" << 2 << false << 0 << qint64(0);
    QTest::newRow("leading blank") << " 5" << 0 << false << 0 << qint64(0);
    QTest::newRow("plus sign") << "+5" << 0 << false << 0 << qint64(0);
    QTest::newRow("exponent") << "5e3" << 0 << false << 0 << qint64(0);
    QTest::newRow("largest 32-bit value") << "2147483647" << 0 << true << INT_MAX << qint64(INT_MAX);
    // Typed holds the magnitude without sign, and 2147483648 exceeds an int, hence the qint64
    // column.
    QTest::newRow("smallest 32-bit value") << "-2147483648" << 0 << true << INT_MIN << qint64(2147483648LL);
    QTest::newRow("number beyond 32 bits") << "2147483648" << 0 << false << 0 << qint64(0);
    QTest::newRow("long number beyond 64 bits") << "123456789012345678901234" << 0 << false << 0 << qint64(0);
    // Scaling overflows: 30000000 × 100 = 3000000000 > INT_MAX, so the parse is invalid even
    // though the digits fit.
    QTest::newRow("scaling beyond 32 bits") << "30000000" << 2 << false << 0 << qint64(0);
    QTest::newRow("negative scaling beyond 32 bits") << "-30000000" << 2 << false << 0 << qint64(0);
    // 21474836.47 with two decimals scales exactly to 2147483647, the largest value accepted.
    QTest::newRow("scaling to the last 32-bit value") << "21474836.47" << 2 << true << INT_MAX << qint64(2147483647);
}

void tst_CValueFormat::parse()
{
    QFETCH(QString, text);
    QFETCH(int, decimals);
    QFETCH(bool, valid);

    // Value and typed mean something only when bValid; the zeros in invalid rows are never
    // compared.
    const SCALED_VALUE r = CValueFormat::ParseScaledValue(text, decimals);
    QCOMPARE(r.bValid, valid);
    if (valid) {
        QTEST(int(r.nValue), "value");
        QTEST(r.nTyped, "typed");
    }
}

// The command line's values: word for word or refused with the reason, never truncated.
void tst_CValueFormat::parseStrict_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("error");

    // An empty error means the text was accepted and value is the expected scaled result.
    QTest::newRow("one decimal") << "12.5" << 1 << 125 << "";
    QTest::newRow("fewer decimals than the row") << "1.5" << 2 << 150 << "";
    QTest::newRow("whole number scaled") << "12" << 2 << 1200 << "";
    QTest::newRow("negative") << "-0.5" << 2 << -50 << "";
    // Unlike the lenient parser, the strict parser accepts a leading plus, and a point with no
    // digits after it.
    QTest::newRow("plus sign") << "+5" << 0 << 5 << "";
    QTest::newRow("point without decimals") << "5." << 1 << 50 << "";
    QTest::newRow("five decimals") << "1.04064" << 5 << 104064 << "";
    QTest::newRow("empty Decimals cell reads as none") << "42" << CELL_NONE << 42 << "";
    QTest::newRow("smallest 32-bit value") << "-2147483648" << 0 << INT_MIN << "";
    QTest::newRow("largest scaled") << "21474836.47" << 2 << INT_MAX << "";
    // Texts the lenient parser would read as zero or cut short are refused here, each naming the
    // text in quotes.
    QTest::newRow("lone minus") << "-" << 1 << 0 << "\"-\" is not a number";
    QTest::newRow("lone point") << "." << 1 << 0 << "\".\" is not a number";
    QTest::newRow("later minus") << "1-2" << 0 << 0 << "\"1-2\" is not a number";
    QTest::newRow("two trailing minus signs") << "5--" << 0 << 0 << "\"5--\" is not a number";
    QTest::newRow("point first") << ".5" << 1 << 0 << "\".5\" is not a number";
    QTest::newRow("two points") << "1.2.3" << 2 << 0 << "\"1.2.3\" is not a number";
    QTest::newRow("blank inside") << "1 2" << 0 << 0 << "\"1 2\" is not a number";
    QTest::newRow("exponent") << "5e3" << 0 << 0 << "\"5e3\" is not a number";
    QTest::newRow("comma") << "1,5" << 1 << 0 << "\"1,5\" is not a number";
    QTest::newRow("empty") << "" << 1 << 0 << "no value given";
    // Too many decimals are refused, not truncated, and the message counts the digits typed.
    QTest::newRow("one decimal too many") << "12.55" << 1 << 0 << "\"12.55\" has 2 decimals; the parameter takes at most 1";
    QTest::newRow("four decimals too many") << "12.5999" << 1 << 0
                                            << "\"12.5999\" has 4 decimals; the parameter takes at most 1";
    // On a whole-number row, even "3.0" is refused, with its own message.
    QTest::newRow("decimals on a whole-number row") << "3.0" << 0 << 0
                                                    << "\"3.0\" has decimals; the parameter takes whole numbers";
    QTest::newRow("beyond 32 bits") << "2147483648" << 0 << 0 << "\"2147483648\" is beyond 32 bits";
    QTest::newRow("beyond 32 bits once scaled") << "30000000" << 2 << 0 << "\"30000000\" is beyond 32 bits";
    // A number beyond 64 bits gets the same 32-bit message as one just past INT_MAX.
    QTest::newRow("beyond 64 bits") << "123456789012345678901234" << 0 << 0
                                    << "\"123456789012345678901234\" is beyond 32 bits";
    // Six decimals are refused before the text is looked at.
    QTest::newRow("six decimals cannot be typed") << "1" << 6 << 0 << "the parameter's 6 decimals cannot be typed";
}

void tst_CValueFormat::parseStrict()
{
    QFETCH(QString, text);
    QFETCH(int, decimals);
    QFETCH(QString, error);
    const STRICT_VALUE r = CValueFormat::ParseStrictValue(text, decimals);
    // The error string is compared exactly, empty on success; the value is checked only when
    // nothing was refused.
    QCOMPARE(r.strError, error);
    if (error.isEmpty())
        QTEST(int(r.nValue), "value");
}

// Runs under a QCoreApplication, with no widgets.
QTEST_GUILESS_MAIN(tst_CValueFormat)
#include "tst_CValueFormat.moc"
