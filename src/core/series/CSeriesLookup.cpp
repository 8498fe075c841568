/*
 * Answers questions about the loaded series by reading, never writing, the CDefinitionTables it
 * holds by reference. Row queries treat row 0 as outside the list and stop at the smaller of
 * m_nParamCount and PARAM_ROWS. Registers applies that range, and ReadableRows, ProbeRegister and
 * ParamRowAt build on it, so rows without a register drop out. Formatting and comparison go to
 * CValueFormat and CWriteRule, and the set-point register comes from COperationCommands, so the
 * answers match what the window shows and writes.
 */
#include "core/series/CSeriesLookup.h"
#include "core/series/COperationCommands.h"
#include "core/series/CValueFormat.h"
#include "core/series/CWriteRule.h"

int CSeriesLookup::FindCode(const QString &code) const
{
    // Spaces are trimmed and case ignored, so " p1.10 " finds "P1.10". Rows whose name is TextNull
    // are skipped even when their code matches, and the first match wins.
    const QString want = code.trimmed();
    const int rows = qMin(m_lookDefs.m_nParamCount, PARAM_ROWS);
    for (int r = 1; r < rows; ++r) {
        if (m_lookDefs.m_ParamText[r][PT_NAME] != TextNull()
            && m_lookDefs.m_ParamText[r][PT_CODE].compare(want, Qt::CaseInsensitive) == 0)
            return r;
    }
    return -1;
}

int CSeriesLookup::Registers(int row) const
{
    // Rows out of range, row 0 included, count as having no register, which keeps ReadableRows and
    // ParamRowAt within the loaded rows.
    if (row < 1 || row >= qMin(m_lookDefs.m_nParamCount, PARAM_ROWS))
        return 0;
    return m_lookDefs.RegisterCount(row);
}

QList<int> CSeriesLookup::ReadableRows() const
{
    QList<int> rows;
    for (int r = 1; r < qMin(m_lookDefs.m_nParamCount, PARAM_ROWS); ++r) {
        if (Registers(r) > 0)
            rows.append(r);
    }
    return rows;
}

bool CSeriesLookup::IsDownloaded(int row) const
{
    const QString &attr = m_lookDefs.m_ParamText[row][PT_ATTR];
    // A stopped-only row still counts; only the never-changed mark and TextNull exclude a row that
    // has a register.
    return Registers(row) > 0 && attr != MarkNever() && attr != TextNull();
}

bool CSeriesLookup::IsNeverChanged(int row) const
{
    return m_lookDefs.m_ParamText[row][PT_ATTR] == MarkNever();
}

bool CSeriesLookup::IsStoppedOnly(int row) const
{
    return m_lookDefs.m_ParamText[row][PT_ATTR] == MarkNoRun();
}

REG_ITEM CSeriesLookup::Item(int row) const
{
    return REG_ITEM{m_lookDefs.m_ParamAddr[row], Registers(row)};
}

QList<REG_ITEM> CSeriesLookup::Items(const QList<int> &rows) const
{
    QList<REG_ITEM> items;
    for (int r : rows)
        items.append(Item(r));
    return items;
}

QString CSeriesLookup::Code(int row) const
{
    return m_lookDefs.m_ParamText[row][PT_CODE];
}

QString CSeriesLookup::Name(int row) const
{
    const QString &name = m_lookDefs.m_ParamText[row][PT_NAME];
    return name == TextNull() ? QString() : name;
}

QString CSeriesLookup::Unit(int row) const
{
    const QString &unit = m_lookDefs.m_ParamText[row][PT_UNIT];
    return unit == TextNull() ? QString() : unit;
}

QString CSeriesLookup::ValueText(int row, qint32 raw) const
{
    const int *n = m_lookDefs.m_ParamNum[row];
    return CValueFormat::FormatListValue(raw, m_lookDefs.m_ParamText[row][PT_WIDTH], n[PN_DECIMALS], n[PN_MIN],
                                         n[PN_MAX]);
}

bool CSeriesLookup::SameValue(int row, qint32 a, qint32 b) const
{
    return CWriteRule(m_lookDefs).SameValue(row, a, b);
}

int CSeriesLookup::OperationRegister(int opRow) const
{
    return opRow >= 0 && opRow < OPERATION_ROWS ? m_lookDefs.m_OperationValue[opRow] : -1;
}

int CSeriesLookup::ProbeRegister() const
{
    const QList<int> readable = ReadableRows();
    // Item gives the row's start address, so a 2-register row is probed at its first register.
    return readable.isEmpty() ? 0 : Item(readable.first()).nAddr;
}

int CSeriesLookup::ParamRowAt(int addr) const
{
    for (int r = 1; r < qMin(m_lookDefs.m_nParamCount, PARAM_ROWS); ++r) {
        // Only a row's first register matches; the second register of a 2-register row gives -1.
        if (m_lookDefs.m_ParamAddr[r] == addr && Registers(r) > 0)
            return r;
    }
    return -1;
}

int CSeriesLookup::OperationRowAt(int addr) const
{
    // Reserved rows hold register 0, which is a parameter's.
    if (addr <= 0)
        return -1;
    for (int op : {OP_SPEED, OP_VOLTAGE, OP_CURRENT, OP_GIVEN, OP_FEEDBACK, OP_RUN_STATE, OP_ALARM, OP_COMMAND}) {
        if (m_lookDefs.m_OperationValue[op] == addr)
            return op;
    }
    // When both set-point rows hold other registers than the one in use, OP_SPEED_SET_B is
    // reported.
    if (COperationCommands::SpeedSetRegister(m_lookDefs) == addr)
        return m_lookDefs.m_OperationValue[OP_SPEED_SET_A] == addr ? OP_SPEED_SET_A : OP_SPEED_SET_B;
    return -1;
}

QString CSeriesLookup::OperationName(int opRow) const
{
    if (opRow < 0 || opRow >= OPERATION_ROWS)
        return QString();
    const QString &name = m_lookDefs.m_OperationText[opRow][0];
    return name == TextNull() ? QString() : name;
}
