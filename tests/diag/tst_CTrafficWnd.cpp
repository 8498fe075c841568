// The traffic monitor window on a log of its own: counters, errors only, pause and
// resume, a log that laps a paused list, clear, save as text, and the time-out of a quiet
// line noted while nothing else happens.
#include "CommTestSupport.h"
#include "DiagTestSupport.h"
#include "FakeSerialLink.h"
#include "MessageRecorder.h"
#include "core/line/CTrafficTap.h"
#include "gui/diag/CTrafficModel.h"
#include "gui/diag/CTrafficWnd.h"
#include "gui/transfer/CFileDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>

namespace {

const QByteArray READ_P1_10 = WithCrc(Hex("0103010A0001"));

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
    if (kind != TK_SENT)
        f.request = READ_P1_10;
    log.Add(f);
}

QString Counter(const CTrafficWnd &wnd, int counter)
{
    return wnd.CounterLabel(counter)->text();
}

}  // namespace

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

private:
    std::unique_ptr<CDefinitionTables> m_pDefs;
    QTemporaryDir m_Dir;
    std::unique_ptr<CTrafficLog> m_pLog;
    std::unique_ptr<CTrafficWnd> m_pWnd;
};

void tst_CTrafficWnd::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    m_pDefs = std::make_unique<CDefinitionTables>();
    const QString error = LoadDemoSeries(*m_pDefs);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_CTrafficWnd::init()
{
    m_pLog = std::make_unique<CTrafficLog>(10);
    m_pWnd = std::make_unique<CTrafficWnd>(*m_pLog, nullptr, *m_pDefs, m_Dir.path());
    QVERIFY(m_pLog->IsRecording());
    m_pWnd->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWnd.get()));
}

void tst_CTrafficWnd::cleanup()
{
    m_pWnd.reset();
    m_pLog.reset();
}

void tst_CTrafficWnd::countersAndErrorsOnly()
{
    CTrafficLog &log = *m_pLog;
    Add(log, TK_SENT);
    Add(log, TK_RECEIVED, TV_REPLY, 2000000);
    Add(log, TK_SENT);
    Add(log, TK_RECEIVED, TV_BAD_CRC, 3000000);
    Add(log, TK_SENT);
    Add(log, TK_TIMEOUT, TV_TIMEOUT, 2020000000);
    Add(log, TK_SENT);
    Add(log, TK_RECEIVED, TV_REPLY, 4000000);
    m_pWnd->Refresh();
    QCOMPARE(m_pWnd->Model().rowCount(), 8);
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_REQUESTS), QStringLiteral("4"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_REPLIES), QStringLiteral("2"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_CRC), QStringLiteral("1"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_TIMEOUTS), QStringLiteral("1"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_REJECTED), QStringLiteral("0"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_EXCEPTIONS), QStringLiteral("0"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_MEAN), QStringLiteral("3.0 ms"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_MAX), QStringLiteral("4.0 ms"));

    m_pWnd->FaultsOnlyBox()->click();
    QAbstractItemModel *shown = m_pWnd->View()->model();
    QCOMPARE(m_pWnd->ShownRows(), 2);
    QCOMPARE(shown->rowCount(), 2);
    QCOMPARE(shown->index(0, CTrafficModel::COL_RESULT).data().toString(), QStringLiteral("bad CRC"));
    QCOMPARE(shown->index(1, CTrafficModel::COL_RESULT).data().toString(), QStringLiteral("time-out: no answer within 2020 ms"));
    QCOMPARE(m_pWnd->ShownFrame(1).byKind, quint8(TK_TIMEOUT));
    // Faults that come later show as well.
    Add(log, TK_RECEIVED, TV_OTHER_SLAVE, 1);
    m_pWnd->Refresh();
    QCOMPARE(shown->rowCount(), 3);
    QCOMPARE(m_pWnd->ShownText(2, CTrafficModel::COL_RESULT), QStringLiteral("answer from another slave (ID 1)"));
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_REJECTED), QStringLiteral("1"));
    m_pWnd->FaultsOnlyBox()->click();
    QCOMPARE(m_pWnd->View()->model()->rowCount(), 9);
    QCOMPARE(m_pWnd->ShownRows(), 9);
    QVERIFY2(m_pWnd->StatusLabel()->text().startsWith(QLatin1String("9 of 9 frames shown")),
             qPrintable(m_pWnd->StatusLabel()->text()));
}

