/*
 * Tests CLoadSequence, which fills a CDefinitionTables from a workbook's Parameter, Monitor,
 * Operation and AlarmCode sheets and from Config.bin across many Step calls. BeginLoad takes the
 * two paths and sets m_bLoading. Each Step advances m_nLoadStep: it reads one row per call for
 * Parameter, Monitor and AlarmCode and the whole Operation sheet in one call. Step returns
 * LOAD_RUNNING until it reaches LOAD_DONE or LOAD_FAILED, and gives LOAD_IDLE afterwards.
 * Workbooks are built per case by WorkbookMaker functions. MessageRecorder collects the message
 * boxes, so cases can check both the tables and the warning text.
 */
#include "core/series/CConfigFile.h"
#include "core/series/CLoadSequence.h"
#include "MessageRecorder.h"
#include "WorkbookBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <climits>
#include <functional>
#include <memory>

// The definition load driven step by step, as the start-up dialog's timer drives it, on
// workbooks built in the test.
using WorkbookMaker = std::function<bool(const QString &path)>;
// Lets a WorkbookMaker be carried through QTest data columns, as sheetEnds_data, badWorkbook_data
// and decimalsThatLoad_data do.
Q_DECLARE_METATYPE(WorkbookMaker)

namespace {
// These are the sheet names the load looks for; leaving one out gives the "is missing" warning.
const QString P = QStringLiteral("Parameter");
const QString M = QStringLiteral("Monitor");
const QString O = QStringLiteral("Operation");
const QString A = QStringLiteral("AlarmCode");

// Header, one group header row, rows - 1 parameter rows; the end row after them.
void ParameterSheet(WorkbookBuilder &b, int rows = 3, bool endRow = true)
{
    b.Row(P, 1, {"Code", "Name", "Setting Range", "Default", "Attr", "Unit", "Width", "Decimals", "Min", "Max", "Address"});
    b.Row(P, 2, {"P0 Group"});
    // Sheet row r is stored as table row r - 1. Each parameter row gets r as its address and codes
    // from P0.00 upwards.
    for (int r = 3; r <= rows + 1; ++r)
        b.Row(P, r, {QStringLiteral("P0.%1").arg(r - 3, 2, 10, QChar('0')), "Name", "0~100", "0", "", "rpm", "16", 0, 0, 100, r});
    // With the end row, the count the load reports is rows + 1: the header, the group row and rows
    // - 1 parameters. For example, Par(300) gives 301.
    if (endRow)
        b.Row(P, rows + 2, {"SECTION_END"});
}

void MonitorSheet(WorkbookBuilder &b, int rows = 1, bool endRow = true)
{
    b.Row(M, 1, {"Item", "Name", "Unit", "Address"});
    for (int r = 2; r <= rows + 1; ++r)
        b.Row(M, r, {"U0.00", "Speed", "rpm", "4096"});
    if (endRow)
        b.Row(M, rows + 2, {"SECTION_END"});
}

void OperationSheet(WorkbookBuilder &b, int rows = 18, bool endRow = true)
{
    b.Row(O, 1, {"Item", "Register"});
    for (int r = 2; r <= rows + 1; ++r)
        b.Row(O, r, {QStringLiteral("Row %1").arg(r), QString::number(4094 + r)});
    if (endRow)
        b.Row(O, rows + 2, {"SECTION_END"});
}

// Header, the three markers with one run state and one alarm, extra rows before the end.
void AlarmSheet(WorkbookBuilder &b, int extraRows = 0, bool endRow = true)
{
    b.Row(A, 1, {"Code", "Short", "Text"});
    b.Row(A, 2, {"RUN_STATES"});
    b.Row(A, 3, {0, "stop", "Stopped"});
    b.Row(A, 4, {"ALARM_CODE"});
    b.Row(A, 5, {1, "Er.01", "Overcurrent"});
    b.Row(A, 6, {"COM_ALARM_CODE"});
    for (int r = 7; r < 7 + extraRows; ++r)
        b.Row(A, r, {r, "Er.xx", "Communication"});
    // Al(extra) puts the end row at sheet row 7 + extra, so Al(93) ends on row 100.
    if (endRow)
        b.Row(A, 7 + extraRows, {"SECTION_END"});
}

WorkbookMaker Sheets(std::function<void(WorkbookBuilder &)> par, std::function<void(WorkbookBuilder &)> mon,
                     std::function<void(WorkbookBuilder &)> op, std::function<void(WorkbookBuilder &)> al)
{
    return [=](const QString &path) {
        WorkbookBuilder b;
        // An empty function leaves its sheet out of the workbook; the missing-sheet cases rely on
        // this.
        if (par) par(b);
        if (mon) mon(b);
        if (op) op(b);
        if (al) al(b);
        return b.Save(path);
    };
}

// With their defaults, the four helpers give a complete small workbook that loads without a
// warning.
auto Par(int rows = 3, bool endRow = true) { return [=](WorkbookBuilder &b) { ParameterSheet(b, rows, endRow); }; }
auto Mon(int rows = 1, bool endRow = true) { return [=](WorkbookBuilder &b) { MonitorSheet(b, rows, endRow); }; }
auto Op(int rows = 18, bool endRow = true) { return [=](WorkbookBuilder &b) { OperationSheet(b, rows, endRow); }; }
auto Al(int extra = 0, bool endRow = true) { return [=](WorkbookBuilder &b) { AlarmSheet(b, extra, endRow); }; }

// The minimal workbook with one Decimals cell (column H) set, or emptied by a null value.
WorkbookMaker Decimals(int sheetRow, const QVariant &value)
{
    return [=](const QString &path) {
        WorkbookBuilder b = WorkbookBuilder::Minimal();
        // Column 8 is H. Sheet row n becomes table row n - 1 after loading, so row 4 is checked as
        // table row 3.
        b.Set(QStringLiteral("Parameter"), sheetRow, 8, value);
        return b.Save(path);
    };
}

WorkbookMaker Bytes(const QByteArray &content)
{
    return [=](const QString &path) {
        QFile f(path);
        // The bytes are written as they are, for files that are no workbook or for sheets built
        // once in initTestCase.
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    };
}
}

