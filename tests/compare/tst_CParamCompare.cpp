/*
 * Tests CParamCompare, which takes a comparison source from SetDrive, SetFile or SetDefaults and
 * then, in Run, lists the parameter rows that differ or have no value, with their counts and
 * texts. TakeValues, SetOther, SetResult and Recount change a finished comparison. Each test
 * builds a fresh bench so the series described below starts from its own values, writes list
 * values straight into the tables, and checks the codes listed, the count text and the other-value
 * column. The static helpers ValueText and Matches are also checked on their own.
 */
#include "TransferFixture.h"
#include "core/params/CParamCompare.h"
#include "core/params/CReadBackCheck.h"
#include "core/series/CValueFormat.h"

#include <QtTest>

namespace {

using Values = QMap<int, qint32>;

// Rows listed by a comparison, by code.
QStringList Codes(const CDefinitionTables &d, const CParamCompare &cmp)
{
    QStringList codes;
    for (const COMPARE_ROW &row : cmp.Rows())
        codes << d.m_ParamText[row.nRow][PT_CODE];
    return codes;
}

// Sets only the rows given; the rest keep the bench's values.
void SetList(CDefinitionTables &d, const Values &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        d.m_ParamValue[it.key()] = it.value();
}

}  // namespace

// The bench's series: P0.01 (row 1, 16-bit), P0.02 (row 2, 16-bit "★", two decimals,
// minimum -100), P0.03 (row 3, 32-bit), P0.05 (row 4, "●"), a group title (row 5),
// P1.00 and P1.01 (rows 6, 7, one decimal): six parameter rows.
class tst_CParamCompare : public QObject
{
    Q_OBJECT
private slots:
    void withDrive_data();
    void withDrive();
    void withFileComparesTheRowsItHolds();
    void withDefaults();
    void valueTextIsTheListText_data();
    void valueTextIsTheListText();
    void takeValuesMakesTheListEqual();
    void recountKeepsDownloadedRows();
    void filter_data();
    void filter();
};

void tst_CParamCompare::withDrive_data()
{
    QTest::addColumn<Values>("list");
    QTest::addColumn<Values>("drive");
    QTest::addColumn<QList<int>>("unanswered");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("count");

    // Row 2's 65286 is -250 in the drive's 16-bit form, -2.50 with two decimals.
    const Values same{{1, 1200}, {2, 65286}, {3, -70000}, {4, 44}, {6, 66}, {7, 77}};
    QTest::newRow("the same set") << same << same << QList<int>{} << QStringList{} << "0 of 6 differ";
    Values negative = same;
    negative[2] = -250;  // as a file or a typed value gives it
    // For a 16-bit row, -250 in the list and 65286 on the drive share their low 16 bits and count
    // as equal.
    QTest::newRow("16-bit negative, two's complement on the drive")
        << negative << same << QList<int>{} << QStringList{} << "0 of 6 differ";
    Values drive = same;
    drive[3] = -70000 + 65536;  // only the high word differs
    drive[4] = 45;
    drive[7] = 78;
    // Rows 3, 4 and 7 differ. Row 6 timed out, so it is listed but does not count as differing,
    // which gives "3 of 6 differ, 1 not read".
    QTest::newRow("three differ, one unanswered")
        << same << drive << QList<int>{6} << QStringList{"P0.03", "P0.05", "P1.00", "P1.01"}
        << "3 of 6 differ, 1 not read";
}

void tst_CParamCompare::withDrive()
{
    QFETCH(Values, list);
    QFETCH(Values, drive);
    QFETCH(QList<int>, unanswered);
    QFETCH(QStringList, listed);
    QFETCH(QString, count);

    CTransferBench bench;
    CDefinitionTables &d = *bench.defs;
    SetList(d, list);
    // One slot per table row, zero unless the test's drive map fills it.
    int shadow[PARAM_ROWS] = {};
    quint8 replies[PARAM_ROWS] = {};
    for (auto it = drive.cbegin(); it != drive.cend(); ++it) {
        shadow[it.key()] = it.value();
        replies[it.key()] = unanswered.contains(it.key()) ? BR_TIMEOUT : BR_ANSWERED;
    }
    CParamCompare cmp(d);
    cmp.SetDrive(shadow, replies, QStringLiteral("the drive"));
    cmp.Run();
    QCOMPARE(Codes(d, cmp), listed);
    QCOMPARE(cmp.CountText(), count);
    QCOMPARE(cmp.OtherTitle(), QStringLiteral("Drive value"));
    for (const COMPARE_ROW &row : cmp.Rows()) {
        // A row has a drive value only if it was answered, and every answered row that is listed
        // differs.
        QCOMPARE(row.bHasOther, !unanswered.contains(row.nRow));
        QCOMPARE(row.bDiffers, row.bHasOther);
        if (row.bHasOther)
            QCOMPARE(row.nOther, drive.value(row.nRow));
    }
    // The list is only looked at.
    for (auto it = list.cbegin(); it != list.cend(); ++it)
        QCOMPARE(d.m_ParamValue[it.key()], it.value());
}

