#pragma once
#include <QString>

// What the tool knows of the chosen servo series: read once from the series workbook at
// start-up, then read-only for the whole run except m_ParamValue, the current raw value
// of every parameter row. A row index is the sheet row minus 1; row 0 is the header row.

constexpr int PARAM_ROWS = 2000;     // Parameter sheet rows held
constexpr int PARAM_ROWS_READ = 1999; // rows the reader fills at most
constexpr int GROUP_MAX = 100;
constexpr int OPERATION_ROWS = 30;
constexpr int ALARM_ROWS = 100;
constexpr int MONITOR_ROWS_READ = 199;

constexpr int CELL_NONE = 0xFFFF;  // a numeric cell that holds no number

enum ParamTextCol { PT_CODE, PT_NAME, PT_RANGE, PT_DEFAULT, PT_ATTR, PT_UNIT, PT_WIDTH, PT_COLS };
enum ParamNumCol { PN_DECIMALS, PN_MIN, PN_MAX, PN_ADDR, PN_COLS };
enum AlarmTextCol { AT_CODE, AT_SHORT, AT_TEXT, AT_COLS };

// Operation sheet rows by position (index = sheet row - 1).
enum OperationRow {
    OP_SPEED = 1, OP_VOLTAGE = 2, OP_CURRENT = 3, OP_GIVEN = 4, OP_FEEDBACK = 5,
    OP_RUN_STATE = 6, OP_ALARM = 7, OP_COMMAND = 8, OP_SPEED_SET_A = 11, OP_SPEED_SET_B = 14,
    OP_CODE_ENABLE = 15, OP_CODE_FORWARD = 16, OP_CODE_REVERSE = 17, OP_CODE_STOP = 18,
};

inline const QString &TextNull() { static const QString s = QStringLiteral("NULL"); return s; }
inline const QString &TextSectionEnd() { static const QString s = QStringLiteral("SECTION_END"); return s; }
inline const QString &MarkNoRun() { static const QString s = QString::fromUtf8("\xE2\x98\x85"); return s; }  // ★
inline const QString &MarkNever() { static const QString s = QString::fromUtf8("\xE2\x97\x8F"); return s; } // ●

struct SECTION_RANGE {
    QString strName;
    int nFirst = 0;
    int nLast = 0;
};

struct CDefinitionTables {
    // Parameter sheet
    QString m_ParamText[PARAM_ROWS][PT_COLS];
    int m_ParamNum[PARAM_ROWS][PN_COLS] = {};
    int m_nParamCount = 0;
    int m_ParamAddr[PARAM_ROWS] = {};
    int m_ParamValue[PARAM_ROWS] = {};
    SECTION_RANGE m_Group[GROUP_MAX];
    int m_nGroupCount = 0;

    // Operation sheet
    QString m_OperationText[OPERATION_ROWS][2];
    int m_OperationValue[OPERATION_ROWS] = {};

    // AlarmCode sheet
    QString m_AlarmText[ALARM_ROWS][AT_COLS];
    SECTION_RANGE m_RunStates;
    SECTION_RANGE m_AlarmCodes;

    // Start-up results
    QString m_strTitle;
    int m_bLoading = 0;
    int m_bLoaded = 0;
    int m_nSeriesCode = 0;
    QString m_strSeriesCaption;
    QString m_strSeriesTag;
    int m_nComPort = 0;
    QString m_strCommSettings;
    // Read-all, download and read-back as fast as the line allows (CTransferMode), instead
    // of one request every two ticks of the window's engine.
    bool m_bFastTransfers = false;
    int m_nExcFrameLen = 0;
    QString m_strAboutTitle;

    // Selection of the main window's tree and list, read by the transfer dialogs
    int m_nSelGroup = 0;
    int m_nSelRow = -1;
    // Parameter sets obtained by read-all or file load; saving and downloading need one
    int m_nParamSetCount = 0;

    // The registers a parameter row takes on the drive: 1 for a 16-bit row, 2 for a 32-bit
    // row; 0 for a row without one (no address, another width, or a pair that would run
    // past the last register).
    int RegisterCount(int row) const;

    // Derivations run after the sheets are read, one per load tick.
    void DeriveGroups();
    void DeriveAddresses();
    void DeriveOperationValues();
    void DeriveAlarmBlocks();

    // The C library's wcstol: leading blanks, optional sign, digits; 0 without digits.
    // Saturates at the 32-bit limits.
    static int LeadingInt(const QString &text);
};
