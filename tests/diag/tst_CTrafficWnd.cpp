// The traffic monitor window on a log of its own: counters, errors only, pause and
// resume, a log that laps a paused list, clear, save as text, the time-out of a quiet
// line noted while nothing else happens; rows copied, the right-click menu, filters by ID,
// function and text, the selected frame's bytes named, the time of day, a scan's silences
// counted apart, columns sharing the width, keys, and the choices kept for the next start.
#include "CommTestSupport.h"
#include "DiagTestSupport.h"
#include "FakeSerialLink.h"
#include "MessageRecorder.h"
#include "core/line/CTrafficTap.h"
#include "core/base/VqClock.h"
#include "core/record/CFrameMeaning.h"
#include "core/record/CTrafficFile.h"
#include "gui/diag/CTrafficModel.h"
#include "gui/diag/CTrafficWnd.h"
#include "gui/look/CVqSettings.h"
#include "gui/transfer/CFileDialogs.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>
#include <numeric>

namespace {

// A read request with its CRC appended by WithCrc; it serves as the bytes of every sent frame and
// as the request that replies and time-outs point back to, which is how the window can name "read
// P1.10 Gain switching delay".
const QByteArray READ_P1_10 = WithCrc(Hex("0103010A0001"));

// Builds one frame of the given kind. A sent frame carries READ_P1_10. A received frame carries a
// reply whose CRC is computed, or for TV_BAD_CRC the same payload ending in FFFF. A latency of -1,
// the default, marks a frame with no latency.
void Add(CTrafficLog &log, quint8 kind, quint8 verdict = TV_NONE, qint64 latencyNs = -1)
{
    TRAFFIC_FRAME f;
    f.byKind = kind;
    f.byVerdict = verdict;
    f.nLatencyNs = latencyNs;
    f.nCom = 1;
    if (kind == TK_SENT)
        f.bytes = READ_P1_10;
    else if (kind == TK_RECEIVED)
        f.bytes = verdict == TV_BAD_CRC ? Hex("010302007DFFFF") : WithCrc(Hex("010302007D"));
    // Every frame that is not a send records READ_P1_10 as the request it answers, so filters and
    // meanings can go by that request.
    if (kind != TK_SENT)
        f.request = READ_P1_10;
    log.Add(f);
}

// A frame of its own bytes: sent, or received against a request with a verdict.
void AddFrame(CTrafficLog &log, quint8 kind, const QByteArray &bytes, quint8 verdict = TV_NONE,
              const QByteArray &request = QByteArray())
{
    TRAFFIC_FRAME f;
    f.byKind = kind;
    f.byVerdict = verdict;
    // A time-out has no bytes of its own; whatever bytes were passed are dropped.
    f.bytes = kind == TK_TIMEOUT ? QByteArray() : bytes;
    // Sent frames answer nothing, so any request given for them is dropped.
    f.request = kind == TK_SENT ? QByteArray() : request;
    // Every answer gets a fixed 2 ms latency, so the latency counters stay predictable in tests
    // that use this helper.
    f.nLatencyNs = kind == TK_SENT ? -1 : 2000000;
    f.nCom = 1;
    log.Add(f);
}

// Lists the menu's entries in order, skipping separators and marking disabled ones with " (off)".
// One comparison then checks the labels, their order and which entries are enabled.
QStringList ActionTexts(QMenu &menu)
{
    QStringList texts;
    for (QAction *a : menu.actions()) {
        if (!a->isSeparator())
            texts << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
    }
    return texts;
}

// Returns the first action whose text begins with the given words, or null when none does.
QAction *Action(QMenu &menu, const QString &start)
{
    for (QAction *a : menu.actions()) {
        if (a->text().startsWith(start))
            return a;
    }
    return nullptr;
}

// Reads the counter as the label shows it, so tests compare the formatted text rather than a
// number.
QString Counter(const CTrafficWnd &wnd, int counter)
{
    return wnd.CounterLabel(counter)->text();
}

}  // namespace

// Each slot runs between init and cleanup, so it starts with a fresh log of ten frames and a shown
// window over it.
class tst_CTrafficWnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void countersAndErrorsOnly();
    void pauseHoldsTheListStill();
    void clearAndSave();
    void quietLineTimesOut();
    void copyRowsAndTheRightClickMenu();
    void filters_data();
    void filters();
    void bytesOfTheSelectedFrameNamed();
    void timeOfDayAndScanSilencesApart();
    void columnsShareTheWidth();
    void keys();
    void choicesRestoredAfterARestart();

private:
    // Loaded once in initTestCase and shared by every window; it supplies the parameter names that
    // meanings show.
    std::unique_ptr<CDefinitionTables> m_pDefs;
    // Its path is handed to every window, and saved files are written inside it.
    QTemporaryDir m_Dir;
    // The windows hold a reference to this log, so the log must outlive any window made over it.
    std::unique_ptr<CTrafficLog> m_pLog;
    std::unique_ptr<CTrafficWnd> m_pWnd;
};

