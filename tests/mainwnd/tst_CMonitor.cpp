#include "FakeSerialLink.h"
#include "core/line/CCommEngine.h"
#include "core/line/CModbusCodec.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CMonitor.h"
#include "core/base/ResourceIds.h"
#include <QtTest>
#include <memory>

namespace {

// Remembers every text written to a control, in order, and the last freshness of each.
class HistoryView : public FakeCommView
{
public:
    void SetControlText(int id, const QString &text) override
    {
        FakeCommView::SetControlText(id, text);
        m_History[id].append(text);
    }
    void ShowFreshness(int id, int freshness, const QString &why) override
    {
        m_Fresh[id] = freshness;
        m_Why[id] = why;
    }
    QMap<int, QStringList> m_History;
    QMap<int, int> m_Fresh;
    QMap<int, QString> m_Why;
};

const int FIELDS[] = {IDC_MON_SPEED, IDC_MON_VOLTAGE, IDC_MON_CURRENT, IDC_MON_GIVEN, IDC_MON_FEEDBACK,
                      IDC_RUN_STATE, IDC_RUN_INFO};

// How the drive answers the polls.
enum DriveMode { DM_ANSWERS, DM_SILENT, DM_EXCEPTIONS, DM_BAD_CRC };

// Register addresses of the operation rows, each distinct so a frame tells its row.
constexpr int REG_BASE = 0x1000;
int Reg(int row) { return REG_BASE + row * 4; }

}  // namespace

class tst_CMonitor : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pollCycleOverTheLine();
    void pollOnlyWhileOpenAndNoReadAll();
    void readouts_data();
    void readouts();
    void unknownAlarmBlinks();
    void alarmClearsBackToRunState();
    void sameAlarmAfterAlarmFreeSpell();
    void lookupLastMatchWins();
    void freshOnlyWhileRead_data();
    void freshOnlyWhileRead();
    void oneValueStaleOnlyItsFields();

private:
    // Runs one tick; a request sent in it is answered from m_Regs before the next tick.
    void Tick();
    void RefreshTicks(int n) { for (int i = 0; i < n; ++i) m_pMonitor->RefreshMonitor(); }

    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<FakeSerialLink> m_pLink;
    std::unique_ptr<HistoryView> m_pView;
    std::unique_ptr<CCommEngine> m_pEngine;
    std::unique_ptr<CMonitor> m_pMonitor;
    QMap<int, quint16> m_Regs;
    int m_nMode = DM_ANSWERS;
    int m_nRefusedReg = -1;  // a register the drive answers with an exception in any mode
};

void tst_CMonitor::init()
{
    m_pDefs = std::make_unique<CDefinitionTables>();
    CDefinitionTables &d = *m_pDefs;
    for (int row = 1; row <= OP_CODE_STOP; ++row)
        d.m_OperationValue[row] = Reg(row);
    d.m_nExcFrameLen = 8;
    // Run states in rows 2..4, alarms in rows 6..8 (code 5 listed twice).
    const char *rows[][3] = {
        {"Code", "Short", "Text"}, {"RUN_STATES", "", ""}, {"0", "stop", "Stopped"},
        {"1", "forward run", "Running forward"}, {"3", "enabled", "Enabled"}, {"ALARM_CODE", "", ""},
        {"1", "Er.01", "Overcurrent"}, {"5", "Er.05", "Overvoltage"}, {"5", "Er.05b", "Bus overvoltage"},
        {"COM_ALARM_CODE", "", ""}};
    for (int i = 0; i < 10; ++i)
        for (int c = 0; c < AT_COLS; ++c)
            d.m_AlarmText[i][c] = QString::fromUtf8(rows[i][c]);
    d.m_RunStates = {QStringLiteral("RUN_STATES"), 2, 4};
    d.m_AlarmCodes = {QStringLiteral("ALARM_CODE"), 6, 8};

    m_pLink = std::make_unique<FakeSerialLink>();
    m_pView = std::make_unique<HistoryView>();
    m_pEngine = std::make_unique<CCommEngine>(d, *m_pLink, *m_pView);
    m_pEngine->InitComm();
    m_pMonitor = std::make_unique<CMonitor>(*m_pEngine);
    m_pEngine->SetMonitor(m_pMonitor.get());
    m_pView->m_History.clear();
    m_Regs.clear();
}

