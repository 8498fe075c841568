// The traffic monitor's refresh, on its own 200 ms timer outside the line's tick: with a
// full list of 100 000 frames and the frames of one refresh interval to take in (about
// seven at the main window's pace), unfiltered, with "errors only", and narrowed by ID,
// function and text; taking in a whole full log at once, as when the window opens late or
// resumes from a long pause; and a filter text applied to the full list, as when the
// user stops typing.
// Run by hand for the figures: bench_CTrafficWnd -minimumvalue 200
#include "CommTestSupport.h"
#include "DiagTestSupport.h"
#include "gui/diag/CTrafficModel.h"
#include "gui/diag/CTrafficWnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

const QByteArray REQUEST = WithCrc(Hex("010310010001"));
const QByteArray REPLY = WithCrc(Hex("0103020C1F"));

// One poll: the request and its reply, and now and then a fault.
void AddPoll(CTrafficLog &log, int n)
{
    TRAFFIC_FRAME sent;
    sent.byKind = TK_SENT;
    sent.bytes = REQUEST;
    sent.nCom = 1;
    log.Add(sent);
    TRAFFIC_FRAME reply;
    reply.byKind = TK_RECEIVED;
    reply.byVerdict = n % 50 == 0 ? TV_BAD_CRC : TV_REPLY;
    reply.bytes = REPLY;
    reply.request = REQUEST;
    reply.nLatencyNs = 1500000;
    reply.nCom = 1;
    log.Add(reply);
}

}  // namespace

class bench_CTrafficWnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void refresh_data();
    void refresh();
    void takeInAFullLog();
    void applyAFilterText_data();
    void applyAFilterText();

private:
    std::unique_ptr<CDefinitionTables> m_pDefs;
    QTemporaryDir m_Dir;
};

void bench_CTrafficWnd::initTestCase()
{
    m_pDefs = std::make_unique<CDefinitionTables>();
    const QString error = LoadDemoSeries(*m_pDefs);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void bench_CTrafficWnd::refresh_data()
{
    QTest::addColumn<bool>("faultsOnly");
    QTest::addColumn<QString>("text");
    QTest::newRow("every frame") << false << QString();
    QTest::newRow("errors only") << true << QString();
    QTest::newRow("ID 1, function 03, text") << false << QStringLiteral("read-out");
}

void bench_CTrafficWnd::refresh()
{
    QFETCH(bool, faultsOnly);
    QFETCH(QString, text);
    CTrafficLog log;
    CTrafficWnd wnd(log, nullptr, *m_pDefs, m_Dir.path());
    wnd.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wnd));
    int n = 0;
    while (log.NextSeq() < quint64(log.Capacity()))
        AddPoll(log, n++);
    wnd.Refresh();
    QCOMPARE(wnd.Model().rowCount(), log.Capacity());
    wnd.FaultsOnlyBox()->setChecked(faultsOnly);
    if (!text.isEmpty()) {
        wnd.IdFilter()->setValue(1);
        wnd.FunctionFilter()->setCurrentIndex(wnd.FunctionFilter()->findData(0x03));
        wnd.TextFilter()->setText(text);
        wnd.ApplyFilters();
        QVERIFY(wnd.ShownRows() > 0);
    }
    QBENCHMARK {
        for (int i = 0; i < 4; ++i)
            AddPoll(log, n++);
        wnd.Refresh();
    }
    QCOMPARE(wnd.Model().rowCount(), log.Capacity());
    QCOMPARE(wnd.Model().Frame(log.Capacity() - 1).nSeq, log.NextSeq() - 1);
}

void bench_CTrafficWnd::takeInAFullLog()
{
    CTrafficLog log;
    int n = 0;
    log.SetRecording(true);
    while (log.NextSeq() < quint64(log.Capacity()))
        AddPoll(log, n++);
    QBENCHMARK {
        CTrafficWnd wnd(log, nullptr, *m_pDefs, m_Dir.path());
        QCOMPARE(wnd.Model().rowCount(), log.Capacity());
    }
}

void bench_CTrafficWnd::applyAFilterText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("a monitor value's name") << QStringLiteral("read-out");
    QTest::newRow("bytes") << QStringLiteral("0C 1F");
    QTest::newRow("a text nowhere") << QStringLiteral("no such text");
}

void bench_CTrafficWnd::applyAFilterText()
{
    QFETCH(QString, text);
    CTrafficLog log;
    CTrafficWnd wnd(log, nullptr, *m_pDefs, m_Dir.path());
    int n = 0;
    while (log.NextSeq() < quint64(log.Capacity()))
        AddPoll(log, n++);
    wnd.Refresh();
    QBENCHMARK {
        wnd.TextFilter()->setText(text);
        wnd.ApplyFilters();
        wnd.TextFilter()->clear();
        wnd.ApplyFilters();
    }
    wnd.TextFilter()->setText(text);
    wnd.ApplyFilters();
    QCOMPARE(wnd.ShownRows() == 0, text == QLatin1String("no such text"));
}

QTEST_MAIN(bench_CTrafficWnd)
#include "bench_CTrafficWnd.moc"