void tst_CTrafficWnd::initTestCase()
{
    // Every window and saved file uses this folder, so nothing can run without it.
    QVERIFY(m_Dir.isValid());
    m_pDefs = std::make_unique<CDefinitionTables>();
    // LoadDemoSeries reports failure as text; an empty string means the definitions loaded.
    const QString error = LoadDemoSeries(*m_pDefs);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_CTrafficWnd::init()
{
    // A capacity of ten is what pauseHoldsTheListStill counts on when frames go past it.
    m_pLog = std::make_unique<CTrafficLog>(10);
    // No tap is passed here, so the window only reads the log; quietLineTimesOut passes one of its
    // own.
    m_pWnd = std::make_unique<CTrafficWnd>(*m_pLog, nullptr, *m_pDefs, m_Dir.path());
    QVERIFY(m_pLog->IsRecording());
    m_pWnd->show();
    // Geometry, focus and key tests need the window actually on screen, not just marked visible.
    QVERIFY(QTest::qWaitForWindowExposed(m_pWnd.get()));
}

void tst_CTrafficWnd::cleanup()
{
    // The window goes first because it refers to the log. The settings file is set back to an
    // empty path, so a file chosen by one test is not used by the next.
    m_pWnd.reset();
    CVqSettings::UseFile(QString());
    m_pLog.reset();
}

void tst_CTrafficWnd::countersAndErrorsOnly()
{
    CTrafficLog &log = *m_pLog;
    Add(log, TK_SENT);
    // Latencies are 2 ms, 3 ms (bad CRC), 2020 ms (time-out) and 4 ms. The expected mean of 3.0 ms
    // and maximum of 4.0 ms show that the time-out is left out of both.
    Add(log, TK_RECEIVED, TV_REPLY, 2000000);
    Add(log, TK_SENT);
    Add(log, TK_RECEIVED, TV_BAD_CRC, 3000000);
    Add(log, TK_SENT);
    Add(log, TK_TIMEOUT, TV_TIMEOUT, 2020000000);
    Add(log, TK_SENT);
    Add(log, TK_RECEIVED, TV_REPLY, 4000000);
    m_pWnd->Refresh();
    QCOMPARE(m_pWnd->Model().rowCount(), 8);
    // Requests count the sent frames, four here. Replies count only TV_REPLY, so the bad-CRC
    // answer shows under CNT_CRC instead.
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_REQUESTS), QStringLiteral("4"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_REPLIES), QStringLiteral("2"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_CRC), QStringLiteral("1"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_TIMEOUTS), QStringLiteral("1"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_REJECTED), QStringLiteral("0"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_EXCEPTIONS), QStringLiteral("0"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_MEAN), QStringLiteral("3.0 ms"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_MAX), QStringLiteral("4.0 ms"));

    // Clicking the box filters the list at once, with no Refresh call.
    m_pWnd->FaultsOnlyBox()->click();
    // The view's model holds only the rows that pass the filters, whereas Model() holds every
    // frame taken in.
    QAbstractItemModel *shown = m_pWnd->View()->model();
    QCOMPARE(m_pWnd->ShownRows(), 2);
    QCOMPARE(shown->rowCount(), 2);
    QCOMPARE(shown->index(0, CTrafficModel::COL_RESULT).data().toString(), QStringLiteral("bad CRC"));
    // The wait is printed from the frame's latency: 2020000000 ns gives 2020 ms.
    QCOMPARE(shown->index(1, CTrafficModel::COL_RESULT).data().toString(), QStringLiteral("time-out: no answer within 2020 ms"));
    // ShownFrame maps a shown row back to its frame; shown row 1 is the time-out.
    QCOMPARE(m_pWnd->ShownFrame(1).byKind, quint8(TK_TIMEOUT));
    // Faults that come later show as well.
    Add(log, TK_RECEIVED, TV_OTHER_SLAVE, 1);
    // New frames reach the list only on Refresh. An answer from another slave counts as rejected
    // and passes the errors-only filter.
    m_pWnd->Refresh();
    QCOMPARE(shown->rowCount(), 3);
    QCOMPARE(m_pWnd->ShownText(2, CTrafficModel::COL_RESULT), QStringLiteral("answer from another slave (ID 1)"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_REJECTED), QStringLiteral("1"));
    m_pWnd->FaultsOnlyBox()->click();
    // Unticking brings back every frame, including the one added while filtered.
    QCOMPARE(m_pWnd->View()->model()->rowCount(), 9);
    QCOMPARE(m_pWnd->ShownRows(), 9);
    // The status line reads as shown rows of the total, here 9 of 9.
    QVERIFY2(m_pWnd->StatusLabel()->text().startsWith(QLatin1String("9 of 9 frames shown")),
             qPrintable(m_pWnd->StatusLabel()->text()));
}

