// The Trend window of the main window against the simulated drive over a pseudo-terminal,
// running the motor up to 1500 rpm and back: every sample holds exactly what the poll cycle
// read off the line (decoded here from the frames themselves), and the CSV recording has
// one row per cycle with those values scaled. The history fills from Open port on, before
// the Trend window is first opened. The window's timers run for real.
#include "CsvReader.h"
#include "MessageRecorder.h"
#include "ServoSimProcess.h"
#include "core/line/CCommEngine.h"
#include "core/line/CModbusCodec.h"
#include "core/line/CSerialLink.h"
#include "core/line/CTrafficTap.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CLoadSequence.h"
#include "core/series/CMonitor.h"
#include "core/series/COperationCommands.h"
#include "gui/mainwnd/CQuorvantDlg.h"
#include "core/base/ResourceIds.h"
#include "gui/transfer/CFileDialogs.h"
#include "core/record/CTrendFeed.h"
#include "gui/trend/CTrendPlot.h"
#include "gui/trend/CTrendWnd.h"

#include <QDateTime>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

constexpr int COM = 11;
constexpr int WAIT_MS = 15000;

// The registers as the read replies on the line gave them, from the first n frames the
// tap noted:
// a reply counts when it is the regular answer to the read before it (Modbus over Serial
// Line v1.02, 2.5.1: slave, function, byte count and CRC).
QMap<int, quint32> ReadOffTheLine(const QVector<TRAFFIC_FRAME> &log, int n, int *setSpeedReplies, int setSpeedReg)
{
    QMap<int, quint32> regs;
    *setSpeedReplies = 0;
    QByteArray request;
    QByteArray reply;
    auto settle = [&] {
        if (request.size() != 8 || quint8(request[1]) != FN_READ_HOLDING)
            return;
        const int addr = quint8(request[2]) * 256 + quint8(request[3]);
        const int count = quint8(request[5]);
        const int len = 5 + 2 * count;
        if (reply.size() < len)
            return;
        const auto *r = reinterpret_cast<const quint8 *>(reply.constData());
        const quint16 crc = CModbusCodec::CalcCrc16(r, len - 2);
        if (r[0] != quint8(request[0]) || r[1] != FN_READ_HOLDING || r[2] != 2 * count
            || r[len - 2] != (crc & 0xFF) || r[len - 1] != (crc >> 8))
            return;
        const quint32 w0 = quint32(r[3] << 8 | r[4]);
        regs[addr] = count == 2 ? (quint32(r[5] << 8 | r[6]) << 16) | w0 : w0;  // low word first
        if (addr == setSpeedReg)
            ++*setSpeedReplies;
    };
    for (int i = 0; i < n; ++i) {
        if (log[i].byKind == TK_SENT) {
            settle();
            request = log[i].bytes;
            reply.clear();
        } else if (log[i].byKind == TK_RECEIVED) {
            reply += log[i].bytes;
        }
    }
    settle();
    return regs;
}

// Notes where in the line's log each completed cycle was handed over.
class CCycleWatch : public IMonitorListener
{
public:
    explicit CCycleWatch(const CTrafficLog &log) : m_log(log) {}
    void OnMonitorCycle(const MONITOR_CYCLE &) override { m_LogSizes.append(int(m_log.NextSeq())); }
    QList<int> m_LogSizes;

private:
    const CTrafficLog &m_log;
};

double Scaled(int channel, quint32 reg)
{
    // Written out anew from the drive's conventions, not taken from the tool.
    switch (channel) {
    case TC_SPEED: return reg > 50000 && reg < 65536 ? int(reg) - 65536 : int(reg);
    case TC_SET_SPEED: return double(qint16(reg));
    case TC_VOLTAGE: return reg / 10.0;
    case TC_CURRENT: return reg > 32768 && reg < 65536 ? -(65536.0 - reg) / 100.0 : reg / 100.0;
    default: return double(qint32(reg));
    }
}

}  // namespace

class tst_TrendIntegration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void historyFromOpenPort();
    void motorUpAndBack();

private:
    QTemporaryDir m_Dir;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    ServoSimProcess m_Sim;
};

void tst_TrendIntegration::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    QVERIFY(QDir(m_Dir.path()).mkpath(QStringLiteral("Inverter")));
    const QString workbook = m_Dir.filePath(QStringLiteral("Inverter/KL850.dat"));
    QVERIFY(QFile::copy(qEnvironmentVariable("VQ_PROGRAM_DIR") + QStringLiteral("/Inverter/KL850.dat"), workbook));
    m_pDefs = std::make_unique<CDefinitionTables>();
    MessageRecorder boxes;
    CLoadSequence load(*m_pDefs);
    QVERIFY(load.BeginLoad(workbook, m_Dir.filePath(QStringLiteral("Init/Config.bin"))));
    CLoadSequence::StepResult r = CLoadSequence::LOAD_RUNNING;
    for (int i = 0; i < 1000 && r == CLoadSequence::LOAD_RUNNING; ++i)
        r = load.Step();
    QCOMPARE(r, CLoadSequence::LOAD_DONE);
    QVERIFY(boxes.m_Shown.isEmpty());
    m_pDefs->m_strTitle = QStringLiteral("Velquist");
    m_pDefs->m_nComPort = COM;
    m_pDefs->m_strCommSettings = QStringLiteral("115200,N,8,1");
    QVERIFY2(m_Sim.Start(m_Dir.path(), COM), qPrintable(m_Sim.Error()));
}

