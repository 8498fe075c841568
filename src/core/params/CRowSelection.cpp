/*
 * Decides which compared rows may be checked for download and whether a download of the checked
 * rows may start. DownloadRefusal runs its line checks and applies CanCheck to each row, and Mask
 * turns the chosen rows into PARAM_ROWS flags.
 */
#include "core/params/CRowSelection.h"
#include "core/line/CCommEngine.h"
#include "core/params/CParamCompare.h"
#include "core/series/CDefinitionTables.h"

#include <cstring>

bool CRowSelection::CanCheck(const CDefinitionTables &defs, int row, bool servoRunning, QString *why)
{
    QString reason;
    // The tests run in order, so a row without registers gets that reason even when its mark would
    // refuse it as well; an empty reason means the row may be checked.
    if (!CParamCompare::IsParameter(defs, row))
        reason = QStringLiteral("This row has no register to write.");
    else if (defs.m_ParamText[row][PT_ATTR] == MarkNever())
        reason = QStringLiteral("This parameter is never changed.");
    else if (defs.m_ParamText[row][PT_ATTR] == MarkNoRun() && servoRunning)
        reason = QStringLiteral("This parameter can be changed only while the drive is stopped.");
    if (why)
        *why = reason;
    return reason.isEmpty();
}

QString CRowSelection::DownloadRefusal(const CDefinitionTables &defs, const CCommEngine &engine,
                                       const QVector<int> &rows)
{
    // The first failing check gives the text, in this order: the port, a running batch, each row,
    // then whether a parameter set is in the list.
    if (engine.m_bPortOpen != 1)
        return QStringLiteral("Please open port and connect the servo!");
    if (engine.m_bBulkBusy)
        return QStringLiteral("Other task is runing\r\nPlease wait a moment\r\n");
    for (int r : rows) {
        // The first refused row decides: a "★" row asks to stop the servo, and any other names its
        // code.
        if (!CanCheck(defs, r, engine.m_bServoRunning != 0))
            return defs.m_ParamText[r][PT_ATTR] == MarkNoRun() ? QStringLiteral("Please stop the servo!")
                                                                : QStringLiteral("%1 cannot be changed.")
                                                                      .arg(defs.m_ParamText[r][PT_CODE]);
    }
    if (defs.m_nParamSetCount == 0)
        return QStringLiteral("Please load file or read all parameter!");
    return QString();
}

void CRowSelection::Mask(const QVector<int> &rows, quint8 *mask)
{
    // Every flag is cleared first; indices outside 0..PARAM_ROWS-1 are skipped, and a repeated row
    // only sets its flag again.
    std::memset(mask, 0, PARAM_ROWS);
    for (int r : rows) {
        if (r >= 0 && r < PARAM_ROWS)
            mask[r] = 1;
    }
}
