// The traffic monitor of the main window against the simulated drive over a
// pseudo-terminal: the frames of an Open port and of a read with their meaning, and each
// fault of the line with its reason and its counter. The window's timers run for real.
#include "DiagTestSupport.h"
#include "MessageRecorder.h"
#include "ServoSimProcess.h"
#include "core/line/CCommEngine.h"
#include "core/line/CTrafficTap.h"
#include "gui/diag/CDiagActions.h"
#include "gui/diag/CTrafficModel.h"
#include "gui/diag/CTrafficWnd.h"
#include "gui/mainwnd/CQuorvantDlg.h"
#include "core/base/ResourceIds.h"

#include "core/series/CSeriesLookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// COM number the simulator is started on and the definitions name; the port-state text and the
// Port column are expected to carry it as "COM13".
constexpr int COM = 13;
// Upper limit in milliseconds for each QTRY wait on the live line; a wait that runs out fails the
// test.
constexpr int WAIT_MS = 10000;

// The first row from `from` on whose column holds text (exactly, or at its start).
int FindRow(const CTrafficModel &model, int from, int column, const QString &text, bool prefix = false)
{
    // Scans from `from` to the end so a caller can skip rows that existed before it changed the
    // line; returns -1 when no row matches.
    for (int r = from; r < model.rowCount(); ++r) {
        const QString cell = model.Text(r, column);
        if (prefix ? cell.startsWith(text) : cell == text)
            return r;
    }
    return -1;
}

// Reads a counter as the window shows it. Thousands separators are dropped before parsing, so
// "1,234" gives 1234, and text that is not a number gives 0.
qint64 Shown(const CTrafficWnd *wnd, int counter)
{
    return wnd->CounterLabel(counter)->text().remove(u',').toLongLong();
}

// The right-click menu's entries of a window.
QStringList MenuEntries(QWidget *wnd)
{
    QStringList entries;
    // The timer is armed before the event is sent. If the window runs its menu modally, the
    // callback fires inside that loop, copies the active popup's entries and closes it, which lets
    // sendEvent return. If no popup is active at that moment, the list stays empty.
    QTimer::singleShot(50, wnd, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *a : menu->actions())
                entries << a->text();
            menu->close();
        }
    });
    // A point near the top middle of the window, in the window's own coordinates, with the global
    // position derived from it.
    const QPoint at(wnd->width() / 2, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, wnd->mapToGlobal(at));
    QApplication::sendEvent(wnd, &event);
    return entries;
}

}  // namespace

class tst_TrafficMonitorIntegration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void openPortAndRead();
    void faults_data();
    void faults();

private:
    QTemporaryDir m_Dir;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<MessageRecorder> m_pBoxes;
    std::unique_ptr<CQuorvantDlg> m_pDlg;
    // Not owned, since the dialog is its parent. It is set by openPortAndRead, which is declared
    // and so run before faults, and faults checks it before use.
    CTrafficWnd *m_pWnd = nullptr;
    ServoSimProcess m_Sim;
};

// Built once for every test function: the definitions, the simulated drive on COM13 and the shown
// main window. Later functions rely on the state earlier ones leave, such as the opened port and
// the open monitor.
void tst_TrafficMonitorIntegration::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    m_pDefs = std::make_unique<CDefinitionTables>();
    const QString error = LoadDemoSeries(*m_pDefs, m_Dir.filePath(QStringLiteral("Init/Config.bin")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_pDefs->m_strTitle = QStringLiteral("Velquist");
    m_pDefs->m_nComPort = COM;
    m_pDefs->m_strCommSettings = QStringLiteral("115200,N,8,1");
    // Starts the simulator with the workbook found under VQ_PROGRAM_DIR; a failure reports the
    // simulator's own error text.
    QVERIFY2(m_Sim.Start(m_Dir.path(), COM, {QStringLiteral("--workbook"),
                                             qEnvironmentVariable("VQ_PROGRAM_DIR") + QStringLiteral("/Inverter/KL850.dat")}),
             qPrintable(m_Sim.Error()));
    // The recorder exists before the main window is built, so message boxes from then on are
    // recorded. The tests expect its list to be empty except after a time-out.
    m_pBoxes = std::make_unique<MessageRecorder>();
    m_pDlg = std::make_unique<CQuorvantDlg>(*m_pDefs, m_Dir.path());
    QVERIFY(m_pDlg->IsInitialised());
    m_pDlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pDlg.get()));
}