void tst_TrendIntegration::cleanupTestCase()
{
    m_Sim.Stop();
}

void tst_TrendIntegration::historyFromOpenPort()
{
    MessageRecorder boxes;
    CQuorvantDlg dlg(*m_pDefs, m_Dir.path());
    QVERIFY(dlg.IsInitialised());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const CTrendHistory &history = dlg.TrendFeed().History();
    QVERIFY(history.IsEmpty());
    dlg.m_btnOpenPort->click();
    QTRY_VERIFY_WITH_TIMEOUT(history.Size() >= 3, WAIT_MS);
    QVERIFY(!dlg.findChild<CTrendWnd *>());
    // T shows what was kept meanwhile: the window is a view of the same history.
    const qint64 first = history.At(0).nTimeMs;
    dlg.Ctl<QPushButton>(IDC_BTN_TREND)->click();
    auto *trend = dlg.findChild<CTrendWnd *>();
    QVERIFY(trend);
    QCOMPARE(&trend->Feed().History(), &history);
    QCOMPARE(history.At(0).nTimeMs, first);
    QCOMPARE(trend->ReadoutTitle()->text(), QStringLiteral("Latest:"));
    QVERIFY(trend->Readout(TC_VOLTAGE)->text().endsWith(QStringLiteral(" V")));
    QVERIFY(trend->Plot()->Graph(TC_VOLTAGE)->data()->size() >= 3);
    dlg.m_btnOpenPort->click();
    QVERIFY2(boxes.m_Shown.isEmpty(), qPrintable(boxes.Texts().join(u'|')));
}