void tst_CMonitor::cleanup()
{
    m_pMonitor.reset();
    m_pEngine.reset();
    m_pView.reset();
    m_pLink.reset();
    m_pDefs.reset();
}

void tst_CMonitor::Tick()
{
    const qsizetype sent = m_pLink->m_Written.size();
    m_pEngine->OnTimer();
    if (m_pLink->m_Written.size() == sent)
        return;
    const QByteArray request = m_pLink->m_Written.last();
    const auto *q = reinterpret_cast<const quint8 *>(request.constData());
    const bool refused = q[2] * 256 + q[3] == m_nRefusedReg;
    if (m_nMode == DM_SILENT)
        return;
    if (m_nMode == DM_EXCEPTIONS || refused) {
        // The series' exception frame: the standard five bytes, padded to eight.
        QByteArray r;
        r.append(char(q[0])).append(char(q[1] | FN_EXCEPTION_BIT)).append(char(0x02));
        const quint16 crc = CModbusCodec::CalcCrc16(reinterpret_cast<const quint8 *>(r.constData()), 3);
        r.append(char(crc & 0xFF)).append(char(crc >> 8)).append(QByteArray(3, '\0'));
        m_pLink->Deliver(r);
        return;
    }
    QByteArray reply = FakeSerialLink::RegisterReply(request, m_Regs);
    if (m_nMode == DM_BAD_CRC)
        reply[reply.size() - 1] = char(reply.at(reply.size() - 1) ^ 0x5A);
    m_pLink->Deliver(reply);
}

void tst_CMonitor::pollCycleOverTheLine()
{
    // The set-point lives in row 14 unless parameter row 2 defaults to "5".
    m_pDefs->m_ParamText[2][PT_DEFAULT] = QStringLiteral("3");
    m_pEngine->m_nServoId = 7;
    m_pLink->m_bOpen = true;
    m_pEngine->m_bPortWanted = 1;
    m_pEngine->m_bPortOpen = 1;
    m_Regs[Reg(OP_SPEED)] = 1500;
    m_Regs[Reg(OP_VOLTAGE)] = 3105;
    m_Regs[Reg(OP_CURRENT)] = 250;
    m_Regs[Reg(OP_RUN_STATE)] = 1;
    m_Regs[Reg(OP_GIVEN)] = 0x5678;      // low word first
    m_Regs[Reg(OP_GIVEN) + 1] = 0x0001;
    m_Regs[Reg(OP_FEEDBACK)] = 0xFFFE;   // -2
    m_Regs[Reg(OP_FEEDBACK) + 1] = 0xFFFF;
    m_Regs[Reg(OP_SPEED_SET_B)] = 1200;

    const QList<QPair<int, int>> cycle = {
        {Reg(OP_SPEED), 1}, {Reg(OP_VOLTAGE), 1}, {Reg(OP_CURRENT), 1}, {Reg(OP_RUN_STATE), 1},
        {Reg(OP_ALARM), 1}, {Reg(OP_GIVEN), 2}, {Reg(OP_FEEDBACK), 2}, {Reg(OP_SPEED_SET_B), 1}};

    // Two full cycles of 24 ticks each: a poll step every third tick, its frame leaving
    // on the tick after.
    QList<int> sentAt;
    for (int tick = 1; tick <= 49; ++tick) {
        const qsizetype before = m_pLink->m_Written.size();
        Tick();
        if (m_pLink->m_Written.size() > before)
            sentAt.append(tick);
    }
    QCOMPARE(m_pLink->m_Written.size(), 16);
    for (int i = 0; i < 16; ++i)
        QCOMPARE(sentAt[i], 4 + 3 * i);
    for (int i = 0; i < 16; ++i) {
        const auto *f = reinterpret_cast<const quint8 *>(m_pLink->m_Written[i].constData());
        QCOMPARE(int(f[0]), 7);
        QCOMPARE(int(f[1]), int(FN_READ_HOLDING));
        QCOMPARE(f[2] * 256 + f[3], cycle[i % 8].first);
        QCOMPARE(int(f[5]), cycle[i % 8].second);
    }

    // One more tick shows what the last cycle brought in.
    Tick();
    QCOMPARE(m_pView->m_Texts.value(IDC_MON_SPEED), QStringLiteral("1500"));
    QCOMPARE(m_pView->m_Texts.value(IDC_MON_VOLTAGE), QStringLiteral("310.5V"));
    QCOMPARE(m_pView->m_Texts.value(IDC_MON_CURRENT), QStringLiteral("2.50A"));
    QCOMPARE(m_pView->m_Texts.value(IDC_MON_GIVEN), QStringLiteral("87672"));
    QCOMPARE(m_pView->m_Texts.value(IDC_MON_FEEDBACK), QStringLiteral("-2"));
    QCOMPARE(m_pEngine->m_bServoRunning, 1);
    QCOMPARE(m_pView->m_Texts.value(IDC_RUN_STATE), QStringLiteral("RUN"));
    QCOMPARE(m_pView->m_Texts.value(IDC_RUN_INFO),
             QStringLiteral("the servo is forward run.the speed of setting is 1200."));
}