void tst_TrafficMonitorIntegration::cleanupTestCase()
{
    // The window goes first, while the simulator still serves the port, and the simulator is
    // stopped last.
    m_pDlg.reset();
    m_pBoxes.reset();
    m_Sim.Stop();
}

void tst_TrafficMonitorIntegration::openPortAndRead()
{
    // M in the top row and in the window's menu, beside B.
    auto *button = m_pDlg->Ctl<QPushButton>(IDC_BTN_TRAFFIC);
    QCOMPARE(button->text(), QStringLiteral("M"));
    QCOMPARE(button->toolTip(), QStringLiteral("Traffic monitor (Ctrl+M)"));
    QCOMPARE(m_pDlg->Ctl<QPushButton>(IDC_BTN_SCAN)->text(), QStringLiteral("B"));
    QCOMPARE(m_pDlg->Ctl<QPushButton>(IDC_BTN_SCAN)->toolTip(), QStringLiteral("Bus scan (Ctrl+B)"));
    // The main window's right-click menu must offer both tools; on failure the entries found are
    // printed.
    const QStringList entries = MenuEntries(m_pDlg.get());
    QVERIFY2(entries.contains(QStringLiteral("Traffic monitor")) && entries.contains(QStringLiteral("Bus scan")),
             qPrintable(entries.join(u',')));

    button->click();
    // The click creates the monitor, and the pointer is kept for the faults test.
    m_pWnd = m_pDlg->Diag().TrafficWnd();
    QVERIFY(m_pWnd);
    QVERIFY(m_pWnd->isVisible());
    QVERIFY(m_pWnd->isWindow());
    QVERIFY(!m_pWnd->isModal());
    QCOMPARE(m_pWnd->parentWidget(), m_pDlg.get());
    const CTrafficModel &model = m_pWnd->Model();

    // Opening the port is the first thing the monitor records, so row 0 is the open line and every
    // frame row comes after it.
    m_pDlg->m_btnOpenPort->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_pDlg->CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM%1 port is connected!").arg(COM),
                              WAIT_MS);
    using M = CTrafficModel;
    // Waiting for a DC bus read-out proves that the window's poll has completed at least one
    // exchange.
    QTRY_VERIFY_WITH_TIMEOUT(FindRow(model, 0, M::COL_MEANING, QStringLiteral("ID 1: DC bus voltage read-out = "), true) >= 0,
                             WAIT_MS);
    QCOMPARE(model.Text(0, M::COL_MEANING), QStringLiteral("COM%1 opened at 115200,N,8,1").arg(COM));
    // Times since the monitor began recording (before the port opened), and of the day.
    QVERIFY(model.Text(0, M::COL_TIME).toDouble() >= 0.0);
    QVERIFY(QTime::fromString(model.Text(0, M::COL_CLOCK), QStringLiteral("HH:mm:ss.zzz")).isValid());
    // The monitor's poll: the request, then its reply with the value scaled.
    const int sent = FindRow(model, 0, M::COL_MEANING, QStringLiteral("ID 1: read Speed read-out"));
    // Row 0 is the open line, so the request must lie beyond it; the check > 0 also rules out -1.
    QVERIFY(sent > 0);
    QCOMPARE(model.Text(sent, M::COL_DIRECTION), QStringLiteral("sent"));
    QCOMPARE(model.Text(sent, M::COL_PORT), QStringLiteral("COM%1").arg(COM));
    QVERIFY2(model.Text(sent, M::COL_BYTES).startsWith(QLatin1String("01 03 10 00 00 01 ")), qPrintable(model.Text(sent, M::COL_BYTES)));
    // The reply is expected directly after its request, so each answer must sit next to the frame
    // it answers.
    QCOMPARE(model.Text(sent + 1, M::COL_DIRECTION), QStringLiteral("received"));
    QCOMPARE(model.Text(sent + 1, M::COL_MEANING), QStringLiteral("ID 1: Speed read-out = 0 rpm"));
    QVERIFY2(model.Text(sent + 1, M::COL_RESULT).startsWith(QLatin1String("reply in ")), qPrintable(model.Text(sent + 1, M::COL_RESULT)));
    QVERIFY(model.Text(sent + 1, M::COL_TIME).toDouble() >= model.Text(sent, M::COL_TIME).toDouble());

    // A read of one parameter, as the edit dialog asks for it.
    QCOMPARE(m_Sim.Command(QStringLiteral("set 266 125")), QStringLiteral("ok"));
    // Row index of P1.10 in the definition tables, used for its address and for the slot the reply
    // is written to. The simulator holds 125 there, which the monitor shows scaled as 12.5 ms.
    const int row = CSeriesLookup(*m_pDefs).FindCode(QStringLiteral("P1.10"));
    COMM_REQUEST req;
    req.byKind = REQ_READ16;
    req.byPriority = PRIO_PARAM;
    req.bySlave = 1;
    req.nAddr = m_pDefs->m_ParamAddr[row];
    req.nCount = 1;
    req.pDest = &m_pDefs->m_ParamValue[row];
    // The request goes through the same engine the window uses, so it is framed, logged and
    // answered like the poll.
    m_pDlg->Engine().EnqueueCommand(req);
    QTRY_VERIFY_WITH_TIMEOUT(FindRow(model, 0, M::COL_MEANING, QStringLiteral("ID 1: P1.10 Gain switching delay = 12.5 ms")) > 0,
                             WAIT_MS);
    const int read = FindRow(model, 0, M::COL_MEANING, QStringLiteral("ID 1: read P1.10 Gain switching delay"));
    QVERIFY(read > 0);
    QCOMPARE(model.Text(read, M::COL_BYTES), QStringLiteral("01 03 01 0A 00 01 A5 F4"));
    // Through pDest the engine stores the raw 125, unscaled.
    QCOMPARE(m_pDefs->m_ParamValue[row], 125);

    // The counters agree with the list, and nothing went wrong.
    QTRY_VERIFY_WITH_TIMEOUT(Shown(m_pWnd, CTrafficWnd::CNT_REPLIES) >= 9, WAIT_MS);
    // A request may still be waiting for its reply, so requests can exceed replies but never fall
    // below them.
    QVERIFY(Shown(m_pWnd, CTrafficWnd::CNT_REQUESTS) >= Shown(m_pWnd, CTrafficWnd::CNT_REPLIES));
    // Every fault counter stays at zero on a healthy line.
    for (int c : {CTrafficWnd::CNT_TIMEOUTS, CTrafficWnd::CNT_CRC, CTrafficWnd::CNT_REJECTED, CTrafficWnd::CNT_EXCEPTIONS})
        QCOMPARE(Shown(m_pWnd, c), 0);
    QVERIFY2(m_pWnd->CounterLabel(CTrafficWnd::CNT_MEAN)->text().endsWith(QLatin1String(" ms")),
             qPrintable(m_pWnd->CounterLabel(CTrafficWnd::CNT_MEAN)->text()));
    QCOMPARE(m_pBoxes->Texts(), QStringList());
}