void tst_CTrafficWnd::pauseHoldsTheListStill()
{
    CTrafficLog &log = *m_pLog;
    Add(log, TK_SENT);
    m_pWnd->Refresh();
    // One frame is in the list before the pause, so the later counts can be told apart from it.
    m_pWnd->PauseButton()->click();
    QVERIFY(m_pWnd->IsPaused());
    QCOMPARE(m_pWnd->PauseButton()->text(), QStringLiteral("Resume"));
    Add(log, TK_SENT);
    Add(log, TK_RECEIVED, TV_REPLY, 1000000);
    // A refresh while paused moves neither the list nor the counters.
    m_pWnd->Refresh();
    QCOMPARE(m_pWnd->Model().rowCount(), 1);
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_REQUESTS), QStringLiteral("1"));
    QVERIFY(m_pWnd->StatusLabel()->text().startsWith(QLatin1String("Paused. ")));
    // Resuming takes in the held frames at once; no Refresh is needed.
    m_pWnd->PauseButton()->click();
    QCOMPARE(m_pWnd->Model().rowCount(), 3);
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_REQUESTS), QStringLiteral("2"));

    // A long pause: the log keeps its newest ten, and so does the list.
    m_pWnd->PauseButton()->click();
    // Eighteen frames have now gone into a log of ten (nSeq 0 to 17), so it keeps only 8 to 17.
    // The list stopped at 2, so frames 3 to 7, five of them, were lost, which is the count the
    // status line gives.
    for (int i = 0; i < 15; ++i)
        Add(log, TK_SENT);
    m_pWnd->PauseButton()->click();
    QCOMPARE(m_pWnd->Model().rowCount(), 10);
    QCOMPARE(m_pWnd->Model().Frame(9).nSeq, quint64(17));
    QCOMPARE(m_pWnd->Model().Frame(0).nSeq, quint64(8));
    QVERIFY2(m_pWnd->StatusLabel()->text().endsWith(QLatin1String("; 5 went by while paused")),
             qPrintable(m_pWnd->StatusLabel()->text()));
    // The requests counter is 17, every send ever made, although only ten frames are left in the
    // log.
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_REQUESTS), QStringLiteral("17"));
}

void tst_CTrafficWnd::clearAndSave()
{
    CTrafficLog &log = *m_pLog;
    Add(log, TK_SENT);
    Add(log, TK_RECEIVED, TV_BAD_CRC, 1);
    Add(log, TK_SENT);
    Add(log, TK_RECEIVED, TV_REPLY, 1000000);
    m_pWnd->Refresh();

    // Errors only: the file holds the rows the list shows.
    m_pWnd->FaultsOnlyBox()->click();
    const QString path = m_Dir.filePath(QStringLiteral("traffic.txt"));
    QString proposed;
    // The handler stands in for the file dialog: it notes the name the window proposes and answers
    // with the chosen path. It returns the handler it replaces, which is put back right after.
    VqFileDialogHandler old = VqSetFileDialogHandler([&](const VqFileRequest &r) {
        proposed = r.strProposedName;
        return path;
    });
    m_pWnd->SaveButton()->click();
    VqSetFileDialogHandler(old);
    QVERIFY2(QFileInfo(proposed).fileName().startsWith(QLatin1String("Traffic_")), qPrintable(proposed));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // With errors only on, the file has four non-empty lines. The second is the summary, whose
    // counters cover all frames (two requests, not one), and the last is the only shown row.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[1].startsWith(QLatin1String("Requests 2, replies 1, time-outs 0, CRC errors 1")));
    QVERIFY(lines[3].endsWith(QLatin1String("\tbad CRC")));

    // A file that cannot be written is said so.
    {
        // MessageRecorder collects message boxes instead of showing them, and the path points into
        // a folder that does not exist, so the write must fail.
        MessageRecorder boxes;
        old = VqSetFileDialogHandler([&](const VqFileRequest &) { return m_Dir.filePath(QStringLiteral("no/such/folder.txt")); });
        m_pWnd->SaveButton()->click();
        VqSetFileDialogHandler(old);
        QCOMPARE(boxes.m_Shown.size(), 1);
        QVERIFY(boxes.m_Shown[0].text.startsWith(QLatin1String("The file ")));
        QCOMPARE(boxes.m_Shown[0].caption, QStringLiteral("Error"));
    }

    // Clearing empties the log itself, not just the list. The mean falls back to "-" because there
    // is no latency left to average.
    m_pWnd->ClearButton()->click();
    QCOMPARE(m_pWnd->Model().rowCount(), 0);
    QCOMPARE(log.Size(), 0);
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_REQUESTS), QStringLiteral("0"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_CRC), QStringLiteral("0"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_MEAN), QStringLiteral("-"));
    // What comes after the clearing is shown.
    Add(log, TK_SENT);
    m_pWnd->Refresh();
    QCOMPARE(m_pWnd->Model().rowCount(), 1);

    // Closing only hides the window: the recording goes on.
    m_pWnd->close();
    // After close the log still records.
    QVERIFY(log.IsRecording());
}