void tst_CParamCompare::withFileComparesTheRowsItHolds()
{
    CTransferBench bench;
    CDefinitionTables &d = *bench.defs;
    SetList(d, {{1, 1200}, {2, 300}, {3, 5}, {6, 66}, {7, 77}});
    CParamCompare cmp(d);
    // Row 5 is a group title and row 9 lies beyond the table: neither takes part. Row 2
    // comes twice; the later value counts, as when loading.
    cmp.SetFile({{1, 1200}, {2, 999}, {2, 300}, {5, 1}, {7, 70}, {9, 4}}, QStringLiteral("set.txt"));
    cmp.Run();
    QCOMPARE(Codes(d, cmp), QStringList{"P1.01"});
    // Only rows 1, 2 and 7 take part, since rows 3 and 6 are absent from the file. Three rows are
    // compared and only row 7 differs.
    QCOMPARE(cmp.CountText(), QStringLiteral("1 of 3 differ"));
    QCOMPARE(cmp.SourceText(), QStringLiteral("the file set.txt"));
    QCOMPARE(cmp.OtherTitle(), QStringLiteral("File value"));
    // The file's 70 against the list's 77.
    QCOMPARE(cmp.Rows().constFirst().nOther, 70);
}

void tst_CParamCompare::withDefaults()
{
    CTransferBench bench;
    CDefinitionTables &d = *bench.defs;
    const struct { int row; const char *text; qint32 list; } rows[] = {
        {1, "1500", 1500},    // equal
        {2, "-0.5", 65486},   // two decimals, negative: the drive's form of -50
        {3, "12", 13},        // differs
        {4, "abc", 1},        // no number: takes no part
        {6, "2.5", 26},       // one decimal: 25 differs
        {7, "NULL", 0},       // an empty cell: takes no part
    };
    for (const auto &r : rows) {
        d.m_ParamText[r.row][PT_DEFAULT] = QString::fromLatin1(r.text);
        d.m_ParamValue[r.row] = r.list;
    }
    CParamCompare cmp(d);
    // Defaults come from each row's default text, scaled by its decimals into the list's raw form.
    cmp.SetDefaults();
    cmp.Run();
    QCOMPARE(Codes(d, cmp), (QStringList{"P0.03", "P1.00"}));
    // Rows 4 and 7 take no part, so four rows are compared, and rows 3 and 6 differ.
    QCOMPARE(cmp.CountText(), QStringLiteral("2 of 4 differ"));
    // The second listed row, P1.00, has the default 2.5 scaled to 25.
    QCOMPARE(cmp.Rows()[1].nOther, 25);
    QCOMPARE(cmp.OtherTitle(), QStringLiteral("Default value"));
}

void tst_CParamCompare::valueTextIsTheListText_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("raw");
    QTest::addColumn<QString>("shown");
    // With a negative minimum, 16-bit 65436 reads as -100 and shows as -10.0 with one decimal;
    // with minimum 0, 65535 stays unsigned.
    QTest::newRow("16-bit negative") << "16" << 1 << -100 << 100 << "Hz" << 65436 << "-10.0";
    QTest::newRow("16-bit unsigned top") << "16" << 0 << 0 << 500 << "NULL" << 65535 << "65535";
    QTest::newRow("32-bit negative") << "32" << 2 << -10000 << 10000 << "mm" << -1234 << "-12.34";
    QTest::newRow("two decimals, small") << "16" << 2 << 0 << 100 << "NULL" << 5 << "0.05";
    QTest::newRow("five decimals") << "32" << 5 << 0 << 999999 << "NULL" << 123456 << "1.23456";
    QTest::newRow("four decimals") << "32" << 4 << 0 << 999999 << "V" << 123456 << "12.3456";
}