void tst_CMonitor::pollOnlyWhileOpenAndNoReadAll()
{
    auto polled = [this] { return m_pEngine->m_nPollRingIn; };
    // Closed port: the countdown runs, nothing is polled, the cycle does not advance.
    for (int i = 0; i < 9; ++i)
        m_pMonitor->PollMonitor();
    QCOMPARE(polled(), 0);
    QCOMPARE(m_pMonitor->m_nPollStep, 0);

    m_pEngine->m_bPortOpen = 1;
    m_pEngine->m_bReadAll = 1;
    for (int i = 0; i < 9; ++i)
        m_pMonitor->PollMonitor();
    QCOMPARE(polled(), 0);

    m_pEngine->m_bReadAll = 0;
    m_pMonitor->PollMonitor();
    m_pMonitor->PollMonitor();
    QCOMPARE(polled(), 0);
    m_pMonitor->PollMonitor();
    QCOMPARE(polled(), 1);
    const COMM_REQUEST &r = m_pEngine->m_PollRing[1];
    QCOMPARE(int(r.byPriority), int(PRIO_POLL));
    QCOMPARE(r.nAddr, Reg(OP_SPEED));
    QCOMPARE(r.pDest, &m_pMonitor->m_MonValue[MON_SPEED]);

    // A download does not stop the polls; the set-point row follows parameter row 2.
    m_pEngine->m_bDownloadAll = 1;
    m_pDefs->m_ParamText[2][PT_DEFAULT] = QStringLiteral("5");
    m_pMonitor->m_nPollStep = 7;
    for (int i = 0; i < 3; ++i)
        m_pMonitor->PollMonitor();
    QCOMPARE(polled(), 2);
    QCOMPARE(m_pEngine->m_PollRing[2].nAddr, Reg(OP_SPEED_SET_A));
    QCOMPARE(m_pEngine->m_PollRing[2].pDest, &m_pMonitor->m_MonValue[MON_SET_SPEED]);
    QCOMPARE(m_pMonitor->m_nPollStep, 0);
}

void tst_CMonitor::readouts_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("text");

    QTest::newRow("speed 50000 positive") << int(MON_SPEED) << 50000 << int(IDC_MON_SPEED) << "50000";
    QTest::newRow("speed 50001 reverse") << int(MON_SPEED) << 50001 << int(IDC_MON_SPEED) << "-15535";
    QTest::newRow("speed 65535") << int(MON_SPEED) << 65535 << int(IDC_MON_SPEED) << "-1";
    QTest::newRow("voltage one decimal") << int(MON_VOLTAGE) << 5407 << int(IDC_MON_VOLTAGE) << "540.7V";
    QTest::newRow("current 5") << int(MON_CURRENT) << 5 << int(IDC_MON_CURRENT) << "0.05A";
    QTest::newRow("current 105") << int(MON_CURRENT) << 105 << int(IDC_MON_CURRENT) << "1.05A";
    QTest::newRow("current 32768 not negative") << int(MON_CURRENT) << 32768 << int(IDC_MON_CURRENT) << "327.68A";
    QTest::newRow("current 65486 negative") << int(MON_CURRENT) << 65486 << int(IDC_MON_CURRENT) << "-0.50A";
    QTest::newRow("given 32-bit") << int(MON_GIVEN) << 123456 << int(IDC_MON_GIVEN) << "123456";
    QTest::newRow("feedback negative") << int(MON_FEEDBACK) << -40 << int(IDC_MON_FEEDBACK) << "-40";
}