void tst_CTrafficWnd::quietLineTimesOut()
{
    FakeSerialLink link;
    // The tap sits between the fake link and the log, writing frames for what passes through it; a
    // 30 ms time-out keeps the wait short.
    CTrafficTap tap(link, *m_pLog);
    tap.SetTimeoutMs(30);
    CTrafficWnd wnd(*m_pLog, &tap, *m_pDefs, m_Dir.path());
    QString error;
    QVERIFY(tap.Open(1, &error));
    tap.Write(READ_P1_10);
    wnd.Refresh();
    // Two rows: the port's opening and the request.
    QCOMPARE(wnd.Model().rowCount(), 2);
    // 50 ms is past the tap's 30 ms time-out.
    QThread::msleep(50);
    // Nothing else goes over the line: the window's refresh notes the time-out.
    wnd.Refresh();
    QCOMPARE(wnd.Model().rowCount(), 3);
    // The meaning is built from the request: its ID and the register named in the loaded
    // definitions.
    QCOMPARE(wnd.Model().Text(2, CTrafficModel::COL_MEANING), QStringLiteral("ID 1 did not answer: read P1.10 Gain switching delay"));
    QCOMPARE(Counter(wnd, CTrafficWnd::CNT_TIMEOUTS), QStringLiteral("1"));
}

namespace {
// Frames of three drives: a read of ID 1 and its reply, a write to ID 2 and its echo, an
// exception of ID 1, a time-out of ID 3, and the port's opening first.
const QByteArray WRITE_ID2 = WithCrc(Hex("0206010A007D"));
// The request to ID 3 that the mix's time-out answers.
const QByteArray READ_ID3 = WithCrc(Hex("0303010A0001"));
// Nine frames with the places given in the trailing comments; filters_data counts rows by these
// places, measured from the first frame's nSeq.
void AddMix(CTrafficLog &log)
{
    TRAFFIC_FRAME opened;
    opened.byKind = TK_OPENED;
    // A port opening carries its line settings as text in place of frame bytes.
    opened.bytes = "115200,N,8,1";
    opened.nCom = 1;
    log.Add(opened);                                                                     // 0
    AddFrame(log, TK_SENT, READ_P1_10);                                                  // 1
    AddFrame(log, TK_RECEIVED, WithCrc(Hex("010302007D")), TV_REPLY, READ_P1_10);        // 2
    AddFrame(log, TK_SENT, WRITE_ID2);                                                   // 3
    // The reply to a write is its echo: the same bytes as the request.
    AddFrame(log, TK_RECEIVED, WRITE_ID2, TV_REPLY, WRITE_ID2);                          // 4
    AddFrame(log, TK_SENT, READ_P1_10);                                                  // 5
    AddFrame(log, TK_RECEIVED, WithCrc(Hex("018302000000")), TV_EXCEPTION, READ_P1_10);  // 6
    AddFrame(log, TK_SENT, READ_ID3);                                                    // 7
    AddFrame(log, TK_TIMEOUT, QByteArray(), TV_TIMEOUT, READ_ID3);                       // 8
}
}  // namespace

