/*
 * Opens the demo workbook once and checks, sheet by sheet, the layout the loaders rely on: the
 * four sheet names in order, where each sheet's SECTION_END row falls, the Parameter sheet's group
 * rows, codes, limits and registers, the Operation sheet's register texts, and the AlarmCode
 * sheet's marker blocks. Every test reads through Cell(sheet, row, column), whose CellValue
 * carries a kind plus a text or a number, so each check tests the kind before trusting the value.
 * Each test starts with QVERIFY(m_demo), so a failed open ends it at once instead of dereferencing
 * null.
 */
#include "core/series/CWorkbook.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

// The demo series workbook, as the build makes it from data/: the shape every part of
// the tool relies on.
namespace {

const QString P = QStringLiteral("Parameter");
const QString M = QStringLiteral("Monitor");
const QString O = QStringLiteral("Operation");
const QString A = QStringLiteral("AlarmCode");

}  // namespace

class tst_DemoSeries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoSeriesSheets();
    void demoParameterShape();
    void demoOperationRows();
    void demoAlarmBlocks();

private:
    // The workbook shared by all the tests; it stays null if initTestCase failed.
    std::unique_ptr<CWorkbook> m_demo;
};

void tst_DemoSeries::initTestCase()
{
    const QString demoDir = qEnvironmentVariable("VQ_PROGRAM_DIR");
    QVERIFY2(!demoDir.isEmpty(), "VQ_PROGRAM_DIR is not set (run the test through ctest)");
    QString error;
    // No sheet list is passed, so every sheet is read; the open counts only if the pointer is set
    // and the error text is empty.
    m_demo = CWorkbook::Open(demoDir + QStringLiteral("/Inverter/KL850.dat"), &error);
    QVERIFY2(m_demo && error.isEmpty(), qPrintable(error));
}

void tst_DemoSeries::demoSeriesSheets()
{
    QVERIFY(m_demo);
    QCOMPARE(m_demo->SheetNames(), QStringList({P, M, O, A}));
    // Returns the row of SECTION_END in column A. If a row's column A is not text first, it
    // returns that row negated. It returns 0 if the limit passes first. So only a positive result
    // means the end was found.
    const auto endRow = [this](const QString &sheet, int limit) {
        for (int r = 1; r <= limit; ++r) {
            const CellValue a = m_demo->Cell(sheet, r, 1);
            if (a.kind != CellKind::Text)
                return -r;  // ends early on an empty or numeric column A
            if (a.text == QLatin1String("SECTION_END"))
                return r;
        }
        return 0;
    };
    const int paramEnd = endRow(P, 1999);
    QVERIFY2(paramEnd > 150, qPrintable(QString::number(paramEnd)));
    QVERIFY(endRow(M, 199) > 2);
    // Header at row 1, indexes 1 to 18 at rows 2 to 19, end row at 20.
    QCOMPARE(endRow(O, 30), 20);
    int alarmEnd = 0;  // column A holds numbers here, so only the end text is looked for
    for (int r = 1; r <= 100 && !alarmEnd; ++r)
        if (m_demo->Cell(A, r, 1).text == QLatin1String("SECTION_END"))
            alarmEnd = r;
    QVERIFY(alarmEnd > 0);
    // Monitor rows: code, name, unit, register; all text.
    for (int r = 2; r < endRow(M, 199); ++r) {
        QCOMPARE(m_demo->Cell(M, r, 1).kind, CellKind::Text);
        QCOMPARE(m_demo->Cell(M, r, 2).kind, CellKind::Text);
        // Column D holds the register as text; toInt yields 0 for non-numeric text, which fails
        // the 4096 floor.
        QVERIFY(m_demo->Cell(M, r, 4).text.toInt() >= 4096);
    }
    // Nothing but the header has a column L.
    for (int r = 1; r <= paramEnd; ++r)
        QCOMPARE(m_demo->Cell(P, r, 12).kind, CellKind::Empty);
}

