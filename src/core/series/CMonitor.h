#pragma once
#include "core/line/CommTypes.h"
#include "core/series/MonitorCycle.h"
#include <QString>
#include <vector>

class CCommEngine;
struct CDefinitionTables;

constexpr int MON_SLOTS = 10;
enum MonSlot { MON_SPEED = 0, MON_VOLTAGE = 1, MON_CURRENT = 3, MON_SET_SPEED = 5,
               MON_GIVEN = 6, MON_FEEDBACK = 7 };
constexpr int POLL_PERIOD_TICKS = 3;  // one poll step every third tick (60 ms)
constexpr int POLL_STEPS = 8;         // a full cycle: 8 steps, 24 ticks
constexpr int BLINK_TICKS = 16;       // the run-state word flips after 17 ticks
constexpr int NO_CODE = 0x10000;      // "none handled" for the last alarm and state
// A value read is live for two poll cycles; after that the panel no longer shows it as such.
constexpr int FRESH_TICKS = 2 * POLL_STEPS * POLL_PERIOD_TICKS;

// The Monitor and Run information panels of the main window: polls the live values, run
// state and alarm of the active servo through the poll ring, and redraws their texts on
// every tick through the engine's view. Keeps the engine's m_bServoRunning.
class CMonitor : public IMonitorSteps
{
public:
    explicit CMonitor(CCommEngine &engine);

    // Values and texts as at start-up: nothing polled, the run-state word "Stop".
    void Reset();

    void PollMonitor() override;     // tick step 6
    void RefreshMonitor() override;  // tick step 2
    void RequestEnded(const COMM_REQUEST &req, int outcome) override;

    // A value is fresh while it was read from the drive within the last two poll cycles
    // on the port as it is open now. The panels show a value only while it is fresh:
    // Freshness gives a control's ValueFreshness and, when not fresh, why (for its
    // tooltip). The view is told of every change at the end of RefreshMonitor.
    bool IsFresh(int read) const;
    int Freshness(int id, QString *why = nullptr) const;

    // Alarm text of a code ("Unkown alarm" when the series lists none); *row gets its
    // row in the alarm table, 0 when none. The last matching row wins.
    QString LookupAlarm(int code, int *row) const;
    // Row of a run-state code in the alarm table, 0 when none.
    void LookupState(int code, int *row) const;
    // The same two for any tables: the command line has them without a monitor.
    static QString LookupAlarm(const CDefinitionTables &defs, int code, int *row);
    static void LookupState(const CDefinitionTables &defs, int code, int *row);

    // Listeners are told of every completed poll cycle, inside the tick, with the values
    // that are not fresh marked; and once, when every value has gone stale without a
    // cycle (the port closed, the drive silent, a read-all), of a cycle that marks the
    // gap. One is removed before it goes.
    void AddListener(IMonitorListener *listener);
    void RemoveListener(IMonitorListener *listener);

    // Readout texts of the Monitor panel.
    static QString SpeedText(int v);
    static QString VoltageText(int v);
    static QString CurrentText(int v);

    int m_MonValue[MON_SLOTS] = {};
    int m_MonShown[MON_SLOTS] = {};
    int m_bBlinkPhase = 0;  // the blinking run-state word is blanked

    int m_nPollTicks = POLL_PERIOD_TICKS;
    int m_nPollStep = 0;
    int m_nAlarmValue = 0;
    int m_nAlarmCode = 0;
    int m_nStateValue = 0;
    int m_nStateCode = 0;
    int m_nLastAlarm = 0;
    int m_nLastState = 0;
    int m_nAlarmRow = 0;
    int m_nStateRow = 0;
    int m_bInfoDirty = 1;
    QString m_strStateWord = QStringLiteral("Stop");
    QString m_strRunInfo;
    int m_nBlinkTicks = 0;

private:
    void Poll(quint8 kind, int addr, int *dest);
    void ShowStateWord();
    void RedrawReadouts();
    void HandOverCycle();
    void HandOver(unsigned stale);
    int ReadOf(const int *dest) const;
    void ShowFreshness();

    int m_nReadTick[MR_COUNT];      // engine tick of the last good read; -1: none on this opening
    qint64 m_nReadMs[MR_COUNT] = {};  // and its time of day, for the tooltip
    int m_nFault[MR_COUNT] = {};    // how reads failed since the last good one (BatchReply); 0 none
    bool m_bGapHandedOver = true;   // since the last cycle; none before the first
    static constexpr int FIELDS = 7;
    int m_nShownFresh[FIELDS];      // as the view was last told
    QString m_strShownWhy[FIELDS];

    CCommEngine &m_engine;
    CDefinitionTables &m_defs;
    std::vector<IMonitorListener *> m_Listeners;
};