void tst_CTrafficWnd::copyRowsAndTheRightClickMenu()
{
    // A log of 100 leaves room for every frame these tests add.
    m_pLog = std::make_unique<CTrafficLog>(100);
    m_pWnd = std::make_unique<CTrafficWnd>(*m_pLog, nullptr, *m_pDefs, m_Dir.path());
    m_pWnd->show();
    m_pWnd->activateWindow();
    // Ctrl+C only reaches the view when the window is active.
    QVERIFY(QTest::qWaitForWindowActive(m_pWnd.get()));
    AddMix(*m_pLog);
    m_pWnd->Refresh();
    QTableView *view = m_pWnd->View();
    // Two rows picked: Ctrl+C copies both whole, as "Save as text" writes them.
    view->selectionModel()->select(view->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(view->model()->index(6, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->setFocus();
    // Emptied first, so text left over from an earlier copy cannot pass the check.
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const TRAFFIC_ORIGIN origin = m_pLog->Origin();
    // The expected text is each frame as CTrafficFile::Line writes it, one newline-ended line per
    // selected row, in row order.
    const QString expected = CTrafficFile::Line(m_pWnd->Meaning(), m_pWnd->ShownFrame(1), origin) + u'\n'
        + CTrafficFile::Line(m_pWnd->Meaning(), m_pWnd->ShownFrame(6), origin) + u'\n';
    QCOMPARE(QApplication::clipboard()->text(), expected);
    QVERIFY(expected.contains(QStringLiteral("\tID 1: read P1.10 Gain switching delay\t")));
    QVERIFY(expected.contains(QStringLiteral("exception 02 (illegal data address)")));

    // The menu of the exception's row.
    std::unique_ptr<QMenu> menu = m_pWnd->RowMenu(6);
    // Entries are worded for the row: its ID and function. "Show every frame" is off because no
    // filter is set yet.
    QCOMPARE(ActionTexts(*menu), (QStringList{"Copy rows", "Copy the frame's bytes", "Select all", "Only ID 1",
                                              "Only function 03 read", "Show every frame (off)"}));
    Action(*menu, QStringLiteral("Copy the frame's bytes"))->trigger();
    QCOMPARE(QApplication::clipboard()->text(), CFrameMeaning::BytesText(m_pWnd->ShownFrame(6)));
    QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("01 83 02 00 00 00 ")));
    // "Only ID" matches the entry "Only ID 1". Triggering it sets the ID spin box, which leaves
    // five rows.
    Action(*menu, QStringLiteral("Only ID"))->trigger();
    QCOMPARE(m_pWnd->IdFilter()->value(), 1);
    QCOMPARE(m_pWnd->ShownRows(), 5);  // the port's opening, two reads, their reply and the exception
    // A row of the port's opening has no ID or function to narrow to.
    menu = m_pWnd->RowMenu(0);
    // On the opening row the entries read "Only this ID" and "Only this function" and are
    // disabled.
    QVERIFY(!Action(*menu, QStringLiteral("Only this ID"))->isEnabled());
    QVERIFY(!Action(*menu, QStringLiteral("Only this function"))->isEnabled());
    QVERIFY(Action(*menu, QStringLiteral("Show every frame"))->isEnabled());
    Action(*menu, QStringLiteral("Show every frame"))->trigger();
    QCOMPARE(m_pWnd->ShownRows(), 9);
    // Select all and copy: every row, one line each.
    Action(*m_pWnd->RowMenu(-1), QStringLiteral("Select all"))->trigger();
    // CopyRows returns the copied text; nine newlines means nine rows.
    QCOMPARE(m_pWnd->CopyRows().count(u'\n'), 9);
}

void tst_CTrafficWnd::filters_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("faultsOnly");
    QTest::addColumn<QList<int>>("rows");  // the frames shown, by their place in AddMix
    // ANY turns a filter off; EXCEPTIONS is a function choice of its own.
    const int any = CTrafficFilter::ANY;
    // The expected rows show that the port's opening (place 0) passes any ID or function filter,
    // even ID 9, but not a text filter or errors only. A time-out is matched by its request's ID.
    QTest::newRow("none") << any << any << QString() << false << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("ID 2, with the port's events") << 2 << any << QString() << false << QList<int>{0, 3, 4};
    QTest::newRow("ID 3: the time-out's request counts") << 3 << any << QString() << false << QList<int>{0, 7, 8};
    QTest::newRow("function 06") << any << 0x06 << QString() << false << QList<int>{0, 3, 4};
    QTest::newRow("exceptions") << any << int(CTrafficFilter::EXCEPTIONS) << QString() << false << QList<int>{0, 6};
    QTest::newRow("function 03 of ID 1") << 1 << 0x03 << QString() << false << QList<int>{0, 1, 2, 5, 6};
    QTest::newRow("text in the meaning, any case") << any << any << QStringLiteral("gain SWITCHING") << false
                                                   << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("text in the bytes") << any << any << QStringLiteral("02 06 01 0A") << false << QList<int>{3, 4};
    QTest::newRow("text in the result") << any << any << QStringLiteral("time-out") << false << QList<int>{8};
    QTest::newRow("errors only") << any << any << QString() << true << QList<int>{6, 8};
    QTest::newRow("errors of ID 3") << 3 << any << QString() << true << QList<int>{8};
    QTest::newRow("nothing") << 9 << any << QString() << false << QList<int>{0};
}

