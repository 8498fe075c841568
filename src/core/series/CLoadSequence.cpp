/*
 * Loads the series workbook into CDefinitionTables one small step per call to Step, so the owner's
 * timer can keep the window responsive. BeginLoad opens the workbook and checks its four sheets.
 * Step then reads each sheet row by row up to its SECTION_END row, releases the workbook, runs the
 * derivations and reads the serial settings from the config file. m_nLoadStep holds the position,
 * and any damage found goes through Fail, which clears the flags and step and shows a warning.
 * LOAD_DONE comes once m_bLoaded is set.
 */
#include "core/series/CLoadSequence.h"
#include "core/series/CConfigFile.h"
#include "core/base/VqMessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <climits>
#include <cmath>

namespace {
constexpr int STEP_LAST = 15;
constexpr int OPERATION_END_PEEK_ROW = OPERATION_ROWS + 1;  // the end row may follow the 30 rows read

QString Warning() { return QStringLiteral("Warning"); }
}

const QString &CLoadSequence::SheetParameter() { static const QString s = QStringLiteral("Parameter"); return s; }
const QString &CLoadSequence::SheetMonitor() { static const QString s = QStringLiteral("Monitor"); return s; }
const QString &CLoadSequence::SheetOperation() { static const QString s = QStringLiteral("Operation"); return s; }
const QString &CLoadSequence::SheetAlarmCode() { static const QString s = QStringLiteral("AlarmCode"); return s; }

CLoadSequence::CLoadSequence(CDefinitionTables &defs, QObject *owner)
    : m_defs(defs), m_pOwner(owner)
{
}

CLoadSequence::~CLoadSequence() = default;

// Cell numbers become ints truncated toward zero and saturated: -2.7 gives -2, 3e10 gives INT_MAX,
// NaN gives 0.
int CLoadSequence::TruncateCell(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);  // conversion truncates toward zero
}

bool CLoadSequence::BeginLoad(const QString &workbookPath, const QString &configPath)
{
    // Every failure path below clears m_bLoading again, either directly or through Fail.
    m_defs.m_bLoading = 1;
    m_nLoadStep = 0;
    m_pWorkbook.reset();
    m_strWorkbookPath = workbookPath;
    m_strConfigPath = configPath;

    // A missing workbook gets its own message instead of Fail. m_nLoadStep is already 0, so Step
    // stays idle.
    if (!QFileInfo::exists(workbookPath)) {
        m_defs.m_bLoading = 0;
        VqMessageBox(m_pOwner, QStringLiteral("File is lost! Please reinstall the software(Velquist)."),
                     Warning(), MB_ICONWARNING);
        return false;
    }

    QString error;
    std::unique_ptr<CWorkbook> workbook = CWorkbook::Open(
        workbookPath, &error, {SheetParameter(), SheetMonitor(), SheetOperation(), SheetAlarmCode()});
    if (!workbook) {
        if (error.isEmpty())
            error = QStringLiteral("It is not a workbook.");
        Fail(QStringLiteral("The servo definition file %1 cannot be read. %2")
                 .arg(QDir::toNativeSeparators(workbookPath), error));
        return false;
    }
    // All four sheets are checked up front, so a missing one fails before any table is
    // overwritten.
    for (const QString *sheet : {&SheetParameter(), &SheetMonitor(), &SheetOperation(), &SheetAlarmCode()}) {
        if (!workbook->HasSheet(*sheet)) {
            Fail(QStringLiteral("The servo definition file %1 is damaged: the sheet \"%2\" is missing.")
                     .arg(QDir::toNativeSeparators(workbookPath), *sheet));
            return false;
        }
    }
    m_pWorkbook = std::move(workbook);
    // Step 1 selects the first sheet on the next call.
    m_nLoadStep = 1;
    m_nReadRow = 1;
    return true;
}

void CLoadSequence::Close()
{
    m_pWorkbook.reset();
    m_nLoadStep = 0;
    m_defs.m_bLoading = 0;
}

CLoadSequence::StepResult CLoadSequence::Fail(const QString &text)
{
    // Flags first: the box runs a nested event loop in which the dialog's timer ticks on.
    m_defs.m_bLoading = 0;
    // With step 0, a tick during the message box returns LOAD_IDLE instead of reading from the
    // released workbook.
    m_nLoadStep = 0;
    m_pWorkbook.reset();
    VqMessageBox(m_pOwner, text, Warning(), MB_ICONWARNING);
    return LOAD_FAILED;
}

void CLoadSequence::SelectSheet(const QString &sheet, int nextStep)
{
    m_strSheet = sheet;
    m_nReadRow = 1;
    m_nLoadStep = nextStep;
}

bool CLoadSequence::EndsSection(const CellValue &cell, int col)
{
    // A section ends on a SECTION_END text in any column checked, or on an empty cell in column A.
    // An empty cell in another column is just an empty field.
    return (cell.kind == CellKind::Empty && col == 1)
        || (cell.kind == CellKind::Text && cell.text == TextSectionEnd());
}

