/*
 * Polls eight drive reads in turn through the engine's poll queue and turns them into the Monitor
 * and Run information texts. PollMonitor sends one read every POLL_PERIOD_TICKS ticks, and each
 * request names a member slot as its pDest. RequestEnded finds the read by that pointer and
 * records when it was last answered, or how it failed. RefreshMonitor turns the alarm and state
 * values into the state word and run information, blinks the word, redraws readouts that changed
 * and reports freshness changes to the view. Listeners get a cycle once the set-speed reply (the
 * last read) is processed, or a single gap cycle when nothing is fresh any more.
 */
#include "core/series/CMonitor.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/COperationCommands.h"
#include "core/base/ResourceIds.h"
#include <QDateTime>
#include <algorithm>
#include <iterator>

namespace {

// The controls of the two panels and the reads each shows.
struct FIELD {
    int id;
    unsigned reads;  // 1 << MonRead
};
// A read index as a mask bit, e.g. Bit(3) == 8; a FIELD's reads combine several.
constexpr unsigned Bit(int read) { return 1u << read; }
// The order here is the index of m_nShownFresh and m_strShownWhy in ShowFreshness.
const FIELD FIELDS_SHOWN[] = {
    {IDC_MON_SPEED, Bit(MR_SPEED)},
    {IDC_MON_VOLTAGE, Bit(MR_VOLTAGE)},
    {IDC_MON_CURRENT, Bit(MR_CURRENT)},
    {IDC_MON_GIVEN, Bit(MR_GIVEN)},
    {IDC_MON_FEEDBACK, Bit(MR_FEEDBACK)},
    {IDC_RUN_STATE, Bit(MR_STATE) | Bit(MR_ALARM)},
    {IDC_RUN_INFO, Bit(MR_STATE) | Bit(MR_ALARM) | Bit(MR_SET_SPEED)},
};

}  // namespace

CMonitor::CMonitor(CCommEngine &engine)
    : m_engine(engine), m_defs(engine.Defs())
{
    // The parallel arrays m_nShownFresh and m_strShownWhy hold FIELDS entries, so this table must
    // have exactly that many rows.
    static_assert(sizeof FIELDS_SHOWN / sizeof FIELDS_SHOWN[0] == FIELDS);
    // -1 means no good read yet, so IsFresh stays false until the first answer.
    std::fill(std::begin(m_nReadTick), std::end(m_nReadTick), -1);
    // The view is told of the first state at the first refresh.
    std::fill(std::begin(m_nShownFresh), std::end(m_nShownFresh), -1);
}

// Leaves the freshness records and the listeners as they are; only the values, codes and texts
// restart.
void CMonitor::Reset()
{
    for (int i = 0; i < MON_SLOTS; ++i)
        m_MonValue[i] = m_MonShown[i] = 0;
    m_bBlinkPhase = 0;
    m_nPollTicks = POLL_PERIOD_TICKS;
    m_nPollStep = 0;
    m_nAlarmValue = m_nAlarmCode = m_nStateValue = m_nStateCode = 0;
    m_nLastAlarm = m_nLastState = 0;
    m_nAlarmRow = m_nStateRow = 0;
    m_bInfoDirty = 1;
    m_strStateWord = QStringLiteral("Stop");
    m_strRunInfo.clear();
    m_nBlinkTicks = 0;
    // The "Stop" word is pushed to the view at once rather than waiting for a state change.
    m_engine.View().SetControlText(IDC_RUN_STATE, m_strStateWord);
}

void CMonitor::Poll(quint8 kind, int addr, int *dest)
{
    COMM_REQUEST req;
    req.byKind = kind;
    req.byPriority = PRIO_POLL;
    req.bySlave = quint8(m_engine.m_nServoId);  // polls are never broadcast
    req.nAddr = addr;
    // A 32-bit read spans two registers.
    req.nCount = kind == REQ_READ32 ? 2 : 1;
    req.pDest = dest;
    m_engine.EnqueuePoll(req);
}