void tst_CMonitor::readouts()
{
    QFETCH(int, slot);
    QFETCH(int, value);
    QFETCH(int, control);

    m_pMonitor->m_MonValue[slot] = value;
    m_pMonitor->RefreshMonitor();
    QTEST(m_pView->m_Texts.value(control), "text");
    // An unchanged value is not written again.
    m_pMonitor->RefreshMonitor();
    QCOMPARE(m_pView->m_History.value(control).size(), 1);
    // Other readouts keep their start texts: nothing changed there.
    for (int id : {IDC_MON_SPEED, IDC_MON_VOLTAGE, IDC_MON_CURRENT, IDC_MON_GIVEN, IDC_MON_FEEDBACK})
        if (id != control)
            QVERIFY(!m_pView->m_Texts.contains(id));
}

void tst_CMonitor::unknownAlarmBlinks()
{
    m_pMonitor->m_nStateValue = 1;
    RefreshTicks(1);
    QCOMPARE(m_pEngine->m_bServoRunning, 1);
    m_pView->m_History.clear();

    m_pMonitor->m_nAlarmValue = 77;
    QStringList word;  // what 1105 shows after each tick
    QString shown = m_pView->m_Texts.value(IDC_RUN_STATE);
    for (int i = 0; i < 68; ++i) {
        RefreshTicks(1);
        shown = m_pView->m_Texts.value(IDC_RUN_STATE);
        word.append(shown);
    }
    QCOMPARE(m_pEngine->m_bServoRunning, 0);
    QCOMPARE(m_pMonitor->m_strStateWord, QStringLiteral("Unkown alarm"));
    // Shown 17 ticks, blank 17 ticks, shown 17 ticks...
    QCOMPARE(word.mid(16, 17), QStringList(17, QString()));
    QCOMPARE(word.mid(33, 17), QStringList(17, QStringLiteral("Unkown alarm")));
    QCOMPARE(word.mid(50, 17), QStringList(17, QString()));
    QCOMPARE(word.at(67), QStringLiteral("Unkown alarm"));
    // The run information names the first alarm row's short text and the code.
    QCOMPARE(m_pView->m_History.value(IDC_RUN_INFO), QStringList{QStringLiteral("Er.01. Alarm code is 77.")});
}

void tst_CMonitor::alarmClearsBackToRunState()
{
    m_pMonitor->m_MonValue[MON_SET_SPEED] = 65436;  // -100 in the 16-bit register
    m_pMonitor->m_nStateValue = 1;
    RefreshTicks(2);
    QCOMPARE(m_pView->m_Texts.value(IDC_RUN_INFO), QStringLiteral("the servo is forward run.the speed of setting is -100."));

    m_pMonitor->m_nAlarmValue = 5;
    RefreshTicks(1);
    QCOMPARE(m_pEngine->m_bServoRunning, 0);
    QCOMPARE(m_pMonitor->m_strStateWord, QStringLiteral("Bus overvoltage"));
    QCOMPARE(m_pView->m_Texts.value(IDC_RUN_INFO), QStringLiteral("Er.05b. Alarm code is 5."));

    // The state value never changed during the alarm, yet it is shown again at once.
    m_pMonitor->m_nAlarmValue = 0;
    RefreshTicks(1);
    QCOMPARE(m_pEngine->m_bServoRunning, 1);
    QCOMPARE(m_pView->m_Texts.value(IDC_RUN_STATE), QStringLiteral("RUN"));
    QCOMPARE(m_pView->m_Texts.value(IDC_RUN_INFO), QStringLiteral("the servo is forward run.the speed of setting is -100."));

    // A stop is shown as such and blinks.
    m_pMonitor->m_nStateValue = 0;
    RefreshTicks(1);
    QCOMPARE(m_pEngine->m_bServoRunning, 0);
    QCOMPARE(m_pView->m_Texts.value(IDC_RUN_STATE), QStringLiteral("STOP"));
    QCOMPARE(m_pView->m_Texts.value(IDC_RUN_INFO), QStringLiteral("The servo is stop."));
    RefreshTicks(17);
    QCOMPARE(m_pView->m_Texts.value(IDC_RUN_STATE), QString());
    // Running again while blanked: the word comes back at once.
    m_pMonitor->m_nStateValue = 1;
    RefreshTicks(1);
    QCOMPARE(m_pView->m_Texts.value(IDC_RUN_STATE), QStringLiteral("RUN"));
    QCOMPARE(m_pMonitor->m_bBlinkPhase, 0);
}