void tst_CTrafficWnd::filters()
{
    QFETCH(int, id);
    QFETCH(int, function);
    QFETCH(QString, text);
    QFETCH(bool, faultsOnly);
    QFETCH(QList<int>, rows);
    m_pLog = std::make_unique<CTrafficLog>(100);
    m_pWnd = std::make_unique<CTrafficWnd>(*m_pLog, nullptr, *m_pDefs, m_Dir.path());
    AddMix(*m_pLog);
    m_pWnd->Refresh();
    // The first frame's nSeq makes the places in AddMix comparable with the shown frames.
    const quint64 first = m_pWnd->Model().Frame(0).nSeq;
    m_pWnd->IdFilter()->setValue(id);
    m_pWnd->FunctionFilter()->setCurrentIndex(m_pWnd->FunctionFilter()->findData(function));
    m_pWnd->TextFilter()->setText(text);
    m_pWnd->FaultsOnlyBox()->setChecked(faultsOnly);
    // The widgets are set directly, and ApplyFilters puts all four values in force together.
    m_pWnd->ApplyFilters();
    QList<int> shown;
    for (int r = 0; r < m_pWnd->ShownRows(); ++r)
        shown << int(m_pWnd->ShownFrame(r).nSeq - first);
    QCOMPARE(shown, rows);
    QCOMPARE(m_pWnd->View()->model()->rowCount(), rows.size());
    // Frames that come later pass the same filters.
    AddMix(*m_pLog);
    m_pWnd->Refresh();
    QCOMPARE(m_pWnd->ShownRows(), 2 * rows.size());
    QVERIFY2(m_pWnd->StatusLabel()->text().startsWith(QStringLiteral("%1 of 18 frames shown").arg(2 * rows.size())),
             qPrintable(m_pWnd->StatusLabel()->text()));
}

void tst_CTrafficWnd::bytesOfTheSelectedFrameNamed()
{
    m_pLog = std::make_unique<CTrafficLog>(100);
    m_pWnd = std::make_unique<CTrafficWnd>(*m_pLog, nullptr, *m_pDefs, m_Dir.path());
    m_pWnd->show();
    AddMix(*m_pLog);
    // A tenth frame, at place 9: the reply with FFFF in place of its CRC.
    AddFrame(*m_pLog, TK_RECEIVED, Hex("010302007DFFFF"), TV_BAD_CRC, READ_P1_10);  // 9
    m_pWnd->Refresh();
    QTreeWidget *fields = m_pWnd->FieldTree();
    // No current row yet, so the byte pane is empty.
    QCOMPARE(fields->topLevelItemCount(), 0);
    auto rowsOf = [fields] {
        QStringList rows;
        for (int i = 0; i < fields->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = fields->topLevelItem(i);
            rows << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2);
        }
        return rows;
    };
    // The current index, not a selection alone, decides which frame the pane shows. Each entry
    // reads place, bytes, field name and value.
    m_pWnd->View()->setCurrentIndex(m_pWnd->View()->model()->index(1, 0));
    QCOMPARE(rowsOf(), (QStringList{"0: 01|Address|1", "1: 03|Function|03 read holding registers",
                                    "2-3: 01 0A|Starting address|266 (0x010A) P1.10 Gain switching delay",
                                    "4-5: 00 01|Quantity|1 register", "6-7: A5 F4|CRC|F4A5, right"}));
    QVERIFY2(m_pWnd->FieldTitle()->text().startsWith(QStringLiteral("A frame sent at ")), qPrintable(m_pWnd->FieldTitle()->text()));
    QVERIFY(m_pWnd->FieldTitle()->text().endsWith(QStringLiteral(", 8 bytes:")));
    // A reply's values by the parameter they are; a wrong CRC in red.
    m_pWnd->View()->setCurrentIndex(m_pWnd->View()->model()->index(9, 0));
    const QStringList reply = rowsOf();
    QCOMPARE(reply.size(), 5);
    QCOMPARE(reply[2], QStringLiteral("2: 02|Byte count|2 bytes"));
    QCOMPARE(reply[3], QStringLiteral("3-4: 00 7D|P1.10|12.5 ms (0x007D)"));
    QVERIFY2(reply[4].startsWith(QStringLiteral("5-6: FF FF|CRC|FFFF, wrong: the bytes give ")), qPrintable(reply[4]));
    // A wrong CRC is drawn in the same red as the time-out result in
    // timeOfDayAndScanSilencesApart.
    QCOMPARE(fields->topLevelItem(4)->foreground(2).color(), QColor(192, 0, 0));
    // A time-out: the request that got no answer.
    m_pWnd->View()->setCurrentIndex(m_pWnd->View()->model()->index(8, 0));
    QVERIFY(m_pWnd->FieldTitle()->text().startsWith(QStringLiteral("The request that got no answer at ")));
    QCOMPARE(rowsOf().value(0), QStringLiteral("0: 03|Address|3"));
    // The pane follows the selection through a filter, and empties without one.
    m_pWnd->FaultsOnlyBox()->click();
    QCOMPARE(fields->topLevelItemCount(), 0);
    m_pWnd->View()->setCurrentIndex(m_pWnd->View()->model()->index(0, 0));
    QCOMPARE(rowsOf().value(1), QStringLiteral("1: 83|Function|83: exception to 03 read holding registers"));
}