// Both columns show a value as the list would: ValueText with the unit is the list's
// own text for that value.
void tst_CParamCompare::valueTextIsTheListText()
{
    QFETCH(QString, width);
    QFETCH(int, decimals);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QString, unit);
    QFETCH(int, raw);
    QFETCH(QString, shown);

    CTransferBench bench;
    CDefinitionTables &d = *bench.defs;
    d.m_ParamText[1][PT_WIDTH] = width;
    d.m_ParamText[1][PT_UNIT] = unit;
    d.m_ParamNum[1][PN_DECIMALS] = decimals;
    d.m_ParamNum[1][PN_MIN] = min;
    d.m_ParamNum[1][PN_MAX] = max;
    d.m_ParamValue[1] = raw;
    // Without the unit, ValueText gives the bare number. With it, the text must equal the list's
    // own text for the same raw value, set above.
    QCOMPARE(CParamCompare::ValueText(d, 1, raw, false), shown);
    QCOMPARE(CParamCompare::ValueText(d, 1, raw, true), CValueFormat::FormatParamValue(d, 1));
}

// Row 7's reply is an exception, so it has no drive value. Rows 2, 3 and 6 differ, and taking them
// copies 65535, -3 and 60 into the list.
void tst_CParamCompare::takeValuesMakesTheListEqual()
{
    CTransferBench bench;
    CDefinitionTables &d = *bench.defs;
    SetList(d, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {6, 6}, {7, 7}});
    int shadow[PARAM_ROWS] = {};
    quint8 replies[PARAM_ROWS] = {};
    const Values drive{{1, 1}, {2, 65535}, {3, -3}, {4, 4}, {6, 60}, {7, 70}};
    for (auto it = drive.cbegin(); it != drive.cend(); ++it) {
        shadow[it.key()] = it.value();
        replies[it.key()] = it.key() == 7 ? BR_EXCEPTION : BR_ANSWERED;
    }
    CParamCompare cmp(d);
    cmp.SetDrive(shadow, replies, QStringLiteral("the drive"));
    cmp.Run();
    QCOMPARE(cmp.Differ(), 3);
    QCOMPARE(cmp.TakeValues(), 3);
    QCOMPARE(d.m_ParamValue[2], 65535);
    QCOMPARE(d.m_ParamValue[3], -3);
    QCOMPARE(d.m_ParamValue[6], 60);
    QCOMPARE(d.m_ParamValue[7], 7);  // the drive gave no value: the list keeps its own
    QCOMPARE(cmp.Differ(), 0);
    // Only the unread row 7 stays listed once the others match.
    QCOMPARE(Codes(d, cmp), QStringList{"P1.01"});
    QCOMPARE(cmp.CountText(), QStringLiteral("0 of 6 differ, 1 not read"));
}

void tst_CParamCompare::recountKeepsDownloadedRows()
{
    CTransferBench bench;
    CDefinitionTables &d = *bench.defs;
    SetList(d, {{1, 10}, {6, 60}});
    CParamCompare cmp(d);
    cmp.SetFile({{1, 11}, {6, 61}}, QStringLiteral("f.txt"));
    cmp.Run();
    QCOMPARE(cmp.Differ(), 2);
    // Row 1 was downloaded and read back with the list's value.
    cmp.SetOther(1, 10);
    cmp.SetResult(1, RB_VERIFIED);
    // Recount keeps row 1 listed with its result but no longer counts it as differing, so one of
    // two rows differs.
    cmp.Recount();
    QCOMPARE(Codes(d, cmp), (QStringList{"P0.01", "P1.00"}));
    QCOMPARE(cmp.Differ(), 1);
    QCOMPARE(cmp.Rows()[0].bDiffers, false);
    QCOMPARE(cmp.Rows()[0].nResult, int(RB_VERIFIED));
    QCOMPARE(cmp.CountText(), QStringLiteral("1 of 2 differ"));
}

// A filter matches by code or by name, ignoring case, and empty or blank text matches every row.
// "P0." matches neither P1.00 nor Accel.
void tst_CParamCompare::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("matches");  // row 6: P1.00 "Accel"
    QTest::newRow("empty") << "" << true;
    QTest::newRow("blanks") << "  " << true;
    QTest::newRow("code part, other case") << "p1.0" << true;
    QTest::newRow("name part") << "CCE" << true;
    QTest::newRow("neither") << "P0." << false;
}

void tst_CParamCompare::filter()
{
    QFETCH(QString, filter);
    QFETCH(bool, matches);
    CTransferBench bench;
    QCOMPARE(CParamCompare::Matches(*bench.defs, 6, filter), matches);
}

QTEST_GUILESS_MAIN(tst_CParamCompare)
#include "tst_CParamCompare.moc"