void tst_CMonitor::sameAlarmAfterAlarmFreeSpell()
{
    m_pMonitor->m_nStateValue = 1;
    m_pMonitor->m_nAlarmValue = 1;
    RefreshTicks(1);
    const int infoWrites = m_pView->m_History.value(IDC_RUN_INFO).size();
    // While it lasts, the alarm is handled once.
    RefreshTicks(40);
    QCOMPARE(m_pView->m_History.value(IDC_RUN_INFO).size(), infoWrites);

    m_pMonitor->m_nAlarmValue = 0;
    RefreshTicks(1);
    QCOMPARE(m_pEngine->m_bServoRunning, 1);

    m_pMonitor->m_nAlarmValue = 1;
    RefreshTicks(1);
    QCOMPARE(m_pEngine->m_bServoRunning, 0);
    QCOMPARE(m_pMonitor->m_strStateWord, QStringLiteral("Overcurrent"));
    QCOMPARE(m_pView->m_Texts.value(IDC_RUN_INFO), QStringLiteral("Er.01. Alarm code is 1."));
}

void tst_CMonitor::lookupLastMatchWins()
{
    int row = -1;
    QCOMPARE(m_pMonitor->LookupAlarm(5, &row), QStringLiteral("Bus overvoltage"));
    QCOMPARE(row, 8);
    QCOMPARE(m_pMonitor->LookupAlarm(0, &row), QStringLiteral("Unkown alarm"));
    QCOMPARE(row, 0);
    m_pMonitor->LookupState(3, &row);
    QCOMPARE(row, 4);
    // Alarm codes are not run states.
    m_pMonitor->LookupState(5, &row);
    QCOMPARE(row, 0);
}

// Every field of both panels is a live value only while its reads came in within the
// last two poll cycles: the port closed empties them at once; a drive that goes silent,
// answers with exceptions or with spoilt frames leaves them stale (greyed, with the
// reason) within two cycles, and they are live again once it answers.
void tst_CMonitor::freshOnlyWhileRead_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("freshness");
    QTest::addColumn<QString>("why");

    QTest::newRow("port closed") << "closed" << int(VF_NONE) << "The port is closed.";
    QTest::newRow("silent drive") << "silent" << int(VF_STALE) << "No answer from servo ID 1. Last read at ";
    QTest::newRow("exceptions") << "exceptions" << int(VF_STALE) << "Bad replies from servo ID 1: exceptions. Last read at ";
    QTest::newRow("bad CRC") << "bad crc" << int(VF_STALE) << "Bad replies from servo ID 1. Last read at ";
}