class tst_CLoadSequence : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_strWorkbook;
    QString m_strConfig;
    // A new table object for each case, so values from one load never reach the next.
    std::unique_ptr<CDefinitionTables> m_d;
    QByteArray m_LongSheetNoEnd;  // 1999 Parameter rows, no end row
    QByteArray m_LongSheetEnd;    // end row in sheet row 1999

    // Runs the load to its end; returns the step numbers seen before each tick.
    CLoadSequence::StepResult Run(CLoadSequence &load, QList<int> *steps = nullptr)
    {
        CLoadSequence::StepResult r = CLoadSequence::LOAD_RUNNING;
        // The 10000-tick cap ends a load that never leaves LOAD_RUNNING. It then returns
        // LOAD_RUNNING, which fails the comparison instead of hanging.
        for (int tick = 0; tick < 10000 && r == CLoadSequence::LOAD_RUNNING; ++tick) {
            if (steps)
                steps->append(load.m_nLoadStep);
            r = load.Step();
        }
        return r;
    }

    static QByteArray Built(const WorkbookMaker &make, const QString &path)
    {
        // An empty array marks a failed build; initTestCase checks for it.
        if (!make(path))
            return QByteArray();
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath("Inverter"));
        QVERIFY(QDir(m_dir.path()).mkpath("Init"));
        m_strWorkbook = m_dir.filePath("Inverter/KL850.dat");
        m_strConfig = m_dir.filePath("Init/Config.bin");
        // The long sheets are built once and reused.
        m_LongSheetNoEnd = Built(Sheets(Par(PARAM_ROWS_READ - 1, false), Mon(), Op(), Al()), m_dir.filePath("long1.xlsx"));
        m_LongSheetEnd = Built(Sheets(Par(PARAM_ROWS_READ - 2), Mon(), Op(), Al()), m_dir.filePath("long2.xlsx"));
        QVERIFY(!m_LongSheetNoEnd.isEmpty() && !m_LongSheetEnd.isEmpty());
    }

    void init()
    {
        m_d = std::make_unique<CDefinitionTables>();
        // rmdir removes the folder that the "folder in the file's place" case leaves at the
        // workbook path, and remove clears a file there. Config.bin is removed too, so each case
        // starts with neither.
        QDir().rmdir(m_strWorkbook);
        QFile::remove(m_strWorkbook);
        QFile::remove(m_strConfig);
    }

    void completeLoad()
    {
        QVERIFY(WorkbookBuilder::Minimal().Save(m_strWorkbook));
        MessageRecorder boxes;
        CLoadSequence load(*m_d);
        QVERIFY(load.BeginLoad(m_strWorkbook, m_strConfig));
        QCOMPARE(m_d->m_bLoading, 1);
        QList<int> steps;
        QCOMPARE(Run(load, &steps), CLoadSequence::LOAD_DONE);
        QCOMPARE(boxes.m_Shown.size(), 0);

        // One row per tick for Parameter (8 rows), Monitor (3) and AlarmCode (11), the
        // Operation sheet in one tick, one tick for every other step.
        QList<int> expected{1};
        expected << QList<int>(8, 2) << 3 << QList<int>(3, 4) << 5 << 6 << 7 << QList<int>(11, 8)
                 << 9 << 10 << 11 << 12 << 13 << 14 << 15;
        QCOMPARE(steps, expected);
        // 34 is 1 + 8 + 1 + 3 + 1 + 1 + 1 + 11 + 7 Step calls for the minimal workbook.
        QCOMPARE(steps.size(), 34);
        QCOMPARE(m_d->m_bLoaded, 1);
        QCOMPARE(m_d->m_bLoading, 0);
        QCOMPARE(load.m_nLoadStep, 0);
        QVERIFY(!load.IsOpen());
        // After LOAD_DONE, Step does nothing more.
        QCOMPARE(load.Step(), CLoadSequence::LOAD_IDLE);

        const CDefinitionTables &d = *m_d;
        // The count is the end row's table index, 7, so it includes the header row and the group
        // rows.
        QCOMPARE(d.m_nParamCount, 7);
        QCOMPARE(d.m_ParamText[0][PT_RANGE], QStringLiteral("Setting Range"));
        QCOMPARE(d.m_ParamText[1][PT_NAME], TextNull());  // group header row
        QCOMPARE(d.m_ParamText[2][PT_RANGE], QStringLiteral("0: speed\n1: torque"));
        QCOMPARE(d.m_ParamText[2][PT_ATTR], MarkNoRun());
        QCOMPARE(d.m_ParamText[2][PT_UNIT], TextNull());
        QCOMPARE(d.m_ParamText[5][PT_ATTR], MarkNever());
        QCOMPARE(d.m_ParamText[6][PT_WIDTH], QStringLiteral("32"));
        // The four numeric columns are decimals, min, max and address, in that order.
        QCOMPARE(QList<int>(d.m_ParamNum[5], d.m_ParamNum[5] + PN_COLS), QList<int>({1, -1000, 1000, 256}));
        QCOMPARE(d.m_ParamNum[0][PN_ADDR], CELL_NONE);  // text "Address" in the header row
        QCOMPARE(d.m_ParamNum[1][PN_DECIMALS], CELL_NONE);
        // The end row: stored up to the cell that ended it; its numeric columns are read.
        QCOMPARE(d.m_ParamText[7][PT_CODE], TextSectionEnd());
        QVERIFY(d.m_ParamText[7][PT_NAME].isNull());
        QCOMPARE(d.m_ParamNum[7][PN_DECIMALS], CELL_NONE);
        // Table row 8 lies past the end row and keeps its initial 0, unlike the CELL_NONE an empty
        // cell gives.
        QCOMPARE(d.m_ParamNum[8][PN_DECIMALS], 0);

        QCOMPARE(d.m_nGroupCount, 2);
        QCOMPARE(d.m_Group[0].strName, QStringLiteral("P0 Basic"));
        QCOMPARE(d.m_Group[0].nFirst, 2);
        QCOMPARE(d.m_Group[0].nLast, 3);
        QCOMPARE(d.m_Group[1].nFirst, 5);
        QCOMPARE(d.m_Group[1].nLast, 6);
        QCOMPARE(d.m_ParamAddr[1], CELL_NONE);
        QCOMPARE(d.m_ParamAddr[6], 257);

        QCOMPARE(d.m_OperationText[1][0], QStringLiteral("Speed"));
        QCOMPARE(d.m_OperationValue[OP_SPEED], 4096);
        QCOMPARE(d.m_OperationValue[OP_SPEED_SET_B], 4108);
        QCOMPARE(d.m_OperationValue[OP_CODE_STOP], 4);

        QCOMPARE(d.m_AlarmText[2][AT_CODE], QStringLiteral("0"));
        QCOMPARE(d.m_AlarmText[8][AT_CODE], QStringLiteral("5"));
        QCOMPARE(d.m_AlarmText[8][AT_TEXT], QStringLiteral("Overvoltage"));
        QCOMPARE(d.m_RunStates.nFirst, 2);
        // Run states span table rows 2 to 5 and alarm codes 7 to 8, bounded by the markers as in
        // DeriveAlarmBlocks.
        QCOMPARE(d.m_RunStates.nLast, 5);
        QCOMPARE(d.m_AlarmCodes.nFirst, 7);
        QCOMPARE(d.m_AlarmCodes.nLast, 8);

        // No Config.bin: the defaults.
        QCOMPARE(d.m_nComPort, 1);
        QCOMPARE(d.m_strCommSettings, QStringLiteral("115200,N,8,1"));
    }

    void savedSerialSettings()
    {
        QVERIFY(WorkbookBuilder::Minimal().Save(m_strWorkbook));
        CConfigFile c;
        c.nBaud = 6;
        c.nParity = 1;
        c.nStopBits = 2;
        c.nPort = 34;
        // nDataBits keeps the value a new CConfigFile starts with, which gives the 8 in the
        // expected text.
        QVERIFY(c.Write(m_strConfig, nullptr));
        CLoadSequence load(*m_d);
        QVERIFY(load.BeginLoad(m_strWorkbook, m_strConfig));
        QCOMPARE(Run(load), CLoadSequence::LOAD_DONE);
        QCOMPARE(m_d->m_nComPort, 34);
        QCOMPARE(m_d->m_strCommSettings, QStringLiteral("9600,E,8,2"));
    }

    void cellRules()
    {
        WorkbookBuilder b;
        b.Row(P, 1, {"Code", "Name", "Range", "Default", "Attr", "Unit", "Width", "Dec", "Min", "Max", "Addr"});
        b.Row(P, 2, {"G1"});
        // The name column holds a number, Default a logical value and Unit an empty value, while
        // Decimals holds text. Each is checked below against the marker its column type calls for.
        b.Row(P, 3, {"P0.00", 5, "range", true, "", QVariant(), "16", "x", -3.9, 12.7, 3e10, 99});
        // "SECTION_END" in column C ends the section; D is not read, H..K are.
        b.Row(P, 4, {"P0.01", "Name", "SECTION_END", "not read", "", "", "", 1, -3e10, 5, 77});
        MonitorSheet(b);
        b.Row(O, 1, {"Item", "Register"});
        // A numeric Register cell is stored as TextNull and yields value 0, because only text is
        // parsed for the value.
        b.Row(O, 2, {"Speed", 4096});
        // The Register text goes through LeadingInt, so " -12 V" gives -12.
        b.Row(O, 3, {"Voltage", " -12 V"});
        b.Row(O, 4, {5, "7"});
        b.Row(O, 5, {"SECTION_END"});
        b.Row(A, 1, {"Code", "Short", "Text"});
        b.Row(A, 2, {"RUN_STATES"});
        // In AlarmCode a number becomes the text of its truncated value (30 to "30", 7.9 to "7",
        // -3.9 to "-3"), while a logical value becomes TextNull.
        b.Row(A, 3, {30, 7.9, true});
        b.Row(A, 4, {-3.9, "s", "t"});
        b.Row(A, 5, {"ALARM_CODE"});
        b.Row(A, 6, {"5", "Er.05", "Overvoltage"});
        b.Row(A, 7, {"COM_ALARM_CODE"});
        b.Row(A, 8, {"SECTION_END"});
        QVERIFY(b.Save(m_strWorkbook));

        MessageRecorder boxes;
        CLoadSequence load(*m_d);
        QVERIFY(load.BeginLoad(m_strWorkbook, m_strConfig));
        QCOMPARE(Run(load), CLoadSequence::LOAD_DONE);
        QCOMPARE(boxes.m_Shown.size(), 0);
        const CDefinitionTables &d = *m_d;

        QCOMPARE(d.m_ParamText[2][PT_NAME], TextNull());     // a number in a text column
        QCOMPARE(d.m_ParamText[2][PT_DEFAULT], TextNull());  // a logical value
        QCOMPARE(d.m_ParamText[2][PT_UNIT], TextNull());     // empty
        QCOMPARE(d.m_ParamNum[2][PN_DECIMALS], CELL_NONE);   // text in column H
        QCOMPARE(d.m_ParamNum[2][PN_MIN], -3);
        QCOMPARE(d.m_ParamNum[2][PN_MAX], 12);
        // 3e10 does not fit in 32 bits and becomes INT_MAX, just as -3e10 in the end row becomes
        // INT_MIN.
        QCOMPARE(d.m_ParamNum[2][PN_ADDR], INT_MAX);  // beyond 32 bits: clamped

        // SECTION_END in column C ends the sheet at table row 3, so the count is 3.
        QCOMPARE(d.m_nParamCount, 3);
        QCOMPARE(d.m_ParamText[3][PT_RANGE], TextSectionEnd());
        QVERIFY(d.m_ParamText[3][PT_DEFAULT].isNull());
        QCOMPARE(QList<int>(d.m_ParamNum[3], d.m_ParamNum[3] + PN_COLS), QList<int>({1, INT_MIN, 5, 77}));
        // Without "SECTION_END" in column A no group is counted.
        QCOMPARE(d.m_nGroupCount, 0);

        QCOMPARE(d.m_OperationText[1][1], TextNull());
        QCOMPARE(d.m_OperationValue[1], 0);
        QCOMPARE(d.m_OperationValue[2], -12);
        QCOMPARE(d.m_OperationText[3][0], TextNull());
        QCOMPARE(d.m_OperationValue[3], 7);

        QCOMPARE(d.m_AlarmText[2][AT_CODE], QStringLiteral("30"));
        QCOMPARE(d.m_AlarmText[2][AT_SHORT], QStringLiteral("7"));
        QCOMPARE(d.m_AlarmText[2][AT_TEXT], TextNull());
        QCOMPARE(d.m_AlarmText[3][AT_CODE], QStringLiteral("-3"));
        // ALARM_CODE sits at table row 4 and COM_ALARM_CODE at 6, so the alarm block is 5 to 5.
        QCOMPARE(d.m_AlarmCodes.nFirst, 5);
        QCOMPARE(d.m_AlarmCodes.nLast, 5);
        QCOMPARE(m_d->m_bLoaded, 1);
    }

    void sheetEnds_data()
    {
        QTest::addColumn<WorkbookMaker>("make");
        QTest::addColumn<int>("paramCount");
        QTest::addColumn<int>("groupCount");

        QTest::newRow("end row in row 302 after 300 rows") << Sheets(Par(300), Mon(), Op(), Al()) << 301 << 1;
        QTest::newRow("Parameter end row in row 1999") << Bytes(m_LongSheetEnd) << 1998 << 1;
        // Par(0) writes the end row over the group row at sheet row 2, which gives a count of 1
        // and no group.
        QTest::newRow("end row right after the header") << Sheets(Par(0), Mon(), Op(), Al()) << 1 << 0;
        // Each of these rows puts the end row on the last row that sheet is searched. These are
        // the limits named by the "no SECTION_END" messages: 199 for Monitor, 31 for Operation and
        // 100 for AlarmCode.
        QTest::newRow("Monitor end row in row 199") << Sheets(Par(), Mon(197), Op(), Al()) << 4 << 1;
        QTest::newRow("Operation end row after all 30 rows") << Sheets(Par(), Mon(), Op(29), Al()) << 4 << 1;
        QTest::newRow("AlarmCode end row in row 100") << Sheets(Par(), Mon(), Op(), Al(93)) << 4 << 1;
    }

    void sheetEnds()
    {
        QFETCH(WorkbookMaker, make);
        QFETCH(int, paramCount);
        QFETCH(int, groupCount);
        QVERIFY(make(m_strWorkbook));
        MessageRecorder boxes;
        CLoadSequence load(*m_d);
        QVERIFY(load.BeginLoad(m_strWorkbook, m_strConfig));
        QCOMPARE(Run(load), CLoadSequence::LOAD_DONE);
        QCOMPARE(boxes.Texts(), QStringList());
        QCOMPARE(m_d->m_nParamCount, paramCount);
        QCOMPARE(m_d->m_nGroupCount, groupCount);
        QCOMPARE(m_d->m_bLoaded, 1);
    }

    void operationRowThirtyIsRead()
    {
        QVERIFY(Sheets(Par(), Mon(), Op(29), Al())(m_strWorkbook));
        CLoadSequence load(*m_d);
        QVERIFY(load.BeginLoad(m_strWorkbook, m_strConfig));
        QCOMPARE(Run(load), CLoadSequence::LOAD_DONE);
        // Table row 29 comes from sheet row 30, the last Operation data row: 4094 + 30.
        QCOMPARE(m_d->m_OperationValue[29], 4094 + 30);
    }

    void missingWorkbook()
    {
        MessageRecorder boxes;
        CLoadSequence load(*m_d);
        // BeginLoad fails at once when the workbook is absent and shows one warning. It does not
        // set m_bLoading, and Step stays idle.
        QVERIFY(!load.BeginLoad(m_strWorkbook, m_strConfig));
        QCOMPARE(boxes.m_Shown.size(), 1);
        QCOMPARE(boxes.m_Shown[0].text, QStringLiteral("File is lost! Please reinstall the software(Velquist)."));
        QCOMPARE(boxes.m_Shown[0].caption, QStringLiteral("Warning"));
        QCOMPARE(boxes.m_Shown[0].icon, int(MB_ICONWARNING));
        QCOMPARE(m_d->m_bLoading, 0);
        QCOMPARE(load.m_nLoadStep, 0);
        QCOMPARE(load.Step(), CLoadSequence::LOAD_IDLE);
    }

    void badWorkbook_data()
    {
        QTest::addColumn<WorkbookMaker>("make");
        QTest::addColumn<QString>("says");
        QTest::addColumn<int>("paramCount");  // -1: not looked at

        const QString unreadable = QStringLiteral("cannot be read");
        QByteArray zip;
        // A complete package is saved so that the half of it used below is a real but cut-off zip.
        Sheets(Par(), Mon(), Op(), Al())(m_dir.filePath("whole.xlsx"));
        {
            QFile f(m_dir.filePath("whole.xlsx"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            zip = f.readAll();
        }
        QTest::newRow("text file") << Bytes("Code;Name\nP0.00;Mode\n") << unreadable << -1;
        QTest::newRow("empty file") << Bytes(QByteArray()) << unreadable << -1;
        QTest::newRow("cut-off zip package") << Bytes(zip.left(zip.size() / 2)) << unreadable << -1;
        QTest::newRow("damaged compound file")
            << Bytes(QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(1000, '\x5A')) << unreadable << -1;
        QTest::newRow("folder in the file's place")
            << WorkbookMaker([](const QString &path) { return QDir().mkdir(path); }) << unreadable << -1;
        QTest::newRow("no Parameter sheet") << Sheets({}, Mon(), Op(), Al()) << "the sheet \"Parameter\" is missing." << -1;
        QTest::newRow("no AlarmCode sheet") << Sheets(Par(), Mon(), Op(), {}) << "the sheet \"AlarmCode\" is missing." << -1;
        // Par(48, false) fills sheet rows 1 to 49, so A50 is the first empty cell. The load has
        // stored 49 rows when it stops.
        QTest::newRow("Parameter column A empty in row 50")
            << Sheets(Par(48, false), Mon(), Op(), Al()) << "the sheet \"Parameter\" has an empty cell A50" << 49;
        QTest::newRow("Parameter without end row in 1999 rows")
            << Bytes(m_LongSheetNoEnd) << "the sheet \"Parameter\" has no \"SECTION_END\" row within its first 1999 rows." << 1999;
        // Mon(2, false) fills rows 1 to 3, which leaves A4 empty. The Operation and AlarmCode rows
        // follow the same pattern: A20 after Op(18) and A9 after Al(2).
        QTest::newRow("Monitor column A empty") << Sheets(Par(), Mon(2, false), Op(), Al())
                                                << "the sheet \"Monitor\" has an empty cell A4" << -1;
        QTest::newRow("Monitor without end row in 199 rows") << Sheets(Par(), Mon(198, false), Op(), Al())
                                                             << "the sheet \"Monitor\" has no \"SECTION_END\" row within its first 199 rows." << -1;
        QTest::newRow("Operation column A empty") << Sheets(Par(), Mon(), Op(18, false), Al())
                                                  << "the sheet \"Operation\" has an empty cell A20" << -1;
        // Op(35, false) has data well past row 31, but the search for an end row stops at 31 rows.
        QTest::newRow("Operation without end row after 30 rows") << Sheets(Par(), Mon(), Op(35, false), Al())
                                                                 << "the sheet \"Operation\" has no \"SECTION_END\" row within its first 31 rows." << -1;
        QTest::newRow("AlarmCode column A empty") << Sheets(Par(), Mon(), Op(), Al(2, false))
                                                  << "the sheet \"AlarmCode\" has an empty cell A9" << -1;
        QTest::newRow("AlarmCode without end row in 100 rows") << Sheets(Par(), Mon(), Op(), Al(94, false))
                                                               << "the sheet \"AlarmCode\" has no \"SECTION_END\" row within its first 100 rows." << -1;
        // A parameter's decimals scale every value shown and typed: a count no view can
        // show is refused, naming the parameter.
        QTest::newRow("ten decimals") << Decimals(4, 10)
                                      << "the parameter P0.01 in row 4 of the sheet \"Parameter\" has 10 decimals; a "
                                         "parameter has 0 to 9."
                                      << -1;
        QTest::newRow("negative decimals") << Decimals(6, -1)
                                           << "the parameter P1.00 in row 6 of the sheet \"Parameter\" has -1 decimals"
                                           << -1;
    }

    void decimalsThatLoad_data()
    {
        QTest::addColumn<WorkbookMaker>("make");
        QTest::addColumn<int>("row");       // table row
        QTest::addColumn<int>("decimals");  // as stored
        QTest::newRow("nine decimals") << Decimals(4, 9) << 3 << 9;
        QTest::newRow("no decimals") << Decimals(4, 0) << 3 << 0;
        QTest::newRow("an empty Decimals cell") << Decimals(4, QVariant()) << 3 << int(CELL_NONE);
        // Sheet row 5 holds a group title, so its Decimals cell is not checked and 12 is stored as
        // it is.
        QTest::newRow("a group title's cell is no parameter's") << Decimals(5, 12) << 4 << 12;
    }

    void decimalsThatLoad()
    {
        QFETCH(WorkbookMaker, make);
        QFETCH(int, row);
        QFETCH(int, decimals);
        QVERIFY(make(m_strWorkbook));
        MessageRecorder boxes;
        CLoadSequence load(*m_d);
        QVERIFY(load.BeginLoad(m_strWorkbook, m_strConfig));
        QCOMPARE(Run(load), CLoadSequence::LOAD_DONE);
        QCOMPARE(boxes.Texts(), QStringList());
        QCOMPARE(m_d->m_ParamNum[row][PN_DECIMALS], decimals);
    }

    void badWorkbook()
    {
        QFETCH(WorkbookMaker, make);
        QFETCH(QString, says);
        QFETCH(int, paramCount);
        QVERIFY(make(m_strWorkbook));

        MessageRecorder boxes;
        CLoadSequence load(*m_d);
        CLoadSequence::StepResult r = CLoadSequence::LOAD_FAILED;
        // Some bad files are refused by BeginLoad and others during Step. Starting r at
        // LOAD_FAILED lets both paths meet the same checks.
        if (load.BeginLoad(m_strWorkbook, m_strConfig))
            r = Run(load);
        QCOMPARE(r, CLoadSequence::LOAD_FAILED);
        QCOMPARE(boxes.m_Shown.size(), 1);
        const VqMessage &box = boxes.m_Shown[0];
        QCOMPARE(box.caption, QStringLiteral("Warning"));
        QCOMPARE(box.icon, int(MB_ICONWARNING));
        QVERIFY2(box.text.startsWith(QStringLiteral("The servo definition file %1 ").arg(QDir::toNativeSeparators(m_strWorkbook))),
                 qPrintable(box.text));
        QVERIFY2(box.text.contains(says), qPrintable(box.text));
        QCOMPARE(m_d->m_bLoaded, 0);
        QCOMPARE(m_d->m_bLoading, 0);
        QCOMPARE(load.m_nLoadStep, 0);
        QVERIFY(!load.IsOpen());
        QCOMPARE(load.Step(), CLoadSequence::LOAD_IDLE);
        if (paramCount >= 0) {
            QCOMPARE(m_d->m_nParamCount, paramCount);
            // The last stored row is non-empty, so the load kept the rows it had read. Groups are
            // not counted after a failure.
            QCOMPARE(m_d->m_ParamText[paramCount - 1][PT_CODE].isEmpty(), false);
            QCOMPARE(m_d->m_nGroupCount, 0);
        }
        if (paramCount == 49)
            QCOMPARE(m_d->m_ParamText[49][PT_CODE], TextNull());
    }

    void closeStopsTheLoad()
    {
        QVERIFY(WorkbookBuilder::Minimal().Save(m_strWorkbook));
        CLoadSequence load(*m_d);
        QVERIFY(load.BeginLoad(m_strWorkbook, m_strConfig));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(load.Step(), CLoadSequence::LOAD_RUNNING);
        load.Close();
        QVERIFY(!load.IsOpen());
        QCOMPARE(m_d->m_bLoading, 0);
        QCOMPARE(load.Step(), CLoadSequence::LOAD_IDLE);
        QCOMPARE(m_d->m_bLoaded, 0);
        load.Close();  // nothing open: nothing happens
    }

    void startingAgainBeginsAnew()
    {
        QVERIFY(WorkbookBuilder::Minimal().Save(m_strWorkbook));
        CLoadSequence load(*m_d);
        QVERIFY(load.BeginLoad(m_strWorkbook, m_strConfig));
        for (int i = 0; i < 12; ++i)
            load.Step();
        // Twelve ticks are one for step 1, eight for the Parameter rows, one for step 3 and two of
        // the three Monitor rows, which leaves step 4.
        QCOMPARE(load.m_nLoadStep, 4);
        QVERIFY(load.BeginLoad(m_strWorkbook, m_strConfig));
        // A new BeginLoad resets the step and the row, so the full run again takes 34 ticks.
        QCOMPARE(load.m_nLoadStep, 1);
        QCOMPARE(load.m_nReadRow, 1);
        QList<int> steps;
        QCOMPARE(Run(load, &steps), CLoadSequence::LOAD_DONE);
        QCOMPARE(steps.size(), 34);
        QCOMPARE(m_d->m_nGroupCount, 2);
    }

    void truncateCell_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("result");
        QTest::newRow("12.7") << 12.7 << 12;
        QTest::newRow("-3.9") << -3.9 << -3;
        // Truncation is toward zero, so -0.5 gives 0 and not -1.
        QTest::newRow("-0.5") << -0.5 << 0;
        // The fraction is dropped before the range check, so 2147483647.9 gives exactly INT_MAX.
        QTest::newRow("largest 32-bit") << 2147483647.9 << INT_MAX;
        QTest::newRow("above 32 bits") << 1e12 << INT_MAX;
        QTest::newRow("below 32 bits") << -1e12 << INT_MIN;
    }

    void truncateCell()
    {
        QFETCH(double, value);
        QFETCH(int, result);
        QCOMPARE(CLoadSequence::TruncateCell(value), result);
    }
};

QTEST_GUILESS_MAIN(tst_CLoadSequence)
#include "tst_CLoadSequence.moc"
