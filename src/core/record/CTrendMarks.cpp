#include "core/record/CTrendMarks.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CMonitor.h"
#include "core/record/CTrendHistory.h"
#include <algorithm>

QVector<TREND_MARK> CTrendMarks::Find(const CTrendHistory &history, int first, int last, int max) const
{
    QVector<TREND_MARK> marks;
    first = qMax(first, 1);
    last = qMin(last, history.Size() - 1);
    // From the newest back, so that a crowded range keeps its latest changes.
    for (int i = last; i >= first && marks.size() < max; --i) {
        const TREND_SAMPLE &before = history.At(i - 1);
        const TREND_SAMPLE &now = history.At(i);
        TREND_MARK mark;
        mark.nTimeMs = now.nTimeMs;
        if (now.nAlarm != before.nAlarm) {
            mark.nKind = now.nAlarm != 0 ? MARK_ALARM : MARK_ALARM_CLEARED;
            mark.nCode = now.nAlarm;
            mark.strText = now.nAlarm != 0 ? AlarmText(now.nAlarm) : QStringLiteral("Alarm cleared");
        } else if (now.nAlarm == 0 && now.nState != before.nState) {
            mark.nKind = MARK_STATE;
            mark.nCode = now.nState;
            mark.strText = StateText(now.nState);
        } else {
            continue;
        }
        marks.append(mark);
    }
    std::reverse(marks.begin(), marks.end());
    return marks;
}

namespace {
// The short text of an alarm table row, or fallback where the row has none.
QString ShortText(const CDefinitionTables &defs, int row, const QString &fallback)
{
    if (row > 0 && row < ALARM_ROWS && !defs.m_AlarmText[row][AT_SHORT].isEmpty()
        && defs.m_AlarmText[row][AT_SHORT] != TextNull())
        return defs.m_AlarmText[row][AT_SHORT];
    return fallback;
}
}  // namespace

QString CTrendMarks::AlarmText(int code) const
{
    if (code == 0)
        return QStringLiteral("none");
    int row = 0;
    CMonitor::LookupAlarm(m_defs, code, &row);
    return ShortText(m_defs, row, QStringLiteral("Alarm %1").arg(code));
}

QString CTrendMarks::StateText(int code) const
{
    int row = 0;
    CMonitor::LookupState(m_defs, code, &row);
    return ShortText(m_defs, row, QStringLiteral("State %1").arg(code));
}
