/*
 * Table-driven checks of CRowSelection: CanCheck decides whether one row may be ticked given the
 * drive's run state and reports why not, DownloadRefusal gives the first reason a download of some
 * rows is refused (or an empty string), and Mask turns a row list into a per-row flag array. Each
 * case builds a fresh CTransferBench, so no state carries between rows of a table.
 */
#include "TransferFixture.h"
#include "core/params/CRowSelection.h"

#include <QtTest>
#include <vector>

// Rows of the bench: 1 "○", 2 "★", 4 "●", 5 a group title without a register.
class tst_CRowSelection : public QObject
{
    Q_OBJECT
private slots:
    void canCheck_data();
    void canCheck();
    void downloadRefusal_data();
    void downloadRefusal();
    void mask();
};

void tst_CRowSelection::canCheck_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("why");
    QTest::newRow("plain, running") << 1 << true << true << "";
    // Row 7 gets its attribute cleared in canCheck before the call, so this case is a row with no
    // mark at all.
    QTest::newRow("no mark, running") << 7 << true << true << "";
    QTest::newRow("★, stopped") << 2 << false << true << "";
    // The same "★" row is allowed when stopped and refused when running, so only the run state
    // decides here.
    QTest::newRow("★, running") << 2 << true << false
                                << "This parameter can be changed only while the drive is stopped.";
    QTest::newRow("●, stopped") << 4 << false << false << "This parameter is never changed.";
    QTest::newRow("group title") << 5 << false << false << "This row has no register to write.";
}

void tst_CRowSelection::canCheck()
{
    QFETCH(int, row);
    QFETCH(bool, running);
    QFETCH(bool, allowed);
    QFETCH(QString, why);
    CTransferBench bench;
    // Applies to every canCheck case, not just the "no mark" one; rows 1, 2, 4 and 5 are untouched
    // by it.
    bench.defs->m_ParamText[7][PT_ATTR] = TextNull();
    // A non-empty start value shows that CanCheck overwrites the reason even when it allows the
    // row: the allowed cases expect "".
    QString reason = QStringLiteral("stale");
    QCOMPARE(CRowSelection::CanCheck(*bench.defs, row, running, &reason), allowed);
    QCOMPARE(reason, why);
}

void tst_CRowSelection::downloadRefusal_data()
{
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("sets");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("refusal");
    const QList<int> plain{1, 6}, withNoRun{1, 2};
    // Port closed, busy and running all at once, with no set loaded, still give the port message,
    // so that check comes before all others.
    QTest::newRow("port closed comes first") << false << true << true << 0 << withNoRun
                                             << "Please open port and connect the servo!";
    QTest::newRow("a batch runs") << true << true << false << 1 << plain
                                  << "Other task is runing\r\nPlease wait a moment\r\n";
    QTest::newRow("running, a ★ row checked") << true << false << true << 1 << withNoRun << "Please stop the servo!";
    // Running alone refuses nothing; only a checked "★" row does, as the case above shows.
    QTest::newRow("running, no ★ row") << true << false << true << 1 << plain << "";
    QTest::newRow("a ● row") << true << false << false << 1 << QList<int>{4} << "P0.05 cannot be changed.";
    // With a set of plain rows and nothing else wrong, a count of 0 alone gives this refusal.
    QTest::newRow("no parameter set") << true << false << false << 0 << plain
                                      << "Please load file or read all parameter!";
    QTest::newRow("stopped, ★ row") << true << false << false << 1 << withNoRun << "";
}

void tst_CRowSelection::downloadRefusal()
{
    QFETCH(bool, portOpen);
    QFETCH(bool, busy);
    QFETCH(bool, running);
    QFETCH(int, sets);
    QFETCH(QList<int>, rows);
    QFETCH(QString, refusal);
    CTransferBench bench;
    if (portOpen)
        bench.OpenPort();
    bench.engine->m_bBulkBusy = busy;
    bench.engine->m_bServoRunning = running;
    bench.defs->m_nParamSetCount = sets;
    QCOMPARE(CRowSelection::DownloadRefusal(*bench.defs, *bench.engine, QVector<int>(rows.cbegin(), rows.cend())),
             refusal);
}

void tst_CRowSelection::mask()
{
    // Starts from 9 in every cell so that a cell Mask leaves untouched would show in the sum.
    std::vector<quint8> mask(PARAM_ROWS, 9);
    // -1 and PARAM_ROWS lie outside the array and must be ignored, not written.
    CRowSelection::Mask({1, 6, -1, PARAM_ROWS}, mask.data());
    int set = 0;
    for (int r = 0; r < PARAM_ROWS; ++r)
        set += mask[r];
    // A total of 2 with cells 1 and 6 both at 1 means every other cell, including those first set
    // to 9, was reset to 0.
    QCOMPARE(set, 2);
    QCOMPARE(int(mask[1]), 1);
    QCOMPARE(int(mask[6]), 1);
}

QTEST_GUILESS_MAIN(tst_CRowSelection)
#include "tst_CRowSelection.moc"
