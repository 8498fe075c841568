#pragma once
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

struct CDefinitionTables;

// What the list's values are compared with.
enum CompareSource { CMP_NONE, CMP_DRIVE, CMP_FILE, CMP_DEFAULTS };

// A row of the comparison: a parameter whose value differs, or one the drive gave no
// value for. nResult is the outcome of its last download from the Compare window
// (ReadBackResult, RB_NONE before any).
struct COMPARE_ROW {
    int nRow = 0;
    bool bHasOther = false;
    qint32 nOther = 0;
    bool bDiffers = false;
    int nResult = 0;
    QString strWhy;  // why the download did not send it (RB_NOT_ALLOWED)
};

// Compares the values in the list (m_ParamValue) with another set: the drive's, read
// into a shadow table; a parameter file's; or the series' defaults. Only parameter rows
// take part (a register and a width of 16 or 32 bits). The rows kept are those that
// differ and, for the drive, those it did not answer for.
class CParamCompare
{
public:
    explicit CParamCompare(CDefinitionTables &defs);

    // The other side. values and replies are the engine's shadow table and batch replies
    // (PARAM_ROWS entries each); a row counts as read when its reply is BR_ANSWERED.
    void SetDrive(const int *values, const quint8 *replies, const QString &description);
    // rows: (row index, value) as a parameter file gives them; a later row wins.
    void SetFile(const QVector<QPair<int, qint32>> &rows, const QString &fileName);
    // Defaults whose text is not a number of the row's format take no part.
    void SetDefaults();

    // Compares the list's values now with the other side and keeps the rows that differ.
    void Run();
    // Counts anew, keeping the rows (after a download changed what the drive holds).
    void Recount();
    // The drive holds value for row now (read back after a download).
    void SetOther(int row, qint32 value);
    void SetResult(int row, int result, const QString &why = QString());
    // Copies the other side's value of every row that differs into the list; returns
    // how many rows changed. A value the row cannot take (CWriteRule::CheckValue) is
    // left out, and *refused (when given) gets the reason. The comparison is run anew.
    int TakeValues(QStringList *refused = nullptr);

    CompareSource Source() const { return m_nSource; }
    const QVector<COMPARE_ROW> &Rows() const { return m_Rows; }
    int IndexOfRow(int row) const;
    int Compared() const { return m_nCompared; }
    int Differ() const { return m_nDiffer; }
    int Missing() const { return m_nMissing; }
    // "12 of 186 differ", with ", 2 not read" when the drive left rows unanswered.
    QString CountText() const;
    // Title of the other side's column: "Drive value", "File value", "Default value".
    QString OtherTitle() const;
    // "the drive (servo ID 1), read at 14:02:05", "the file NAME", "the defaults".
    QString SourceText() const { return m_strSource; }

    // A parameter row: one with registers on the drive (CDefinitionTables::RegisterCount).
    static bool IsParameter(const CDefinitionTables &defs, int row);
    // Two raw values hold the same setting in the drive (CWriteRule::SameValue): a file or
    // a typed value may give -5 where the drive reports 65531; nothing is masked.
    static bool SameValue(const CDefinitionTables &defs, int row, qint32 a, qint32 b);
    // The raw value as the drive reports it: a 16-bit register 0..65535; a value the
    // registers cannot hold stays as it is.
    static qint32 DriveForm(const CDefinitionTables &defs, int row, qint32 raw);
    // A value of the row as the list shows it (decimals, sign), with or without the unit.
    static QString ValueText(const CDefinitionTables &defs, int row, qint32 raw, bool withUnit);
    static QString UnitText(const CDefinitionTables &defs, int row);
    static QString MarkText(const CDefinitionTables &defs, int row);
    // The filter box: a code or name that holds the text, in any case; an empty text
    // matches every row.
    static bool Matches(const CDefinitionTables &defs, int row, const QString &filter);

private:
    void Reset(CompareSource source, const QString &description, bool listMissing);

    CDefinitionTables &m_defs;
    CompareSource m_nSource = CMP_NONE;
    QString m_strSource;
    QVector<qint32> m_Other;
    QVector<bool> m_Has;
    bool m_bListMissing = false;  // rows without another value are listed (the drive's)
    QVector<COMPARE_ROW> m_Rows;
    int m_nCompared = 0, m_nDiffer = 0, m_nMissing = 0;
};
