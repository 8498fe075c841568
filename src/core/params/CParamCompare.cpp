/*
 * Compares the list values in defs.m_ParamValue with one other set per row, taken from a drive, a
 * file or the series defaults. A Set call first clears everything through Reset and then fills
 * m_Other and m_Has. Run then picks the rows to show, and Recount derives their flags and the
 * counts from m_Has and m_Other again, so values given later through SetOther show after a
 * Recount. TakeValues copies differing values into the list and runs the comparison again.
 */
#include "core/params/CParamCompare.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CSeriesLookup.h"
#include "core/series/CValueFormat.h"
#include "core/series/CWriteRule.h"

// Both vectors hold PARAM_ROWS entries, so any row below PARAM_ROWS can be indexed.
CParamCompare::CParamCompare(CDefinitionTables &defs)
    : m_defs(defs), m_Other(PARAM_ROWS, 0), m_Has(PARAM_ROWS, false)
{
}

void CParamCompare::Reset(CompareSource source, const QString &description, bool listMissing)
{
    m_nSource = source;
    m_strSource = description;
    m_bListMissing = listMissing;
    m_Other.fill(0);
    m_Has.fill(false);
    m_Rows.clear();
    m_nCompared = m_nDiffer = m_nMissing = 0;
}

void CParamCompare::SetDrive(const int *values, const quint8 *replies, const QString &description)
{
    Reset(CMP_DRIVE, description, true);
    for (int r = 0; r < PARAM_ROWS; ++r) {
        // Only a BR_ANSWERED reply makes a row count as read. The value is copied anyway but is
        // ignored where m_Has is false. Rows that were not read are listed as missing, because
        // Reset was given true.
        m_Has[r] = replies[r] == BR_ANSWERED;
        m_Other[r] = values[r];
    }
}

void CParamCompare::SetFile(const QVector<QPair<int, qint32>> &rows, const QString &fileName)
{
    Reset(CMP_FILE, QStringLiteral("the file %1").arg(fileName), false);
    for (const auto &row : rows) {
        // Rows outside 0..PARAM_ROWS-1 are dropped. If a row appears twice, the later value wins.
        if (row.first < 0 || row.first >= PARAM_ROWS)
            continue;
        m_Has[row.first] = true;
        m_Other[row.first] = row.second;
    }
}

void CParamCompare::SetDefaults()
{
    Reset(CMP_DEFAULTS, QStringLiteral("the defaults of the series"), false);
    for (int r = 1; r < PARAM_ROWS; ++r) {
        // The default text is parsed with the row's number of decimals.
        const SCALED_VALUE v = CValueFormat::ParseScaledValue(m_defs.m_ParamText[r][PT_DEFAULT].trimmed(),
                                                              m_defs.m_ParamNum[r][PN_DECIMALS]);
        // An empty cell parses as 0 but gives no default.
        if (!v.bValid || m_defs.m_ParamText[r][PT_DEFAULT].trimmed().isEmpty())
            continue;
        m_Has[r] = true;
        m_Other[r] = v.nValue;
    }
}

void CParamCompare::Run()
{
    m_Rows.clear();
    const int rows = qMin(m_defs.m_nParamCount, PARAM_ROWS);
    for (int r = 1; r < rows; ++r) {
        // Rows without another value are listed only when missing rows are shown, as after
        // SetDrive.
        if (!IsParameter(m_defs, r) || (!m_Has[r] && !m_bListMissing))
            continue;
        // So m_Rows holds only rows that differ or are missing. bDiffers is left for Recount to
        // set.
        if (m_Has[r] && SameValue(m_defs, r, m_defs.m_ParamValue[r], m_Other[r]))
            continue;
        COMPARE_ROW row;
        row.nRow = r;
        row.bHasOther = m_Has[r];
        row.nOther = m_Other[r];
        m_Rows.append(row);
    }
    Recount();
}

void CParamCompare::Recount()
{
    m_nCompared = m_nDiffer = m_nMissing = 0;
    // With no source, all counts stay zero.
    if (m_nSource == CMP_NONE)
        return;
    const int rows = qMin(m_defs.m_nParamCount, PARAM_ROWS);
    for (int r = 1; r < rows; ++r) {
        // Every parameter row that takes part is counted, including rows that match.
        if (IsParameter(m_defs, r) && (m_Has[r] || m_bListMissing))
            ++m_nCompared;
    }
    for (COMPARE_ROW &row : m_Rows) {
        row.bHasOther = m_Has[row.nRow];
        row.nOther = m_Other[row.nRow];
        // A row can stay in m_Rows while no longer differing, for example after SetOther made it
        // equal. Build leaves such rows out. Example: 3 rows listed, one with no value, 2
        // differing, gives "2 of N differ, 1 not read".
        row.bDiffers = row.bHasOther && !SameValue(m_defs, row.nRow, m_defs.m_ParamValue[row.nRow], row.nOther);
        m_nDiffer += row.bDiffers;
        m_nMissing += !row.bHasOther;
    }
}