void CMonitor::AddListener(IMonitorListener *listener)
{
    // Adding the same listener twice has no effect, so it is told once per cycle.
    if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

void CMonitor::RemoveListener(IMonitorListener *listener)
{
    // Removes every occurrence of the pointer; removing one that was never added does nothing.
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
}

void CMonitor::HandOverCycle()
{
    // This step runs right after the reply step. The set speed is the cycle's last read:
    // once its reply is in, so is every other value of the cycle.
    if (m_engine.m_nTxState != TX_PROCESSED || m_engine.m_InFlight.pDest != &m_MonValue[MON_SET_SPEED])
        return;
    // Bit k is set for each read that is not fresh, in ReadOf's order; e.g. only the alarm read
    // (index 4) stale gives 16.
    unsigned stale = 0;
    for (int k = 0; k < MR_COUNT; ++k)
        stale |= IsFresh(k) ? 0u : 1u << k;
    HandOver(stale);
    // A cycle in which every read is stale already marks the gap, so ShowFreshness sends no second
    // one; any fresh value re-arms it.
    m_bGapHandedOver = stale == MR_ALL;
}

void CMonitor::HandOver(unsigned stale)
{
    // Listeners get a copy of the values as they stand, plus the stale mask.
    MONITOR_CYCLE cycle;
    cycle.nStale = stale;
    cycle.nSpeed = m_MonValue[MON_SPEED];
    cycle.nVoltage = m_MonValue[MON_VOLTAGE];
    cycle.nCurrent = m_MonValue[MON_CURRENT];
    cycle.nSetSpeed = m_MonValue[MON_SET_SPEED];
    cycle.nGiven = m_MonValue[MON_GIVEN];
    cycle.nFeedback = m_MonValue[MON_FEEDBACK];
    cycle.nStateValue = m_nStateValue;
    cycle.nAlarmValue = m_nAlarmValue;
    for (IMonitorListener *listener : m_Listeners)
        listener->OnMonitorCycle(cycle);
}

void CMonitor::PollMonitor()
{
    if (!m_Listeners.empty())
        HandOverCycle();
    // The counter runs 3, 2, 1, 0; at 0 a step is polled and the counter reloads, so one poll goes
    // out every third tick.
    if (m_nPollTicks > 0)
        --m_nPollTicks;
    if (m_nPollTicks != 0)
        return;
    m_nPollTicks = POLL_PERIOD_TICKS;
    // While the port is closed or a read-all runs, the period still restarts but the step does not
    // advance, so polling resumes where it stopped.
    if (!m_engine.m_bPortOpen || m_engine.m_bReadAll)
        return;
    const int *op = m_defs.m_OperationValue;
    switch (m_nPollStep) {
    case 0: Poll(REQ_READ16, op[OP_SPEED], &m_MonValue[MON_SPEED]); break;
    case 1: Poll(REQ_READ16, op[OP_VOLTAGE], &m_MonValue[MON_VOLTAGE]); break;
    case 2: Poll(REQ_READ16, op[OP_CURRENT], &m_MonValue[MON_CURRENT]); break;
    case 3: Poll(REQ_READ16, op[OP_RUN_STATE], &m_nStateValue); break;
    case 4: Poll(REQ_READ16, op[OP_ALARM], &m_nAlarmValue); break;
    case 5: Poll(REQ_READ32, op[OP_GIVEN], &m_MonValue[MON_GIVEN]); break;
    case 6: Poll(REQ_READ32, op[OP_FEEDBACK], &m_MonValue[MON_FEEDBACK]); break;
    // The set speed is polled last on purpose: HandOverCycle takes its processed reply as the end
    // of a cycle.
    case 7:
        // The set speed quoted in the run information is read back from the drive.
        Poll(REQ_READ16, COperationCommands::SpeedSetRegister(m_defs), &m_MonValue[MON_SET_SPEED]);
        // Returning here skips the increment below, so the next step is the speed again.
        m_nPollStep = 0;
        return;
    // A step outside 0..7, which can be set from outside since it is public, restarts the cycle.
    default:
        m_nPollStep = 0;
        return;
    }
    ++m_nPollStep;
}

void CMonitor::ShowStateWord()
{
    m_engine.View().SetControlText(IDC_RUN_STATE, m_strStateWord);
}

void CMonitor::RefreshMonitor()
{
    ICommView &view = m_engine.View();

    // Only a new non-zero alarm code is looked up; an unchanged alarm keeps its text.
    if (m_nAlarmValue != 0 && m_nAlarmValue != m_nLastAlarm) {
        m_nLastAlarm = m_nAlarmValue;
        m_strStateWord = LookupAlarm(m_nAlarmValue, &m_nAlarmRow);
        m_nAlarmCode = m_nAlarmValue;
        m_nLastState = NO_CODE;  // the run state is shown again as soon as the alarm clears
        m_bInfoDirty = 1;
        // An alarm always clears the engine's running flag.
        m_engine.m_bServoRunning = 0;
    }

    if (m_nAlarmValue == 0) {
        if (m_nStateValue != m_nLastState) {
            m_nLastState = m_nStateValue;
            m_nStateCode = m_nStateValue;
            // Any non-zero state code counts as running.
            m_engine.m_bServoRunning = m_nStateCode != 0;
            LookupState(m_nStateCode, &m_nStateRow);
            if (m_engine.m_bServoRunning) {
                m_strStateWord = QStringLiteral("RUN");
                m_strRunInfo = QStringLiteral("The servo is running.");
            } else {
                m_strStateWord = QStringLiteral("STOP");
                m_strRunInfo = QStringLiteral("The servo is stop.");
            }
            ShowStateWord();
            view.SetControlText(IDC_RUN_INFO, m_strRunInfo);
            m_bInfoDirty = 1;
        }
        // The same alarm is handled again when it comes back after this spell.
        m_nLastAlarm = NO_CODE;
    }

    // The word blinks during an alarm and in every state other than codes 1 and 2.
    const bool blink = m_nAlarmValue != 0 || (m_nStateCode != 1 && m_nStateCode != 2);
    if (blink) {
        // The phase flips when the counter passes BLINK_TICKS, i.e. on every 17th call,
        // alternating the word and a blank.
        if (++m_nBlinkTicks > BLINK_TICKS) {
            m_nBlinkTicks = 0;
            if (m_bBlinkPhase) {
                m_bBlinkPhase = 0;
                ShowStateWord();
            } else {
                m_bBlinkPhase = 1;
                view.SetControlText(IDC_RUN_STATE, QString());
            }
        }
    } else if (m_bBlinkPhase) {
        // Without this, a blink that ends in the blanked phase would leave the word hidden.
        m_bBlinkPhase = 0;
        ShowStateWord();
    }

    // The run information is rebuilt only when something marked it dirty.
    if (m_bInfoDirty) {
        m_bInfoDirty = 0;
        if (m_nAlarmValue != 0) {
            // With no matching row the first alarm row is used; a row outside 1..ALARM_ROWS-1
            // gives an empty short text.
            const int row = m_nAlarmRow != 0 ? m_nAlarmRow : m_defs.m_AlarmCodes.nFirst;
            const QString shortText = row > 0 && row < ALARM_ROWS ? m_defs.m_AlarmText[row][AT_SHORT] : QString();
            m_strRunInfo = shortText + QStringLiteral(". Alarm code is ") + QString::number(m_nAlarmCode) + u'.';
        } else if (m_nStateCode != 0 && m_nStateRow != 0) {
            // The set-point register holds a signed 16-bit speed.
            int setSpeed = m_MonValue[MON_SET_SPEED];
            // e.g. 65526 becomes -10.
            if (setSpeed >= 32768 && setSpeed < 65536)
                setSpeed -= 65536;
            m_strRunInfo = QStringLiteral("the servo is ") + m_defs.m_AlarmText[m_nStateRow][AT_SHORT]
                + QStringLiteral(".the speed of setting is ") + QString::number(setSpeed) + u'.';
            ShowStateWord();
        }
        view.SetControlText(IDC_RUN_INFO, m_strRunInfo);
    }

    // This runs after the dirty check above, so a new set speed shows in the run information on
    // the next refresh.
    if (m_MonValue[MON_SET_SPEED] != m_MonShown[MON_SET_SPEED]) {
        m_MonShown[MON_SET_SPEED] = m_MonValue[MON_SET_SPEED];
        m_bInfoDirty = 1;
    }

    RedrawReadouts();
    ShowFreshness();
}

// ---- freshness --------------------------------------------------------------------------

int CMonitor::ReadOf(const int *dest) const
{
    // The index order of this array defines the read numbers k used by IsFresh, m_nReadTick and
    // the stale masks.
    const int *const reads[MR_COUNT] = {&m_MonValue[MON_SPEED], &m_MonValue[MON_VOLTAGE], &m_MonValue[MON_CURRENT],
                                        &m_nStateValue, &m_nAlarmValue, &m_MonValue[MON_GIVEN],
                                        &m_MonValue[MON_FEEDBACK], &m_MonValue[MON_SET_SPEED]};
    for (int k = 0; k < MR_COUNT; ++k)
        if (reads[k] == dest)
            return k;
    // -1 for a destination that is none of the monitor's reads.
    return -1;
}

void CMonitor::RequestEnded(const COMM_REQUEST &req, int outcome)
{
    const int k = ReadOf(req.pDest);
    // Writes and requests for other destinations are ignored.
    if (k < 0 || (req.byKind != REQ_READ16 && req.byKind != REQ_READ32))
        return;
    if (outcome == BR_ANSWERED) {
        m_nReadTick[k] = m_engine.m_nTickCount;
        m_nReadMs[k] = QDateTime::currentMSecsSinceEpoch();
        m_nFault[k] = BR_NONE;
    } else {
        // A failure keeps the last good tick, so the value stays fresh until FRESH_TICKS have
        // passed.
        m_nFault[k] = outcome;
    }
}

bool CMonitor::IsFresh(int read) const
{
    // FRESH_TICKS is 2 * 8 * 3 = 48: a read answered at tick 100 is fresh up to tick 148.
    return m_engine.m_bPortOpen && m_nReadTick[read] >= 0
           && m_engine.m_nTickCount - m_nReadTick[read] <= FRESH_TICKS;
}

int CMonitor::Freshness(int id, QString *why) const
{
    QString reason;
    int freshness = VF_FRESH;
    // An id not in FIELDS_SHOWN leaves VF_FRESH with an empty reason.
    for (const FIELD &f : FIELDS_SHOWN) {
        if (f.id != id)
            continue;
        if (!m_engine.m_bPortOpen) {
            freshness = VF_NONE;
            reason = QStringLiteral("The port is closed.");
            break;
        }
        int fault = BR_NONE;
        bool read = true;       // every value of the field read on this opening
        qint64 oldestMs = -1;   // the oldest of them, when not fresh
        for (int k = 0; k < MR_COUNT; ++k) {
            // Only the field's own reads that are not fresh decide its state and reason.
            if (!(f.reads & Bit(k)) || IsFresh(k))
                continue;
            freshness = VF_STALE;
            // One stale read that was never answered on this opening makes the whole field
            // VF_NONE.
            read = read && m_nReadTick[k] >= 0;
            if (m_nReadTick[k] >= 0 && (oldestMs < 0 || m_nReadMs[k] < oldestMs))
                oldestMs = m_nReadMs[k];
            // A time-out says most: the drive is not there to answer.
            if (m_nFault[k] == BR_TIMEOUT)
                fault = BR_TIMEOUT;
            else if (fault == BR_NONE)
                fault = m_nFault[k];
        }
        if (freshness == VF_FRESH)
            break;
        if (!read)
            freshness = VF_NONE;
        // Reason order: bulk transfer, exception, rejected, time-out or previously read, then
        // never read. E.g. a timed-out state read under IDC_RUN_STATE gives "No answer from servo
        // ID n." plus the time of that read.
        const int servo = m_engine.m_nServoId;
        if (m_engine.m_bBulkBusy)
            reason = QStringLiteral("Not read while parameters are transferred.");
        else if (fault == BR_EXCEPTION)
            reason = QStringLiteral("Bad replies from servo ID %1: exceptions.").arg(servo);
        else if (fault == BR_REJECTED)
            reason = QStringLiteral("Bad replies from servo ID %1.").arg(servo);
        else if (fault == BR_TIMEOUT || read)
            reason = QStringLiteral("No answer from servo ID %1.").arg(servo);
        else
            reason = QStringLiteral("Not read yet.");
        // Only VF_STALE gets a time; for VF_NONE oldestMs may still be -1.
        if (freshness == VF_STALE)
            reason += QStringLiteral(" Last read at %1.")
                          .arg(QDateTime::fromMSecsSinceEpoch(oldestMs).toString(QStringLiteral("HH:mm:ss")));
        break;
    }
    if (why)
        *why = reason;
    return freshness;
}

void CMonitor::ShowFreshness()
{
    // Values read before the port closed say nothing of the drive once it opens again.
    if (!m_engine.m_bPortOpen)
        std::fill(std::begin(m_nReadTick), std::end(m_nReadTick), -1);
    // Nothing fresh any more and no cycle to say so: the trend is told of the gap once.
    if (!m_bGapHandedOver && !m_Listeners.empty()) {
        // Sent once until HandOverCycle re-arms it with a cycle in which some value is fresh.
        bool any = false;
        for (int k = 0; k < MR_COUNT; ++k)
            any = any || IsFresh(k);
        if (!any) {
            m_bGapHandedOver = true;
            HandOver(MR_ALL);
        }
    }
    for (int i = 0; i < FIELDS; ++i) {
        QString why;
        const int freshness = Freshness(FIELDS_SHOWN[i].id, &why);
        // The view is told only when the level or the reason changes; the -1 start values force
        // the first report.
        if (freshness == m_nShownFresh[i] && why == m_strShownWhy[i])
            continue;
        m_nShownFresh[i] = freshness;
        m_strShownWhy[i] = why;
        m_engine.View().ShowFreshness(FIELDS_SHOWN[i].id, freshness, why);
    }
}

void CMonitor::RedrawReadouts()
{
    struct Readout { int slot; int id; QString (*text)(int); };
    static const Readout readouts[] = {
        {MON_SPEED, IDC_MON_SPEED, &CMonitor::SpeedText},
        {MON_VOLTAGE, IDC_MON_VOLTAGE, &CMonitor::VoltageText},
        {MON_CURRENT, IDC_MON_CURRENT, &CMonitor::CurrentText},
        {MON_GIVEN, IDC_MON_GIVEN, [](int v) { return QString::number(v); }},
        {MON_FEEDBACK, IDC_MON_FEEDBACK, [](int v) { return QString::number(v); }},
    };
    // Only slots whose value changed are redrawn; the set speed is not among them, as it appears
    // only in the run information.
    for (const Readout &r : readouts) {
        if (m_MonValue[r.slot] == m_MonShown[r.slot])
            continue;
        m_MonShown[r.slot] = m_MonValue[r.slot];
        m_engine.View().SetControlText(r.id, r.text(m_MonValue[r.slot]));
    }
}

QString CMonitor::SpeedText(int v)
{
    // The drive reports a reverse speed as a 16-bit two's complement.
    if (v > 50000 && v < 65536)
        v -= 65536;
    return QString::number(v);
}

QString CMonitor::VoltageText(int v)
{
    // The value is in tenths: 2305 gives "230.5V".
    return QStringLiteral("%1.%2V").arg(v / 10).arg(v % 10);
}

QString CMonitor::CurrentText(int v)
{
    // Hundredths with two digits: 125 gives "1.25A", 5 gives "0.05A".
    auto form = [](int a) {
        return QStringLiteral("%1.%2A").arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
    };
    // e.g. 65436 gives 65536 - 65436 = 100, shown as "-1.00A"; 32768 itself is not negated.
    if (v > 32768 && v < 65536)
        return u'-' + form(65536 - v);
    return form(v);
}

QString CMonitor::LookupAlarm(int code, int *row) const
{
    return LookupAlarm(m_defs, code, row);
}

QString CMonitor::LookupAlarm(const CDefinitionTables &defs, int code, int *row)
{
    // Codes match as decimal text, so 12 matches a cell "12" but not "012".
    const QString key = QString::number(code);
    QString text = QStringLiteral("Unkown alarm");
    *row = 0;
    const SECTION_RANGE &b = defs.m_AlarmCodes;
    // Row 0 is never searched, even when the range starts there, and rows at or past ALARM_ROWS
    // are skipped.
    for (int i = qMax(b.nFirst, 1); i <= b.nLast && i < ALARM_ROWS; ++i) {
        if (defs.m_AlarmText[i][AT_CODE] == key) {
            text = defs.m_AlarmText[i][AT_TEXT];
            *row = i;
        }
    }
    return text;
}

void CMonitor::LookupState(int code, int *row) const
{
    LookupState(m_defs, code, row);
}

void CMonitor::LookupState(const CDefinitionTables &defs, int code, int *row)
{
    const QString key = QString::number(code);
    *row = 0;
    const SECTION_RANGE &b = defs.m_RunStates;
    // Run states share the alarm text table but use their own row range; no text is returned, only
    // the row.
    for (int i = qMax(b.nFirst, 1); i <= b.nLast && i < ALARM_ROWS; ++i) {
        if (defs.m_AlarmText[i][AT_CODE] == key)
            *row = i;
    }
}