void tst_CTrafficWnd::pauseHoldsTheListStill()
{
    CTrafficLog &log = *m_pLog;
    Add(log, TK_SENT);
    m_pWnd->Refresh();
    m_pWnd->PauseButton()->click();
    QVERIFY(m_pWnd->IsPaused());
    QCOMPARE(m_pWnd->PauseButton()->text(), QStringLiteral("Resume"));
    Add(log, TK_SENT);
    Add(log, TK_RECEIVED, TV_REPLY, 1000000);
    m_pWnd->Refresh();
    QCOMPARE(m_pWnd->Model().rowCount(), 1);
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_REQUESTS), QStringLiteral("1"));
    QVERIFY(m_pWnd->StatusLabel()->text().startsWith(QLatin1String("Paused. ")));
    m_pWnd->PauseButton()->click();
    QCOMPARE(m_pWnd->Model().rowCount(), 3);
    QCOMPARE(Counter(*m_pWnd, CTrafficWnd::CNT_REQUESTS), QStringLiteral("2"));

    // A long pause: the log keeps its newest ten, and so does the list.
    m_pWnd->PauseButton()->click();
    for (int i = 0; i < 15; ++i)
        Add(log, TK_SENT);
    m_pWnd->PauseButton()->click();
    QCOMPARE(m_pWnd->Model().rowCount(), 10);
    QCOMPARE(m_pWnd->Model().Frame(9).nSeq, quint64(17));
    QCOMPARE(m_pWnd->Model().Frame(0).nSeq, quint64(8));
    QVERIFY2(m_pWnd->StatusLabel()->text().endsWith(QLatin1String("; 5 went by while paused")),
             qPrintable(m_pWnd->StatusLabel()->text()));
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
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[1].startsWith(QLatin1String("Requests 2, replies 1, time-outs 0, CRC errors 1")));
    QVERIFY(lines[3].endsWith(QLatin1String("\tbad CRC")));

    // A file that cannot be written is said so.
    {
        MessageRecorder boxes;
        old = VqSetFileDialogHandler([&](const VqFileRequest &) { return m_Dir.filePath(QStringLiteral("no/such/folder.txt")); });
        m_pWnd->SaveButton()->click();
        VqSetFileDialogHandler(old);
        QCOMPARE(boxes.m_Shown.size(), 1);
        QVERIFY(boxes.m_Shown[0].text.startsWith(QLatin1String("The file ")));
        QCOMPARE(boxes.m_Shown[0].caption, QStringLiteral("Error"));
    }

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
    QVERIFY(log.IsRecording());
}

void tst_CTrafficWnd::quietLineTimesOut()
{
    FakeSerialLink link;
    CTrafficTap tap(link, *m_pLog);
    tap.SetTimeoutMs(30);
    CTrafficWnd wnd(*m_pLog, &tap, *m_pDefs, m_Dir.path());
    QString error;
    QVERIFY(tap.Open(1, &error));
    tap.Write(READ_P1_10);
    wnd.Refresh();
    QCOMPARE(wnd.Model().rowCount(), 2);
    QThread::msleep(50);
    // Nothing else goes over the line: the window's refresh notes the time-out.
    wnd.Refresh();
    QCOMPARE(wnd.Model().rowCount(), 3);
    QCOMPARE(wnd.Model().Text(2, CTrafficModel::COL_MEANING), QStringLiteral("ID 1 did not answer: read P1.10 Gain switching delay"));
    QCOMPARE(Counter(wnd, CTrafficWnd::CNT_TIMEOUTS), QStringLiteral("1"));
}

QTEST_MAIN(tst_CTrafficWnd)
#include "tst_CTrafficWnd.moc"