void tst_TrafficMonitorIntegration::faults_data()
{
    QTest::addColumn<QString>("on");
    QTest::addColumn<QString>("off");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("counter");

    QTest::newRow("corrupt CRC") << "corrupt-crc on" << "corrupt-crc off" << "bad CRC" << int(CTrafficWnd::CNT_CRC);
    QTest::newRow("another slave") << "other-slave on" << "other-slave off" << "answer from another slave (ID 2)"
                                   << int(CTrafficWnd::CNT_REJECTED);
    QTest::newRow("exception") << "exception 4" << "exception off" << "exception 04 (slave device failure)"
                               << int(CTrafficWnd::CNT_EXCEPTIONS);
    // The engine gives up on its 101st tick, 100 ticks after the request.
    QTest::newRow("time-out") << "silent on" << "silent off" << "time-out: no answer within 2000 ms"
                              << int(CTrafficWnd::CNT_TIMEOUTS);
}

void tst_TrafficMonitorIntegration::faults()
{
    QFETCH(QString, on);
    QFETCH(QString, off);
    QFETCH(QString, result);
    QFETCH(int, counter);
    QVERIFY2(m_pWnd, "the monitor did not open");
    const CTrafficModel &model = m_pWnd->Model();
    // The counter value before the fault. The test checks growth rather than a fixed count,
    // because rows and faults from earlier data rows carry over.
    const qint64 before = Shown(m_pWnd, counter);
    // Rows before this one belong to earlier steps and are skipped in every search below.
    const int from = model.rowCount();
    QCOMPARE(m_Sim.Command(on), QStringLiteral("ok"));
    // The fault stays switched on until its result text appears in a new row, and is switched off
    // again before the counter is read.
    QTRY_VERIFY_WITH_TIMEOUT(FindRow(model, from, CTrafficModel::COL_RESULT, result) >= 0, WAIT_MS);
    QCOMPARE(m_Sim.Command(off), QStringLiteral("ok"));
    // The counter is polled until it grows past its value from before the fault.
    QTRY_VERIFY_WITH_TIMEOUT(Shown(m_pWnd, counter) > before, WAIT_MS);
    const int row = FindRow(model, from, CTrafficModel::COL_RESULT, result);
    const TRAFFIC_FRAME &f = model.Frame(row);
    QVERIFY(f.IsFault());
    QVERIFY2(model.Text(row, CTrafficModel::COL_MEANING).startsWith(QLatin1String("ID ")),
             qPrintable(model.Text(row, CTrafficModel::COL_MEANING)));
    // The errors-only view shows it, and only faults.
    m_pWnd->FaultsOnlyBox()->setChecked(true);
    // Tracks whether the fault row's sequence number is among the filtered rows. Every row shown
    // while the box is checked must be a fault.
    bool shown = false;
    for (int r = 0; r < m_pWnd->ShownRows(); ++r) {
        QVERIFY(m_pWnd->ShownFrame(r).IsFault());
        shown = shown || m_pWnd->ShownFrame(r).nSeq == f.nSeq;
    }
    // Restores the full view before the recovery check and the next data row.
    m_pWnd->FaultsOnlyBox()->setChecked(false);
    QVERIFY(shown);
    // The line is well again.
    const int after = model.rowCount();
    QTRY_VERIFY_WITH_TIMEOUT(FindRow(model, after, CTrafficModel::COL_RESULT, QStringLiteral("reply in "), true) >= 0, WAIT_MS);
    // Only the time-out opens a box, "Communication time out!"; the other faults must stay silent.
    if (counter == CTrafficWnd::CNT_TIMEOUTS)
        QCOMPARE(m_pBoxes->Texts(), QStringList{QStringLiteral("Communication time out!")});
    else
        QCOMPARE(m_pBoxes->Texts(), QStringList());
    // Cleared so that the next data row's box check starts from an empty list.
    m_pBoxes->Clear();
}

QTEST_MAIN(tst_TrafficMonitorIntegration)
#include "tst_TrafficMonitorIntegration.moc"
