#pragma once
#include "core/series/CDefinitionTables.h"
#include "core/series/CWorkbook.h"
#include <QString>
#include <memory>

class QObject;

// The definition load of the chosen series, cut into steps so that the start-up dialog's
// 5 ms timer runs one step per tick (one workbook row per tick) and its window stays
// alive. The workbook is parsed once when the load begins; the steps read its cells
// from memory into the definition tables, derive the group and alarm ranges, read the
// saved serial settings and finally set m_bLoaded.
//
// Steps (m_nLoadStep): 1 Parameter sheet, 2 one Parameter row, 3 Monitor sheet, 4 one
// Monitor row, 5 Operation sheet, 6 the whole Operation sheet, 7 AlarmCode sheet, 8 one
// AlarmCode row, 9 release the workbook, 10..13 derivations, 14 Config.bin, 15 loaded.
class CLoadSequence
{
public:
    enum StepResult {
        LOAD_IDLE,     // nothing to do
        LOAD_RUNNING,  // a step was done, more follow
        LOAD_DONE,     // the last step set m_bLoaded: the dialog ends
        LOAD_FAILED,   // a box said why; the load is idle again and the dialog goes idle
    };

    // owner: the window that owns the load's message boxes.
    explicit CLoadSequence(CDefinitionTables &defs, QObject *owner = nullptr);
    ~CLoadSequence();
    CLoadSequence(const CLoadSequence &) = delete;
    CLoadSequence &operator=(const CLoadSequence &) = delete;

    // Sets m_bLoading, opens and parses the workbook and checks its four sheets. Returns
    // true with step 1 pending; false after one warning box (missing or unreadable file,
    // missing sheet) with m_bLoading 0 and step 0, and the caller puts its controls back
    // to idle. A load in progress is begun anew.
    bool BeginLoad(const QString &workbookPath, const QString &configPath);
    // Performs the current step and advances it. A sheet that ends without its
    // "SECTION_END" row, or a parameter with decimals outside 0..MAX_DECIMALS, stops the
    // load with one warning box naming it (LOAD_FAILED).
    StepResult Step();
    // Releases the workbook and stops a load in progress; nothing happens when none is
    // open. Called when the dialog is left.
    void Close();

    bool IsOpen() const { return m_pWorkbook != nullptr; }
    const QString &WorkbookPath() const { return m_strWorkbookPath; }

    int m_nLoadStep = 0;  // 0 idle, 1..15
    int m_nReadRow = 1;   // sheet row read next, 1-based

    // The most decimals a parameter may have; a row with more stops the load.
    static constexpr int MAX_DECIMALS = 9;

    // A numeric cell truncated toward zero (12.7 -> 12, -3.9 -> -3); beyond the 32-bit
    // range it is clamped to the nearest limit.
    static int TruncateCell(double value);

    static const QString &SheetParameter();
    static const QString &SheetMonitor();
    static const QString &SheetOperation();
    static const QString &SheetAlarmCode();

private:
    enum RowEnd { ROW_MORE, ROW_SECTION_END, ROW_EMPTY_A, ROW_LIMIT, ROW_BAD_DECIMALS };
    static bool EndsSection(const CellValue &cell, int col);
    QString TextOrNull(int row, int col, bool *ends) const;
    RowEnd ReadParameterRow();
    RowEnd ReadMonitorRow();
    RowEnd ReadOperationSheet();
    RowEnd ReadAlarmRow();
    // The next step after a sheet's row, or the failure of a sheet without its end row.
    StepResult SheetRowDone(RowEnd end, int limit, int nextStep);
    StepResult Fail(const QString &reason);
    void SelectSheet(const QString &sheet, int nextStep);

    CDefinitionTables &m_defs;
    QObject *m_pOwner;
    std::unique_ptr<CWorkbook> m_pWorkbook;
    QString m_strWorkbookPath;
    QString m_strConfigPath;
    QString m_strSheet;   // the selected sheet
    int m_nEndRow = 0;    // row in which the last sheet row read ended its section
};