QString CLoadSequence::TextOrNull(int row, int col, bool *ends) const
{
    const CellValue cell = m_pWorkbook->Cell(m_strSheet, row, col);
    *ends = EndsSection(cell, col);
    return cell.kind == CellKind::Text ? cell.text : TextNull();
}

CLoadSequence::RowEnd CLoadSequence::ReadParameterRow()
{
    const int r = m_nReadRow;
    RowEnd end = ROW_MORE;
    for (int c = 1; c <= PT_COLS; ++c) {
        const CellValue cell = m_pWorkbook->Cell(m_strSheet, r, c);
        // Each text column is stored before the end check, so the end row keeps its texts up to
        // that column, and a non-text cell is stored as NULL.
        m_defs.m_ParamText[r - 1][c - 1] = cell.kind == CellKind::Text ? cell.text : TextNull();
        if (EndsSection(cell, c)) {
            end = cell.kind == CellKind::Empty ? ROW_EMPTY_A : ROW_SECTION_END;
            // The end is sheet row r, so r - 1 rows precede it, header row 0 included.
            m_defs.m_nParamCount = r - 1;
            break;
        }
    }
    // Columns H..K, also on the end row; column L is not kept.
    for (int c = 8; c < 8 + PN_COLS; ++c) {
        const CellValue cell = m_pWorkbook->Cell(m_strSheet, r, c);
        // A non-numeric cell becomes CELL_NONE, which marks a row without an address or decimals.
        m_defs.m_ParamNum[r - 1][c - 8] = cell.kind == CellKind::Number ? TruncateCell(cell.number) : CELL_NONE;
    }
    m_nEndRow = r;
    ++m_nReadRow;
    // Every view scales a value by its row's decimals; a count no view can show would put
    // a value into the drive scaled otherwise than the user read it.
    const int decimals = m_defs.m_ParamNum[r - 1][PN_DECIMALS];
    // Only a named data row with a numeric decimals cell is checked. Sheet row 1 and group headers
    // (name NULL) are skipped.
    if (end == ROW_MORE && r > 1 && m_defs.m_ParamText[r - 1][PT_NAME] != TextNull() && decimals != CELL_NONE
        && (decimals < 0 || decimals > MAX_DECIMALS))
        return ROW_BAD_DECIMALS;
    // Reading sheet row 1999 without an end row makes m_nReadRow 2000, past the limit, and the
    // load fails.
    if (end == ROW_MORE && m_nReadRow > PARAM_ROWS_READ) {
        end = ROW_LIMIT;
        m_defs.m_nParamCount = PARAM_ROWS_READ;
    }
    return end;
}

CLoadSequence::RowEnd CLoadSequence::ReadMonitorRow()
{
    const int r = m_nReadRow;
    RowEnd end = ROW_MORE;
    // Monitor rows are only scanned for the end row; nothing from columns A..D is kept.
    for (int c = 1; c <= 4; ++c) {
        const CellValue cell = m_pWorkbook->Cell(m_strSheet, r, c);
        if (EndsSection(cell, c)) {
            end = cell.kind == CellKind::Empty ? ROW_EMPTY_A : ROW_SECTION_END;
            break;
        }
    }
    m_nEndRow = r;
    ++m_nReadRow;
    if (end == ROW_MORE && m_nReadRow > MONITOR_ROWS_READ)
        end = ROW_LIMIT;
    return end;
}

CLoadSequence::RowEnd CLoadSequence::ReadOperationSheet()
{
    // The Operation sheet is read whole in one call, storing columns A and B of rows 1..30 and
    // stopping at the first end row.
    for (int r = 1; r <= OPERATION_ROWS; ++r) {
        m_nReadRow = r;
        m_nEndRow = r;
        for (int c = 1; c <= 2; ++c) {
            const CellValue cell = m_pWorkbook->Cell(m_strSheet, r, c);
            m_defs.m_OperationText[r - 1][c - 1] = cell.kind == CellKind::Text ? cell.text : TextNull();
            if (EndsSection(cell, c))
                return cell.kind == CellKind::Empty ? ROW_EMPTY_A : ROW_SECTION_END;
        }
    }
    // All 30 rows hold positions; the sheet's end row may come right after them.
    const CellValue next = m_pWorkbook->Cell(m_strSheet, OPERATION_END_PEEK_ROW, 1);
    if (next.kind == CellKind::Text && next.text == TextSectionEnd())
        return ROW_SECTION_END;
    return ROW_LIMIT;
}