void tst_CMonitor::freshOnlyWhileRead()
{
    QFETCH(QString, fault);
    QFETCH(int, freshness);
    QFETCH(QString, why);

    // Before the port opens nothing is a value of the drive.
    Tick();
    for (int id : FIELDS) {
        QCOMPARE(m_pView->m_Fresh.value(id, -1), int(VF_NONE));
        QCOMPARE(m_pView->m_Why.value(id), QStringLiteral("The port is closed."));
    }
    m_pDefs->m_nComPort = 3;
    m_pLink->m_bOpen = true;
    m_pEngine->m_bPortWanted = 1;
    m_pEngine->m_bPortOpen = 1;
    m_Regs[Reg(OP_SPEED)] = 1500;
    m_Regs[Reg(OP_VOLTAGE)] = 3105;
    m_Regs[Reg(OP_RUN_STATE)] = 1;
    // Open, but not read yet: still no value.
    Tick();
    QCOMPARE(m_pView->m_Fresh.value(IDC_MON_SPEED), int(VF_NONE));
    QCOMPARE(m_pView->m_Why.value(IDC_MON_SPEED), QStringLiteral("Not read yet."));
    for (int i = 0; i < 2 * FRESH_TICKS; ++i)
        Tick();
    for (int id : FIELDS) {
        QCOMPARE(m_pView->m_Fresh.value(id), int(VF_FRESH));
        QCOMPARE(m_pView->m_Why.value(id), QString());
    }
    const QString speed = m_pView->m_Texts.value(IDC_MON_SPEED);
    QCOMPARE(speed, QStringLiteral("1500"));

    if (fault == QLatin1String("closed"))
        m_pEngine->OnOpenPort();
    else
        m_nMode = fault == QLatin1String("silent") ? DM_SILENT : fault == QLatin1String("exceptions") ? DM_EXCEPTIONS
                                                                                                    : DM_BAD_CRC;
    // Within two poll cycles every field says so.
    for (int i = 0; i < FRESH_TICKS; ++i)
        Tick();
    for (int id : FIELDS) {
        QCOMPARE(m_pView->m_Fresh.value(id), freshness);
        QVERIFY2(m_pView->m_Why.value(id).startsWith(why), qPrintable(m_pView->m_Why.value(id)));
    }
    // The texts stay as they were; the view greys or empties them.
    QCOMPARE(m_pView->m_Texts.value(IDC_MON_SPEED), speed);

    // The drive answers again: live within a cycle (after a time-out the line first stays
    // quiet for a late answer).
    m_nMode = DM_ANSWERS;
    m_Regs[Reg(OP_SPEED)] = 1200;
    if (fault == QLatin1String("closed")) {
        m_pEngine->OnOpenPort();
        for (int i = 0; i < 5; ++i)
            Tick();
        QVERIFY(m_pEngine->m_bPortOpen);
    }
    auto allFresh = [this] {
        for (int id : FIELDS)
            if (m_pView->m_Fresh.value(id) != VF_FRESH)
                return false;
        return true;
    };
    // A cycle, or after a time-out the quiet time and the polls that waited meanwhile.
    const int limit = fault == QLatin1String("silent") ? 3 * TIMEOUT_TICKS + 2 * FRESH_TICKS : FRESH_TICKS;
    for (int i = 0; i < limit && !allFresh(); ++i)
        Tick();
    for (int id : FIELDS)
        QCOMPARE(m_pView->m_Fresh.value(id), int(VF_FRESH));
    QCOMPARE(m_pView->m_Texts.value(IDC_MON_SPEED), QStringLiteral("1200"));
}

// A register the drive refuses makes only the fields that show it stale.
void tst_CMonitor::oneValueStaleOnlyItsFields()
{
    m_pDefs->m_nComPort = 3;
    m_pLink->m_bOpen = true;
    m_pEngine->m_bPortWanted = 1;
    m_pEngine->m_bPortOpen = 1;
    m_nRefusedReg = Reg(OP_CURRENT);
    for (int i = 0; i < 3 * FRESH_TICKS; ++i)
        Tick();
    QCOMPARE(m_pView->m_Fresh.value(IDC_MON_CURRENT), int(VF_NONE));
    QCOMPARE(m_pView->m_Why.value(IDC_MON_CURRENT), QStringLiteral("Bad replies from servo ID 1: exceptions."));
    for (int id : FIELDS) {
        if (id != IDC_MON_CURRENT)
            QCOMPARE(m_pView->m_Fresh.value(id), int(VF_FRESH));
    }
    QVERIFY(m_pMonitor->IsFresh(MR_SPEED));
    QVERIFY(!m_pMonitor->IsFresh(MR_CURRENT));
}

QTEST_GUILESS_MAIN(tst_CMonitor)
#include "tst_CMonitor.moc"
