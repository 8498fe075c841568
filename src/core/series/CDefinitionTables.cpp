/*
 * Derives lookup data from the sheet texts once they are read: parameter groups from header rows,
 * register addresses, numeric operation values, and the run-state and alarm blocks of the alarm
 * sheet. Each scan stops at the SECTION_END row. RegisterCount tells how many registers a
 * parameter row occupies.
 */
#include "core/series/CDefinitionTables.h"
#include <climits>

void CDefinitionTables::DeriveGroups()
{
    int g = 0;
    for (int i = 0; i < PARAM_ROWS; ++i) {
        // The group still open at the end row ends on the row before it.
        if (m_ParamText[i][PT_CODE] == TextSectionEnd()) {
            if (g > 0)
                m_Group[g - 1].nLast = i - 1;
            m_nGroupCount = g;
            return;
        }
        // A row whose name cell is NULL is a group header. Its code cell is the group's name, and
        // the group's rows start on the next row.
        if (m_ParamText[i][PT_NAME] == TextNull()) {
            // A sheet with more group rows than the table holds: the extra headers
            // are taken as rows of the last group.
            if (g >= GROUP_MAX)
                continue;
            m_Group[g].strName = m_ParamText[i][PT_CODE];
            m_Group[g].nFirst = i + 1;
            if (g > 0)
                m_Group[g - 1].nLast = i - 1;
            ++g;
        }
    }
}

int CDefinitionTables::RegisterCount(int row) const
{
    if (row < 1 || row >= PARAM_ROWS)
        return 0;
    const QString &width = m_ParamText[row][PT_WIDTH];
    const int count = width == QLatin1String("16") ? 1 : width == QLatin1String("32") ? 2 : 0;
    const int addr = m_ParamAddr[row];
    // CELL_NONE (0xFFFF) marks a row without a register. A 32-bit row may start at 0xFFFE:
    // Modbus Application Protocol v1.1b, 6.3, takes any start with start + quantity up to
    // 0x10000.
    if (count == 0 || addr < 0 || addr == CELL_NONE || addr + count > 0x10000)
        return 0;
    return count;
}

void CDefinitionTables::DeriveAddresses()
{
    for (int i = 0; i < PARAM_ROWS && m_ParamText[i][PT_CODE] != TextSectionEnd(); ++i)
        m_ParamAddr[i] = m_ParamNum[i][PN_ADDR];
}

void CDefinitionTables::DeriveOperationValues()
{
    for (int i = 1; i < OPERATION_ROWS && m_OperationText[i][0] != TextSectionEnd(); ++i)
        m_OperationValue[i] = LeadingInt(m_OperationText[i][1]);
}

void CDefinitionTables::DeriveAlarmBlocks()
{
    for (int i = 1; i < ALARM_ROWS; ++i) {
        const QString &code = m_AlarmText[i][AT_CODE];
        if (code == TextSectionEnd())
            return;
        // RUN_STATES opens the run-state block, ALARM_CODE closes it and opens the alarm block,
        // and COM_ALARM_CODE closes that. A block whose closing row never comes keeps nLast 0.
        if (code == QLatin1String("RUN_STATES")) {
            m_RunStates.strName = code;
            m_RunStates.nFirst = i + 1;
        } else if (code == QLatin1String("ALARM_CODE")) {
            m_RunStates.nLast = i - 1;
            m_AlarmCodes.strName = code;
            m_AlarmCodes.nFirst = i + 1;
        } else if (code == QLatin1String("COM_ALARM_CODE")) {
            m_AlarmCodes.nLast = i - 1;
        }
    }
}

int CDefinitionTables::LeadingInt(const QString &text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'
                     || text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    bool neg = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        neg = text[i] == u'-';
        ++i;
    }
    long long v = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        v = v * 10 + (text[i].unicode() - u'0');
        // Capping at 2^32 keeps v from overflowing on long digit runs while leaving it above
        // INT_MAX. So 99999999999 gives INT_MAX, and -99999999999 gives INT_MIN.
        if (v > 1LL << 32)
            v = 1LL << 32;
        ++i;
    }
    if (neg)
        v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}