void tst_CTrafficWnd::timeOfDayAndScanSilencesApart()
{
    const TRAFFIC_ORIGIN origin = m_pLog->Origin();
    // The log's origin pairs the tool's clock (nClockNs) with the wall time (nWallMs) at which the
    // recording began.
    QVERIFY(origin.nClockNs > 0);
    // A frame 1.5 s after the recording began, by the tool's clock.
    TRAFFIC_FRAME f;
    f.byKind = TK_SENT;
    f.bytes = READ_P1_10;
    f.nClockNs = origin.nClockNs + 1500000000;
    f.nTimeNs = 7;  // since its port opened: not what the list shows
    m_pLog->Add(f);
    // A bus scan's silence: counted apart, no fault, not red.
    TRAFFIC_FRAME silence;
    silence.byKind = TK_TIMEOUT;
    silence.byVerdict = TV_SILENCE;
    silence.request = READ_P1_10;
    silence.nLatencyNs = 50000000;
    m_pLog->Add(silence);
    // A real time-out, to set beside the silence.
    Add(*m_pLog, TK_TIMEOUT, TV_TIMEOUT, 2020000000);
    m_pWnd->Refresh();
    // The time column is milliseconds since the origin with one decimal: 1500000000 ns gives
    // "1500.0".
    QCOMPARE(m_pWnd->Model().Text(0, CTrafficModel::COL_TIME), QStringLiteral("1500.0"));
    // The time of day is the origin's wall time plus the same 1500 ms, shown as hours to
    // milliseconds.
    QCOMPARE(m_pWnd->Model().Text(0, CTrafficModel::COL_CLOCK),
             QDateTime::fromMSecsSinceEpoch(origin.nWallMs + 1500).toString(QStringLiteral("HH:mm:ss.zzz")));
    QCOMPARE(m_pWnd->Model().headerData(CTrafficModel::COL_CLOCK, Qt::Horizontal).toString(), QStringLiteral("Time of day"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_SILENCES), QStringLiteral("1"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_TIMEOUTS), QStringLiteral("1"));
    QCOMPARE(m_pWnd->Model().Text(1, CTrafficModel::COL_RESULT), QStringLiteral("bus scan: no drive answered within 50 ms"));
    const QModelIndex silent = m_pWnd->Model().index(1, CTrafficModel::COL_RESULT);
    const QModelIndex late = m_pWnd->Model().index(2, CTrafficModel::COL_RESULT);
    // The silence's colour differs from the time-out's red.
    QVERIFY(silent.data(Qt::ForegroundRole).value<QBrush>().color() != late.data(Qt::ForegroundRole).value<QBrush>().color());
    QCOMPARE(late.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(192, 0, 0));
    // Errors only keeps the real time-out and drops the silence.
    m_pWnd->FaultsOnlyBox()->click();
    QCOMPARE(m_pWnd->ShownRows(), 1);
    QCOMPARE(m_pWnd->ShownFrame(0).byVerdict, quint8(TV_TIMEOUT));
}

void tst_CTrafficWnd::columnsShareTheWidth()
{
    QTableView *view = m_pWnd->View();
    m_pWnd->resize(900, 500);
    QApplication::processEvents();
    auto widths = [view] {
        QList<int> w;
        for (int c = 0; c < CTrafficModel::COL_COUNT; ++c)
            w << view->columnWidth(c);
        return w;
    };
    auto sum = [](const QList<int> &w) { return std::accumulate(w.begin(), w.end(), 0); };
    const QList<int> narrow = widths();
    // At either width, the columns together fill the viewport to within a pixel.
    QVERIFY(qAbs(sum(narrow) - view->viewport()->width()) <= 1);
    m_pWnd->resize(1400, 500);
    QApplication::processEvents();
    const QList<int> wide = widths();
    QVERIFY(qAbs(sum(wide) - view->viewport()->width()) <= 1);
    // The short columns keep their widths; the frame, meaning and result all grow.
    for (int c = CTrafficModel::COL_CLOCK; c <= CTrafficModel::COL_DIRECTION; ++c)
        QCOMPARE(wide[c], narrow[c]);
    for (int c = CTrafficModel::COL_BYTES; c <= CTrafficModel::COL_RESULT; ++c)
        QVERIFY2(wide[c] > narrow[c] + 50, qPrintable(QStringLiteral("column %1: %2 -> %3").arg(c).arg(narrow[c]).arg(wide[c])));
    // A width the user gave keeps its share.
    view->setColumnWidth(CTrafficModel::COL_RESULT, wide[CTrafficModel::COL_RESULT] * 2);
    m_pWnd->resize(1200, 500);
    QApplication::processEvents();
    const QList<int> after = widths();
    QVERIFY(after[CTrafficModel::COL_RESULT] > after[CTrafficModel::COL_BYTES]);
    QVERIFY(qAbs(sum(after) - view->viewport()->width()) <= 1);
    // Even the smallest window shows the time of day whole.
    const QFontMetrics metrics(view->font());
    // The widest time of day still fits in the clock column.
    QVERIFY(after[CTrafficModel::COL_CLOCK] > metrics.horizontalAdvance(QStringLiteral("23:59:59.999")));
}