void CParamCompare::SetOther(int row, qint32 value)
{
    if (row < 0 || row >= PARAM_ROWS)
        return;
    m_Has[row] = true;
    m_Other[row] = value;
}

void CParamCompare::SetResult(int row, int result, const QString &why)
{
    // Rows that are not in the list are ignored.
    const int i = IndexOfRow(row);
    if (i >= 0) {
        m_Rows[i].nResult = result;
        m_Rows[i].strWhy = why;
    }
}

int CParamCompare::TakeValues(QStringList *refused)
{
    const CWriteRule rule(m_defs);
    int taken = 0;
    for (const COMPARE_ROW &row : std::as_const(m_Rows)) {
        if (!row.bDiffers)
            continue;
        // The list holds what a download writes: a value the row cannot take stays out.
        const WRITE_VERDICT v = rule.CheckValue(row.nRow, row.nOther);
        // A refused row keeps its list value, and its reason goes to refused when one was given.
        if (!v.Allowed()) {
            if (refused)
                refused->append(v.strReason);
            continue;
        }
        m_defs.m_ParamValue[row.nRow] = DriveForm(m_defs, row.nRow, row.nOther);
        ++taken;
    }
    // Rows that were taken now match and drop out of the rows Run rebuilds.
    Run();
    return taken;
}

int CParamCompare::IndexOfRow(int row) const
{
    for (int i = 0; i < m_Rows.size(); ++i) {
        if (m_Rows[i].nRow == row)
            return i;
    }
    return -1;
}

QString CParamCompare::CountText() const
{
    // Example: 3 differing of 120 compared, with 2 missing, gives "3 of 120 differ, 2 not read".
    QString text = QStringLiteral("%1 of %2 differ").arg(m_nDiffer).arg(m_nCompared);
    if (m_nMissing > 0)
        text += QStringLiteral(", %1 not read").arg(m_nMissing);
    return text;
}

QString CParamCompare::OtherTitle() const
{
    switch (m_nSource) {
    case CMP_DRIVE: return QStringLiteral("Drive value");
    case CMP_FILE: return QStringLiteral("File value");
    case CMP_DEFAULTS: return QStringLiteral("Default value");
    // CMP_NONE and any other source fall back to the neutral title.
    default: return QStringLiteral("Other value");
    }
}

bool CParamCompare::IsParameter(const CDefinitionTables &defs, int row)
{
    return defs.RegisterCount(row) > 0;
}

qint32 CParamCompare::DriveForm(const CDefinitionTables &defs, int row, qint32 raw)
{
    // Builds a fresh CWriteRule on each call, as SameValue does.
    return CWriteRule(defs).DriveForm(row, raw);
}

bool CParamCompare::SameValue(const CDefinitionTables &defs, int row, qint32 a, qint32 b)
{
    return CWriteRule(defs).SameValue(row, a, b);
}

QString CParamCompare::ValueText(const CDefinitionTables &defs, int row, qint32 raw, bool withUnit)
{
    const CSeriesLookup lookup(defs);
    // The unit follows the value with no separator between them.
    return withUnit ? lookup.ValueText(row, raw) + lookup.Unit(row) : lookup.ValueText(row, raw);
}

QString CParamCompare::UnitText(const CDefinitionTables &defs, int row)
{
    return CSeriesLookup(defs).Unit(row);
}

QString CParamCompare::MarkText(const CDefinitionTables &defs, int row)
{
    const QString &mark = defs.m_ParamText[row][PT_ATTR];
    // The TextNull placeholder shows as empty text.
    return mark == TextNull() ? QString() : mark;
}

bool CParamCompare::Matches(const CDefinitionTables &defs, int row, const QString &filter)
{
    // An empty or blank filter matches every row. Otherwise the match is a case-insensitive
    // substring of the code or the name.
    const QString f = filter.trimmed();
    return f.isEmpty() || defs.m_ParamText[row][PT_CODE].contains(f, Qt::CaseInsensitive)
           || defs.m_ParamText[row][PT_NAME].contains(f, Qt::CaseInsensitive);
}