void tst_TrendIntegration::motorUpAndBack()
{
    MessageRecorder boxes;
    // Every frame each way, as the traffic monitor's tap notes it.
    CSerialLink serial(m_Dir.path());
    CTrafficLog line;
    line.SetRecording(true);
    CTrafficTap tap(serial, line);
    CQuorvantDlg dlg(*m_pDefs, m_Dir.path(), nullptr, &tap);
    QVERIFY(dlg.IsInitialised());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    // The T button, and the same entry in the window's menu.
    auto *button = dlg.Ctl<QPushButton>(IDC_BTN_TREND);
    QCOMPARE(button->text(), QStringLiteral("T"));
    QCOMPARE(button->toolTip(), QStringLiteral("Trend (Ctrl+T)"));
    QStringList entries;
    QTimer::singleShot(50, &dlg, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *a : menu->actions())
                entries << a->text();
            menu->close();
        }
    });
    const QPoint at(dlg.width() / 2, 10);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, dlg.mapToGlobal(at));
    QApplication::sendEvent(&dlg, &menuEvent);
    QVERIFY2(entries.contains(QStringLiteral("Trend")), qPrintable(entries.join(u',')));
    button->click();
    auto *trend = dlg.findChild<CTrendWnd *>();
    QVERIFY(trend);
    QVERIFY(trend->isVisible());
    QVERIFY(trend->isWindow());
    button->click();
    QCOMPARE(dlg.findChildren<CTrendWnd *>().size(), 1);

    CCycleWatch watch(line);
    dlg.Monitor().AddListener(&watch);
    const QString csv = m_Dir.filePath(QStringLiteral("motor.csv"));
    const VqFileDialogHandler oldFiles = VqSetFileDialogHandler([&](const VqFileRequest &) { return csv; });
    trend->RecordButton()->click();
    VqSetFileDialogHandler(oldFiles);
    QVERIFY(trend->Feed().Recorder().IsRecording());

    dlg.m_btnOpenPort->click();
    QTRY_COMPARE_WITH_TIMEOUT(dlg.CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM%1 port is connected!").arg(COM), WAIT_MS);
    const CTrendHistory &history = trend->Feed().History();
    QTRY_VERIFY_WITH_TIMEOUT(history.Size() >= 2, WAIT_MS);

    dlg.Ctl<QLineEdit>(IDC_EDIT_SPEED)->setText(QStringLiteral("1500"));
    dlg.Ctl<QPushButton>(IDC_BTN_SET)->click();
    dlg.Ctl<QPushButton>(IDC_BTN_FORWARD)->click();
    QTRY_COMPARE_WITH_TIMEOUT(history.Newest().nRaw[TC_SPEED], 1500, WAIT_MS);
    const int atTop = history.Size();
    dlg.Ctl<QPushButton>(IDC_BTN_STOP)->click();
    QTRY_VERIFY_WITH_TIMEOUT(history.Size() > atTop && history.Newest().nRaw[TC_SPEED] == 0
                                 && history.Newest().nState == 0, WAIT_MS);
    trend->RecordButton()->click();
    dlg.m_btnOpenPort->click();
    dlg.Monitor().RemoveListener(&watch);
    QVERIFY2(boxes.m_Shown.isEmpty(), qPrintable(boxes.Texts().join(u'|')));

    // Every sample is a completed cycle, with the values its reads brought in.
    const int n = history.Size();
    QCOMPARE(watch.m_LogSizes.size(), n);
    const int *op = m_pDefs->m_OperationValue;
    const int setSpeedReg = COperationCommands::SpeedSetRegister(*m_pDefs);
    struct { int channel; int reg; } channels[] = {
        {TC_SPEED, op[OP_SPEED]}, {TC_SET_SPEED, setSpeedReg}, {TC_VOLTAGE, op[OP_VOLTAGE]},
        {TC_CURRENT, op[OP_CURRENT]}, {TC_GIVEN, op[OP_GIVEN]}, {TC_FEEDBACK, op[OP_FEEDBACK]}};
    quint64 next = 0;
    const QVector<TRAFFIC_FRAME> frames = line.Since(0, &next);
    QCOMPARE(quint64(frames.size()), next);  // the log kept every frame
    QList<QMap<int, quint32>> lineValues;
    int top = 0;
    for (int k = 0; k < n; ++k) {
        int setSpeedReplies = 0;
        const QMap<int, quint32> regs = ReadOffTheLine(frames, watch.m_LogSizes[k], &setSpeedReplies, setSpeedReg);
        QCOMPARE(setSpeedReplies, k + 1);  // one sample for each cycle, none left out
        const TREND_SAMPLE &s = history.At(k);
        for (const auto &c : channels)
            QCOMPARE(quint32(s.nRaw[c.channel]), regs.value(c.reg));
        QCOMPARE(quint32(s.nState), regs.value(op[OP_RUN_STATE]));
        QCOMPARE(quint32(s.nAlarm), regs.value(op[OP_ALARM]));
        top = qMax(top, s.nRaw[TC_SPEED]);
        lineValues << regs;
    }
    QCOMPARE(top, 1500);
    QCOMPARE(history.Newest().nRaw[TC_SPEED], 0);

    // The recording: a header, then one row for each sample, scaled as the line said.
    QList<QStringList> rows;
    const QString error = ReadCsv(csv, &rows);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rows.size(), n + 1);
    QCOMPARE(rows[0].size(), 12);
    QCOMPARE(rows[0][2], QStringLiteral("Speed (rpm)"));
    QCOMPARE(rows[0][9], QStringLiteral("Run state (text)"));
    static const QRegularExpression volts(QStringLiteral(R"(^\d+\.\d$)"));
    static const QRegularExpression amps(QStringLiteral(R"(^-?\d+\.\d\d$)"));
    for (int k = 0; k < n; ++k) {
        const QStringList &row = rows[k + 1];
        QCOMPARE(row.size(), 12);
        QCOMPARE(QDateTime::fromString(row[0], QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toMSecsSinceEpoch(),
                 history.At(k).nTimeMs);
        QCOMPARE(row[1].toDouble(), (history.At(k).nTimeMs - history.At(0).nTimeMs) / 1000.0);
        for (int c = 0; c < 6; ++c) {
            bool ok = false;
            const double v = row[2 + channels[c].channel].toDouble(&ok);
            QVERIFY2(ok, qPrintable(row.join(u',')));
            QCOMPARE(v, Scaled(channels[c].channel, lineValues[k].value(channels[c].reg)));
        }
        QVERIFY2(volts.match(row[2 + TC_VOLTAGE]).hasMatch(), qPrintable(row[2 + TC_VOLTAGE]));
        QVERIFY2(amps.match(row[2 + TC_CURRENT]).hasMatch(), qPrintable(row[2 + TC_CURRENT]));
        QCOMPARE(row[8].toInt(), int(lineValues[k].value(op[OP_RUN_STATE])));
        QCOMPARE(row[9], trend->Feed().Marks().StateText(row[8].toInt()));
        QCOMPARE(row[10].toInt(), int(lineValues[k].value(op[OP_ALARM])));
        QCOMPARE(row[11], trend->Feed().Marks().AlarmDescription(row[10].toInt()));
    }
}

QTEST_MAIN(tst_TrendIntegration)
#include "tst_TrendIntegration.moc"
