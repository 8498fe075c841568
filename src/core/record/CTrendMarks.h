#pragma once
#include <QString>
#include <QVector>

class CTrendHistory;
struct CDefinitionTables;

enum TrendMarkKind : int { MARK_ALARM, MARK_ALARM_CLEARED, MARK_STATE };

// A change the time axis marks: an alarm raised or cleared, or a new run state.
struct TREND_MARK {
    qint64 nTimeMs = 0;
    int nKind = MARK_STATE;
    int nCode = 0;    // the alarm or run-state code
    QString strText;  // the label: the series' short text of the code
};

// Finds the alarm and run-state changes in the history and names them with the series'
// alarm table. A run state that changes during an alarm is not marked: the alarm says why.
// A sample without a run state or alarm is passed over: the change is marked when they
// come back.
class CTrendMarks
{
public:
    explicit CTrendMarks(const CDefinitionTables &defs) : m_defs(defs) {}

    // Changes from sample first to sample last (inclusive; each against the sample
    // before it), at most the latest max of them, oldest first.
    QVector<TREND_MARK> Find(const CTrendHistory &history, int first, int last, int max) const;

    // "Er.08" for a listed alarm code, "Alarm 77" for another; "none" for 0.
    QString AlarmText(int code) const;
    // "forward run" for a listed run state, "State 9" for another.
    QString StateText(int code) const;
    // The alarm's short and long text: "Er.08 Position deviation too large"; "none" for 0,
    // "Alarm 77" for a code the series does not list.
    QString AlarmDescription(int code) const;

private:
    const CDefinitionTables &m_defs;
};