CLoadSequence::RowEnd CLoadSequence::ReadAlarmRow()
{
    const int r = m_nReadRow;
    RowEnd end = ROW_MORE;
    for (int c = 1; c <= AT_COLS; ++c) {
        const CellValue cell = m_pWorkbook->Cell(m_strSheet, r, c);
        // A number is kept as its truncated text, so a numeric alarm code compares as text like
        // any other cell.
        QString text = TextNull();
        if (cell.kind == CellKind::Text)
            text = cell.text;
        else if (cell.kind == CellKind::Number)
            text = QString::number(TruncateCell(cell.number));
        m_defs.m_AlarmText[r - 1][c - 1] = text;
        if (EndsSection(cell, c)) {
            end = cell.kind == CellKind::Empty ? ROW_EMPTY_A : ROW_SECTION_END;
            break;
        }
    }
    m_nEndRow = r;
    ++m_nReadRow;
    // After sheet row 100 without an end row, m_nReadRow is 101 and the load fails.
    if (end == ROW_MORE && m_nReadRow > ALARM_ROWS)
        end = ROW_LIMIT;
    return end;
}

CLoadSequence::StepResult CLoadSequence::SheetRowDone(RowEnd end, int limit, int nextStep)
{
    switch (end) {
    case ROW_MORE:
        // ROW_MORE stays on the same step, so the next call reads the next row.
        break;
    case ROW_SECTION_END:
        m_nLoadStep = nextStep;
        break;
    case ROW_EMPTY_A:
        return Fail(QStringLiteral("The servo definition file %1 is damaged: the sheet \"%2\" has an empty "
                                   "cell A%3 before its \"SECTION_END\" row.")
                        .arg(QDir::toNativeSeparators(m_strWorkbookPath), m_strSheet)
                        .arg(m_nEndRow));
    case ROW_LIMIT:
        return Fail(QStringLiteral("The servo definition file %1 is damaged: the sheet \"%2\" has no "
                                   "\"SECTION_END\" row within its first %3 rows.")
                        .arg(QDir::toNativeSeparators(m_strWorkbookPath), m_strSheet)
                        .arg(limit));
    case ROW_BAD_DECIMALS:
        return Fail(QStringLiteral("The servo definition file %1 is damaged: the parameter %2 in row %3 of the sheet "
                                   "\"%4\" has %5 decimals; a parameter has 0 to %6.")
                        .arg(QDir::toNativeSeparators(m_strWorkbookPath), m_defs.m_ParamText[m_nEndRow - 1][PT_CODE],
                             QString::number(m_nEndRow), m_strSheet,
                             QString::number(m_defs.m_ParamNum[m_nEndRow - 1][PN_DECIMALS]),
                             QString::number(MAX_DECIMALS)));
    }
    return LOAD_RUNNING;
}

CLoadSequence::StepResult CLoadSequence::Step()
{
    switch (m_nLoadStep) {
    case 1:
        SelectSheet(SheetParameter(), 2);
        break;
    case 2:
        // Each call reads one parameter row, so a sheet of 1000 rows takes about 1000 calls.
        return SheetRowDone(ReadParameterRow(), PARAM_ROWS_READ, 3);
    case 3:
        SelectSheet(SheetMonitor(), 4);
        break;
    case 4:
        return SheetRowDone(ReadMonitorRow(), MONITOR_ROWS_READ, 5);
    case 5:
        SelectSheet(SheetOperation(), 6);
        break;
    case 6:
        // All of it in one tick: at most 30 rows.
        return SheetRowDone(ReadOperationSheet(), OPERATION_END_PEEK_ROW, 7);
    case 7:
        SelectSheet(SheetAlarmCode(), 8);
        break;
    case 8:
        return SheetRowDone(ReadAlarmRow(), ALARM_ROWS, 9);
    case 9:
        // The workbook is released before the derivations, which need only the tables from here
        // on.
        m_pWorkbook.reset();
        m_nLoadStep = 10;
        break;
    case 10:
        m_defs.DeriveGroups();
        m_nLoadStep = 11;
        break;
    case 11:
        m_defs.DeriveAddresses();
        m_nLoadStep = 12;
        break;
    case 12:
        m_defs.DeriveOperationValues();
        m_nLoadStep = 13;
        break;
    case 13:
        m_defs.DeriveAlarmBlocks();
        m_nLoadStep = 14;
        break;
    case 14: {
        CConfigFile config;
        config.Read(m_strConfigPath);  // a missing file gives the defaults
        // The port and settings text come from the config file even when it cannot be read, as
        // CConfigFile's defaults.
        m_defs.m_nComPort = config.nPort;
        m_defs.m_strCommSettings = config.SettingsText();
        m_nLoadStep = STEP_LAST;
        break;
    }
    case STEP_LAST:
        // The step returns to 0, so further calls give LOAD_IDLE until BeginLoad starts again.
        m_defs.m_bLoaded = 1;
        m_defs.m_bLoading = 0;
        m_nLoadStep = 0;
        return LOAD_DONE;
    default:
        // Step 0, or any value not listed, reports idle and does nothing.
        return LOAD_IDLE;
    }
    return LOAD_RUNNING;
}