void tst_CTrafficWnd::keys()
{
    m_pWnd->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_pWnd.get()));
    Add(*m_pLog, TK_SENT);
    m_pWnd->Refresh();
    QTest::keyClick(m_pWnd.get(), Qt::Key_E, Qt::ControlModifier);
    // QTRY_VERIFY waits for the shortcut to take effect. Ctrl+E toggles errors only on and off.
    QTRY_VERIFY(m_pWnd->FaultsOnlyBox()->isChecked());
    QTest::keyClick(m_pWnd.get(), Qt::Key_E, Qt::ControlModifier);
    QTRY_VERIFY(!m_pWnd->FaultsOnlyBox()->isChecked());
    QTest::keyClick(m_pWnd.get(), Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY(m_pWnd->IsPaused());
    QTest::keyClick(m_pWnd.get(), Qt::Key_L, Qt::ControlModifier);
    // Ctrl+L clears the list even while paused.
    QTRY_COMPARE(m_pWnd->Model().rowCount(), 0);
    QTest::keyClick(m_pWnd.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(m_pWnd->TextFilter()->hasFocus());
    for (QPushButton *b : {m_pWnd->PauseButton(), m_pWnd->ClearButton(), m_pWnd->SaveButton()})
        QVERIFY2(b->toolTip().endsWith(u')') && !b->shortcut().isEmpty(), qPrintable(b->toolTip()));
    QCOMPARE(m_pWnd->ClearButton()->toolTip(), QStringLiteral("Empty the list and set the counters to zero (Ctrl+L)"));
    // Escape closes (hides) the window, and the recording goes on.
    QTest::keyClick(m_pWnd.get(), Qt::Key_Escape);
    QVERIFY(!m_pWnd->isVisible());
    QVERIFY(m_pLog->IsRecording());
}

void tst_CTrafficWnd::choicesRestoredAfterARestart()
{
    // The old window is gone before the settings file is switched, so only windows made afterwards
    // use the new file.
    m_pWnd.reset();
    QTemporaryDir settings;
    QVERIFY(settings.isValid());
    CVqSettings::UseFile(settings.filePath(QStringLiteral("velquist.ini")));
    m_pWnd = std::make_unique<CTrafficWnd>(*m_pLog, nullptr, *m_pDefs, m_Dir.path());
    m_pWnd->ShowBeside();
    // A new settings file holds no choice, so the ID filter starts at ANY.
    QCOMPARE(m_pWnd->IdFilter()->value(), int(CTrafficFilter::ANY));
    m_pWnd->IdFilter()->setValue(7);
    m_pWnd->FunctionFilter()->setCurrentIndex(m_pWnd->FunctionFilter()->findData(0x06));
    m_pWnd->TextFilter()->setText(QStringLiteral("P1.10"));
    m_pWnd->FaultsOnlyBox()->setChecked(true);
    m_pWnd->setGeometry(QRect(30, 20, 960, 520));
    // The geometry is read back after events are processed, so the comparison uses the place the
    // window really took.
    QApplication::processEvents();
    const QRect place = m_pWnd->geometry();
    m_pWnd->Splitter()->setSizes({300, 120});
    const QList<int> sizes = m_pWnd->Splitter()->sizes();
    const int bytes = m_pWnd->View()->columnWidth(CTrafficModel::COL_BYTES);
    // By the time the window is destroyed, its filters, place, splitter sizes and column widths
    // are in the file for the next window to read.
    m_pWnd.reset();

    m_pWnd = std::make_unique<CTrafficWnd>(*m_pLog, nullptr, *m_pDefs, m_Dir.path());
    m_pWnd->ShowBeside();
    QApplication::processEvents();
    QCOMPARE(m_pWnd->IdFilter()->value(), 7);
    QCOMPARE(m_pWnd->FunctionFilter()->currentData().toInt(), 0x06);
    QCOMPARE(m_pWnd->TextFilter()->text(), QStringLiteral("P1.10"));
    QVERIFY(m_pWnd->FaultsOnlyBox()->isChecked());
    QCOMPARE(m_pWnd->geometry(), place);
    QCOMPARE(m_pWnd->Splitter()->sizes(), sizes);
    QCOMPARE(m_pWnd->View()->columnWidth(CTrafficModel::COL_BYTES), bytes);
    // The filters are in force, not only shown.
    Add(*m_pLog, TK_SENT);
    m_pWnd->Refresh();
    QCOMPARE(m_pWnd->ShownRows(), 0);
}

// QTEST_MAIN builds the application and runs each private slot; the moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_MAIN(tst_CTrafficWnd)
#include "tst_CTrafficWnd.moc"