void tst_DemoSeries::demoParameterShape()
{
    QVERIFY(m_demo);
    // A code is P, the group digit, a dot and a two-digit index, so P3.07 is index 7 of group 3.
    const QRegularExpression codeRe(QStringLiteral("^P(\\d)\\.(\\d\\d)$"));
    const QRegularExpression groupRe(QStringLiteral("^P(\\d) \\S"));
    int groups = 0, params = 0, emptyMarks = 0, fiveDecimals = 0, negativeMin = 0, wide = 0, noRegister = 0;
    // The lowest index the next parameter of the group may take, since a 32-bit parameter uses two
    // register words; it restarts at 0 on each group row.
    int nextIndex = 0;
    QSet<int> registers;
    int row = 2;
    for (; row <= 1999; ++row) {
        const QString where = QStringLiteral("sheet row %1").arg(row);
        const CellValue a = m_demo->Cell(P, row, 1);
        QVERIFY2(a.kind == CellKind::Text, qPrintable(where));
        if (a.text == QLatin1String("SECTION_END"))
            break;
        // An empty column B marks a group heading, whose digit must equal the groups counted so
        // far, so groups run 0, 1, 2 in order and carry no address in column K.
        if (m_demo->Cell(P, row, 2).kind == CellKind::Empty) {
            const QRegularExpressionMatch m = groupRe.match(a.text);
            QVERIFY2(m.hasMatch() && m.captured(1).toInt() == groups, qPrintable(where + ": " + a.text));
            QCOMPARE(m_demo->Cell(P, row, 11).kind, CellKind::Empty);
            ++groups;
            nextIndex = 0;
            continue;
        }
        ++params;
        QVERIFY2(groups > 0, qPrintable(where));
        const QRegularExpressionMatch m = codeRe.match(a.text);
        QVERIFY2(m.hasMatch() && m.captured(1).toInt() == groups - 1, qPrintable(where + ": " + a.text));
        const int index = m.captured(2).toInt();
        // For example, P1.04 of width 32 sets nextIndex to 6, so a following P1.05 fails here.
        QVERIFY2(index >= nextIndex, qPrintable(where + ": codes overlap the registers before"));

        for (int c = 2; c <= 7; ++c) {
            const CellKind kind = m_demo->Cell(P, row, c).kind;
            // Columns B to G are text, except that E and F may be empty.
            QVERIFY2(kind == CellKind::Text || ((c == 5 || c == 6) && kind == CellKind::Empty),
                     qPrintable(where + QStringLiteral(" column %1").arg(c)));
        }
        const QString width = m_demo->Cell(P, row, 7).text;
        QVERIFY2(width == QLatin1String("16") || width == QLatin1String("32"), qPrintable(where));
        const int words = width == QLatin1String("32") ? 2 : 1;
        wide += words - 1;
        nextIndex = index + words;

        const QString mark = m_demo->Cell(P, row, 5).text;
        // Column E is empty or one of the two mark characters.
        QVERIFY2(mark.isEmpty() || mark == QString::fromUtf8("\xE2\x98\x85") || mark == QString::fromUtf8("\xE2\x97\x8F"),
                 qPrintable(where));
        emptyMarks += mark.isEmpty();
        for (int c = 8; c <= 10; ++c)
            QVERIFY2(m_demo->Cell(P, row, c).kind == CellKind::Number, qPrintable(where));
        const int decimals = int(m_demo->Cell(P, row, 8).number);
        const double minimum = m_demo->Cell(P, row, 9).number, maximum = m_demo->Cell(P, row, 10).number;
        QVERIFY2(decimals >= 0 && decimals <= 5 && minimum <= maximum, qPrintable(where));
        fiveDecimals += decimals == 5;
        negativeMin += minimum < 0;
        // A one-word parameter must fit a 16-bit register: signed at the bottom, unsigned at the
        // top.
        if (words == 1)
            QVERIFY2(minimum >= -32768 && maximum <= 65535, qPrintable(where));
        // The default, shown with the row's decimals, lies within the raw limits.
        bool ok = false;
        // The default is scaled to a raw value: "1.5" with 2 decimals gives round(150.0) = 150,
        // which must lie within the limits.
        const double raw = std::round(m_demo->Cell(P, row, 4).text.toDouble(&ok) * std::pow(10.0, decimals));
        QVERIFY2(ok && raw >= minimum && raw <= maximum, qPrintable(where + ": default outside its limits"));

        const CellValue address = m_demo->Cell(P, row, 11);
        if (address.kind == CellKind::Empty) {
            ++noRegister;
            continue;
        }
        QVERIFY2(address.kind == CellKind::Number, qPrintable(where));
        // The address is the group times 256 plus the index: P2.05 gives 517. Each word of it, two
        // for a 32-bit value, may be claimed only once.
        QCOMPARE(int(address.number), (groups - 1) * 256 + index);
        for (int w = 0; w < words; ++w)
            QVERIFY2(!registers.contains(int(address.number) + w), qPrintable(where + ": register used twice"));
        for (int w = 0; w < words; ++w)
            registers.insert(int(address.number) + w);
    }
    // Only the break stops the loop before row 1999; running out of rows leaves row at 2000.
    QVERIFY2(row < 1999, "no SECTION_END row");
    QVERIFY2(groups >= 8 && groups <= 10, qPrintable(QString::number(groups)));
    QVERIFY2(params >= 150 && params <= 300, qPrintable(QString::number(params)));
    // Rows without a mark must be between a tenth and 35% of the parameters: 200 parameters allow
    // 20 to 70.
    QVERIFY2(emptyMarks * 10 >= params && emptyMarks * 10 <= params * 35 / 10, qPrintable(QString::number(emptyMarks)));
    QVERIFY(fiveDecimals >= 1);
    QVERIFY(negativeMin >= 1);
    QVERIFY(wide >= 3);
    QVERIFY(noRegister >= 1);

    // Row index 2 is the first parameter of group 0, default "5": the speed set-point
    // goes to Operation row 11.
    QCOMPARE(m_demo->Cell(P, 2, 2).kind, CellKind::Empty);
    QCOMPARE(m_demo->Cell(P, 3, 4).text, QStringLiteral("5"));
    // Monitor and command registers sit apart from the parameters'.
    for (int index : {1, 2, 3, 4, 5, 6, 7, 8, 11, 14}) {
        // Each command or monitor register in Operation column B, and the word after it, must be
        // free of parameter registers.
        const int reg = m_demo->Cell(O, index + 1, 2).text.toInt();
        QVERIFY2(!registers.contains(reg) && !registers.contains(reg + 1), qPrintable(QString::number(index)));
    }
}

