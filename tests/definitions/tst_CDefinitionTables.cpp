/*
 * Tests the Derive methods of CDefinitionTables, which build index tables from raw sheet text
 * already stored in the object: parameter groups, register addresses and counts, operation values,
 * and the run-state and alarm-code blocks. Each case writes cells straight into m_ParamText,
 * m_ParamNum, m_OperationText or m_AlarmText, calls one Derive method and checks what it filled
 * in, with no workbook involved. A new object per case keeps cells from leaking between cases.
 */
#include "core/series/CDefinitionTables.h"
#include <QTest>
#include <climits>
#include <memory>

// The index tables derived after the sheets are read: parameter groups, register
// addresses, operation values and the run-state/alarm blocks.
class tst_CDefinitionTables : public QObject
{
    Q_OBJECT

    std::unique_ptr<CDefinitionTables> m_d;

    // Parameter rows from a compact description: "H:name" a group header row, "P" a
    // parameter row, "E" the end row. Row 0 is the header row unless the list says so.
    void FillParams(const QStringList &rows)
    {
        for (int i = 0; i < rows.size(); ++i) {
            const QString &r = rows[i];
            // A group title row has the title in the code column and TextNull in the name column;
            // DeriveGroups reports that title as the group name.
            if (r.startsWith(u"H:")) {
                m_d->m_ParamText[i][PT_CODE] = r.mid(2);
                m_d->m_ParamText[i][PT_NAME] = TextNull();
            } else if (r == u"E") {
                m_d->m_ParamText[i][PT_CODE] = TextSectionEnd();
            } else {
                // Every other row gets a numbered code and name, so it reads as an ordinary
                // parameter.
                m_d->m_ParamText[i][PT_CODE] = QStringLiteral("P%1").arg(i);
                m_d->m_ParamText[i][PT_NAME] = QStringLiteral("Parameter %1").arg(i);
            }
        }
    }

private slots:
    // QTest calls init before each case and each data row, so every table starts from its initial
    // contents.
    void init() { m_d = std::make_unique<CDefinitionTables>(); }

    void groups_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("firstLast");  // nFirst, nLast per group

