/*
 * Turns the history into time-axis marks. Find walks from last back toward first, pairing each
 * sample that has both a run state and an alarm with the next newer such sample. Each change is
 * labelled through AlarmText or StateText, which look the code up in the series' alarm table and
 * fall back to a numbered text.
 */
#include "core/record/CTrendMarks.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CMonitor.h"
#include "core/record/CTrendHistory.h"
#include <algorithm>

QVector<TREND_MARK> CTrendMarks::Find(const CTrendHistory &history, int first, int last, int max) const
{
    QVector<TREND_MARK> marks;
    // Index 0 has no sample before it, and last is clipped to the newest, so an empty history
    // gives last -1 and the loop never runs.
    first = qMax(first, 1);
    last = qMin(last, history.Size() - 1);
    // From the newest back, so that a crowded range keeps its latest changes. Each sample
    // is held against the one before it that has a run state and alarm.
    int newer = -1;
    for (int i = last; i >= 0 && marks.size() < max; --i) {
        const TREND_SAMPLE &before = history.At(i);
        if (!before.HasState() || !before.HasAlarm())
            continue;
        if (newer >= 0) {
            const TREND_SAMPLE &now = history.At(newer);
            TREND_MARK mark;
            mark.nTimeMs = now.nTimeMs;
            if (now.nAlarm != before.nAlarm) {
                mark.nKind = now.nAlarm != 0 ? MARK_ALARM : MARK_ALARM_CLEARED;
                mark.nCode = now.nAlarm;
                mark.strText = now.nAlarm != 0 ? AlarmText(now.nAlarm) : QStringLiteral("Alarm cleared");
                marks.append(mark);
            } else if (now.nAlarm == 0 && now.nState != before.nState) {
                mark.nKind = MARK_STATE;
                mark.nCode = now.nState;
                mark.strText = StateText(now.nState);
                marks.append(mark);
            }
        }
        // Sample first is compared against an older sample, so the loop goes one step past first
        // to find that sample before stopping.
        if (i < first)
            break;
        newer = i;
    }
    // Marks are collected newest first, and reversing them gives oldest first.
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

QString CTrendMarks::AlarmDescription(int code) const
{
    if (code == 0)
        return QStringLiteral("none");
    int row = 0;
    const QString text = CMonitor::LookupAlarm(m_defs, code, &row);
    const QString shortText = ShortText(m_defs, row, QString());
    // Without a short text the long text is dropped too, so the result equals AlarmText's
    // fallback.
    return shortText.isEmpty() ? QStringLiteral("Alarm %1").arg(code) : shortText + u' ' + text;
}

QString CTrendMarks::StateText(int code) const
{
    int row = 0;
    CMonitor::LookupState(m_defs, code, &row);
    return ShortText(m_defs, row, QStringLiteral("State %1").arg(code));
}