void tst_DemoSeries::demoOperationRows()
{
    QVERIFY(m_demo);
    // Index i is sheet row i + 1; column B holds the number as text.
    const auto value = [this](int index) {
        // A row whose column B is not text, or not an integer, yields -1.
        const CellValue b = m_demo->Cell(O, index + 1, 2);
        bool ok = false;
        const int v = b.text.toInt(&ok);
        return b.kind == CellKind::Text && ok ? v : -1;
    };
    QCOMPARE(m_demo->Cell(O, 1, 1).kind, CellKind::Text);
    for (int i = 1; i <= 18; ++i) {
        QVERIFY2(m_demo->Cell(O, i + 1, 1).kind == CellKind::Text, qPrintable(QString::number(i)));
        QVERIFY2(value(i) >= 0, qPrintable(QStringLiteral("index %1 has no register text").arg(i)));
    }
    QCOMPARE(m_demo->Cell(O, 20, 1).text, QStringLiteral("SECTION_END"));

    QSet<int> used;
    // These indexes each take one register in 4096 to 9999, and no two share one.
    for (int i : {1, 2, 3, 6, 7, 8, 11, 14}) {
        QVERIFY2(value(i) >= 4096 && value(i) <= 9999, qPrintable(QString::number(i)));
        QVERIFY2(!used.contains(value(i)), qPrintable(QString::number(i)));
        used.insert(value(i));
    }
    for (int i : {4, 5}) {  // 32-bit values: two registers each
        for (int w = 0; w < 2; ++w) {
            QVERIFY2(!used.contains(value(i) + w), qPrintable(QString::number(i)));
            used.insert(value(i) + w);
        }
    }
    // These indexes hold 0 as their register text.
    for (int i : {9, 10, 12, 13})
        QCOMPARE(value(i), 0);
    // A set keeps duplicates once, so a size of 4 means the four codes differ.
    const QSet<int> codes{value(15), value(16), value(17), value(18)};
    QCOMPARE(codes.size(), 4);
    for (int code : codes)
        QVERIFY(code >= 1 && code <= 255);
}

void tst_DemoSeries::demoAlarmBlocks()
{
    QVERIFY(m_demo);
    // The markers must come in this order. The number rows between them belong to the last marker
    // seen. The loop stops once SECTION_END is seen.
    const QStringList markers{"RUN_STATES", "ALARM_CODE", "COM_ALARM_CODE", "SECTION_END"};
    QStringList seen;
    QList<int> runStates;
    int alarms = 0, comAlarms = 0;
    int r = 2;
    for (; r <= 100 && seen.size() < markers.size(); ++r) {
        const CellValue a = m_demo->Cell(A, r, 1);
        if (a.kind == CellKind::Text) {
            QVERIFY2(markers.contains(a.text), qPrintable(a.text));
            seen.append(a.text);
            continue;
        }
        // A number row before any marker fails here, since seen is still empty.
        QVERIFY2(a.kind == CellKind::Number && !seen.isEmpty(), qPrintable(QString::number(r)));
        QCOMPARE(m_demo->Cell(A, r, 2).kind, CellKind::Text);
        QCOMPARE(m_demo->Cell(A, r, 3).kind, CellKind::Text);
        if (seen.last() == markers[0])
            runStates.append(int(a.number));
        else if (seen.last() == markers[1])
            ++alarms;
        else
            ++comAlarms;
    }
    QCOMPARE(seen, markers);
    QCOMPARE(runStates, QList<int>({0, 1, 2, 3}));
    // Row 2 holds RUN_STATES, so row 3 is run state 0.
    QCOMPARE(m_demo->Cell(A, 3, 2).text, QStringLiteral("stop"));
    QVERIFY2(alarms >= 15 && alarms <= 25, qPrintable(QString::number(alarms)));
    QVERIFY(comAlarms >= 2 && comAlarms <= 3);
}

// Parsing a workbook with a 2000-row Parameter sheet into memory.

QTEST_GUILESS_MAIN(tst_DemoSeries)
#include "tst_DemoSeries.moc"