        // Index 0 is the header, 1 the title P0, 2 and 3 parameters, 4 the title P1, 5 a parameter
        // and 6 the end row. A group therefore runs from the row after its title to the row before
        // the next title or the end row: 2 to 3 and 5 to 5.
        QTest::newRow("header row then two groups")
            << QStringList{"P", "H:P0", "P", "P", "H:P1", "P", "E"} << 2 << QStringList{"P0", "P1"}
            << QList<int>{2, 3, 5, 5};
        // A title straight after another gives an empty group whose nLast is one below nFirst: A
        // runs from 2 to 1.
        QTest::newRow("two group rows in a row give an empty group")
            << QStringList{"P", "H:A", "H:B", "P", "E"} << 2 << QStringList{"A", "B"}
            << QList<int>{2, 1, 3, 3};
        // B at index 3 is followed by the end row at 4, so B runs from 4 to 3 and is empty.
        QTest::newRow("group header right before the end row")
            << QStringList{"P", "H:A", "P", "H:B", "E"} << 2 << QStringList{"A", "B"}
            << QList<int>{2, 2, 4, 3};
        QTest::newRow("end row straight after the header row")
            << QStringList{"P", "E"} << 0 << QStringList{} << QList<int>{};
        // Row 0 is not skipped: a title there makes group Z, running from 1 to 1.
        QTest::newRow("header row in sheet row 1 is taken as a group")
            << QStringList{"H:Z", "P", "E"} << 1 << QStringList{"Z"} << QList<int>{1, 1};
    }

    void groups()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, count);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, firstLast);
        FillParams(rows);
        m_d->DeriveGroups();
        QCOMPARE(m_d->m_nGroupCount, count);
        for (int g = 0; g < count; ++g) {
            QCOMPARE(m_d->m_Group[g].strName, names[g]);
            QCOMPARE(m_d->m_Group[g].nFirst, firstLast[2 * g]);
            QCOMPARE(m_d->m_Group[g].nLast, firstLast[2 * g + 1]);
        }
    }

    void groupsWithoutEndRowAreNotCounted()
    {
        FillParams({"P", "H:A", "P", "H:B", "P", "P"});
        m_d->DeriveGroups();
        // Group entries are filled as titles are found, but the count stays 0 when no end row is
        // reached. The last group has no row to close it, so its nLast stays 0.
        QCOMPARE(m_d->m_nGroupCount, 0);
        QCOMPARE(m_d->m_Group[0].nLast, 2);
        QCOMPARE(m_d->m_Group[1].nFirst, 4);
        QCOMPARE(m_d->m_Group[1].nLast, 0);  // the last group gets no end
    }

    void moreThanHundredGroupsStayInTheTable()
    {
        QStringList rows{"P"};
        for (int g = 0; g < GROUP_MAX + 5; ++g)
            rows << QStringLiteral("H:G%1").arg(g) << "P";
        rows << "E";
        FillParams(rows);
        m_d->DeriveGroups();
        // Titles past GROUP_MAX are neither counted nor used to start a group. G99's range
        // therefore runs over the rows of G100 to G104 and ends on the row before the end row.
        QCOMPARE(m_d->m_nGroupCount, GROUP_MAX);
        // The last group held runs on to the end row.
        QCOMPARE(m_d->m_Group[GROUP_MAX - 1].strName, QStringLiteral("G99"));
        QCOMPARE(m_d->m_Group[GROUP_MAX - 1].nLast, rows.size() - 2);
    }

    void addressesUpToTheEndRow()
    {
        FillParams({"P", "H:A", "P", "P", "E", "P"});
        for (int i = 0; i < 6; ++i)
            m_d->m_ParamNum[i][PN_ADDR] = 100 + i;
        m_d->m_ParamNum[1][PN_ADDR] = CELL_NONE;
        // DeriveAddresses copies PN_ADDR into m_ParamAddr row by row, including the header and
        // group rows. CELL_NONE passes through unchanged. The copy stops at the end row at index
        // 4, which leaves indexes 4 and 5 at 0.
        m_d->DeriveAddresses();
        QCOMPARE(m_d->m_ParamAddr[0], 100);
        QCOMPARE(m_d->m_ParamAddr[1], CELL_NONE);
        QCOMPARE(m_d->m_ParamAddr[3], 103);
        QCOMPARE(m_d->m_ParamAddr[4], 0);  // the end row and what follows are not copied
        QCOMPARE(m_d->m_ParamAddr[5], 0);
    }

    // The registers a row takes: the one rule the engine, the command line, Compare and
    // the lookups share, decided at the ends of the register range.
    void registerCount_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("width");
        QTest::addColumn<int>("addr");
        QTest::addColumn<int>("count");
        // Width "16" takes one register and "32" takes two. Any other width, the header row and a
        // row outside 0 to PARAM_ROWS - 1 take none.
        QTest::newRow("16-bit at 0") << 1 << "16" << 0 << 1;
        QTest::newRow("32-bit at 0") << 1 << "32" << 0 << 2;
        // By the row names, CELL_NONE is 0xFFFF and means no register. The last usable start is
        // therefore 0xFFFE, where a 32-bit value occupies 0xFFFE and 0xFFFF.
        QTest::newRow("16-bit at 0xFFFE") << 1 << "16" << 0xFFFE << 1;
        QTest::newRow("32-bit at 0xFFFE, ends at 0xFFFF") << 1 << "32" << 0xFFFE << 2;
        QTest::newRow("16-bit at 0xFFFF, the no-register mark") << 1 << "16" << CELL_NONE << 0;
        QTest::newRow("32-bit at 0xFFFF") << 1 << "32" << CELL_NONE << 0;
        QTest::newRow("beyond the register range") << 1 << "16" << 0x10000 << 0;
        QTest::newRow("negative address") << 1 << "16" << -1 << 0;
        QTest::newRow("width NULL") << 1 << "NULL" << 10 << 0;
        QTest::newRow("width 8") << 1 << "8" << 10 << 0;
        QTest::newRow("header row") << 0 << "16" << 10 << 0;
        QTest::newRow("last table row") << PARAM_ROWS - 1 << "16" << 10 << 1;
    }
    void registerCount()
    {
        QFETCH(int, row);
        QFETCH(QString, width);
        QFETCH(int, addr);
        QFETCH(int, count);
        m_d->m_ParamText[row][PT_WIDTH] = width;
        m_d->m_ParamAddr[row] = addr;
        QCOMPARE(m_d->RegisterCount(row), count);
        // Row indexes outside the table give 0 whatever the cells hold.
        QCOMPARE(m_d->RegisterCount(-1), 0);
        QCOMPARE(m_d->RegisterCount(PARAM_ROWS), 0);
    }

    void leadingInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        // LeadingInt skips leading blanks and tabs, takes an optional sign and the digits right
        // after it, and ignores anything that follows. Text that does not start that way gives 0,
        // and values beyond 32 bits clamp to INT_MAX or INT_MIN.
        QTest::newRow("digits") << "4096" << 4096;
        QTest::newRow("NULL") << "NULL" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("leading blanks and minus") << " \t-12" << -12;
        QTest::newRow("plus and trailing text") << "+7 rpm" << 7;
        QTest::newRow("text before digits") << "x12" << 0;
        QTest::newRow("sign without digits") << "-" << 0;
        QTest::newRow("beyond 32 bits") << "99999999999" << INT_MAX;
        QTest::newRow("below 32 bits") << "-99999999999" << INT_MIN;
    }

    void leadingInt()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(CDefinitionTables::LeadingInt(text), value);
    }

    void operationValues()
    {
        const char *b[] = {"Register", "4096", "NULL", "  -5", "+77", "SECTION_END"};
        for (int i = 0; i < 6; ++i)
            m_d->m_OperationText[i][1] = QString::fromLatin1(b[i]);
        m_d->m_OperationText[0][0] = QStringLiteral("Item");
        // The end row is marked in column 0; the column-1 values are examined only above it.
        m_d->m_OperationText[5][0] = TextSectionEnd();
        m_d->m_OperationText[6][1] = QStringLiteral("1234");  // after the end row
        // Values are read from column 1 with LeadingInt, for rows 1 up to the end row at index 5.
        // Row 6 stays 0 even though its cell holds 1234.
        m_d->DeriveOperationValues();
        QCOMPARE(m_d->m_OperationValue[0], 0);  // the header row is never taken
        QCOMPARE(m_d->m_OperationValue[1], 4096);
        QCOMPARE(m_d->m_OperationValue[2], 0);
        QCOMPARE(m_d->m_OperationValue[3], -5);
        QCOMPARE(m_d->m_OperationValue[4], 77);
        QCOMPARE(m_d->m_OperationValue[6], 0);
    }

    void alarmBlocks_data()
    {
        QTest::addColumn<QStringList>("codes");  // column A from row index 0
        QTest::addColumn<QList<int>>("ranges");  // run states first, last; alarms first, last
        // The markers sit at indexes 1, 4 and 8. Run states run from the row after RUN_STATES to
        // the row before ALARM_CODE (2 to 3). Alarm codes run from the row after ALARM_CODE to the
        // row before COM_ALARM_CODE (5 to 7).
        QTest::newRow("all markers")
            << QStringList{"Code", "RUN_STATES", "0", "1", "ALARM_CODE", "1", "5", "9", "COM_ALARM_CODE", "1", "SECTION_END"}
            << QList<int>{2, 3, 5, 7};
        // Without COM_ALARM_CODE the alarm block starts at 4 but keeps nLast 0.
        QTest::newRow("no COM_ALARM_CODE leaves the alarm block open")
            << QStringList{"Code", "RUN_STATES", "0", "ALARM_CODE", "1", "SECTION_END"}
            << QList<int>{2, 2, 4, 0};
        // The end row at 3 stops the scan, so ALARM_CODE is never seen. Run states start at 2 and
        // keep nLast 0, and the alarm block stays unset.
        QTest::newRow("markers after the end row are not read")
            << QStringList{"Code", "RUN_STATES", "0", "SECTION_END", "ALARM_CODE", "1", "COM_ALARM_CODE"}
            << QList<int>{2, 0, 0, 0};
        // RUN_STATES at row 0 is not seen, so the run-state nFirst stays 0 and its name stays
        // empty. ALARM_CODE at 2 still sets the run-state nLast to 1, and alarms run from 3 to 3.
        QTest::newRow("header row is never examined")
            << QStringList{"RUN_STATES", "0", "ALARM_CODE", "1", "COM_ALARM_CODE", "SECTION_END"}
            << QList<int>{0, 1, 3, 3};
    }

    void alarmBlocks()
    {
        QFETCH(QStringList, codes);
        QFETCH(QList<int>, ranges);
        for (int i = 0; i < codes.size(); ++i)
            m_d->m_AlarmText[i][AT_CODE] = codes[i];
        m_d->DeriveAlarmBlocks();
        QCOMPARE(m_d->m_RunStates.nFirst, ranges[0]);
        QCOMPARE(m_d->m_RunStates.nLast, ranges[1]);
        QCOMPARE(m_d->m_AlarmCodes.nFirst, ranges[2]);
        QCOMPARE(m_d->m_AlarmCodes.nLast, ranges[3]);
        // A block's name is set only when its marker was found.
        QCOMPARE(m_d->m_RunStates.strName, ranges[0] ? QStringLiteral("RUN_STATES") : QString());
        QCOMPARE(m_d->m_AlarmCodes.strName, ranges[2] ? QStringLiteral("ALARM_CODE") : QString());
    }
};

QTEST_GUILESS_MAIN(tst_CDefinitionTables)
#include "tst_CDefinitionTables.moc"
