/*
 * Tests CReadBackCheck, which judges a download from four per-row tables: the values sent, the
 * write replies, the read-back replies and the values read. Evaluate turns the rows of one
 * download into READBACK_ROW results, and ResultText words one result. ReadBackMask picks the rows
 * to read back, and DownloadReport sums the results into one text and an ok flag. Tables holds the
 * four arrays, sized to every table row, and each test fills only the rows it lists.
 */
#include "TransferFixture.h"
#include "core/params/CReadBackCheck.h"

#include <QtTest>
#include <vector>

namespace {

// Per-row tables of one download and its read-back.
struct Tables {
    // Every row starts unsent with no replies, so rows a test does not touch read as never
    // written.
    std::vector<int> sent = std::vector<int>(PARAM_ROWS, 0);
    std::vector<quint8> writes = std::vector<quint8>(PARAM_ROWS, BR_NONE);
    std::vector<quint8> reads = std::vector<quint8>(PARAM_ROWS, BR_NONE);
    std::vector<int> values = std::vector<int>(PARAM_ROWS, 0);
};

}  // namespace

class tst_CReadBackCheck : public QObject
{
    Q_OBJECT
private slots:
    void evaluate_data();
    void evaluate();
    void readBackOnlyWhatTheDriveTook();
    void reportWhenAllHold();
    void reportNamesTheRowsThatDoNot();
    void reportNamesTheRefusedRows();
    void reportIsBounded();
};

void tst_CReadBackCheck::evaluate_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("write");
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("readValue");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    // The write and the read were both answered, and the value read is the value sent.
    QTest::newRow("verified") << 1 << 1200 << int(BR_ANSWERED) << int(BR_ANSWERED) << 1200 << int(RB_VERIFIED)
                              << "verified";
    // 65286 and -250 share their low 16 bits, so the 16-bit row 2 counts as holding the value
    // sent.
    QTest::newRow("16-bit negative sent, two's complement read")
        << 2 << -250 << int(BR_ANSWERED) << int(BR_ANSWERED) << 65286 << int(RB_VERIFIED) << "verified";
    // Row 6 has one decimal, so 50 shows as 5.0.
    QTest::newRow("read back another value") << 6 << 66 << int(BR_ANSWERED) << int(BR_ANSWERED) << 50
                                             << int(RB_DIFFERS) << "the drive holds 5.0";
    // Only the low word came back as sent: -70000 + 65536 = -4464.
    QTest::newRow("32-bit high word lost") << 3 << -70000 << int(BR_ANSWERED) << int(BR_ANSWERED) << -70000 + 65536
                                           << int(RB_DIFFERS) << "the drive holds -4464";
    QTest::newRow("write refused") << 1 << 5 << int(BR_EXCEPTION) << int(BR_NONE) << 0 << int(RB_REFUSED)
                                   << "the drive refused the write";
    QTest::newRow("write timed out") << 1 << 5 << int(BR_TIMEOUT) << int(BR_NONE) << 0 << int(RB_NO_REPLY)
                                     << "no reply to the write";
    // A garbled reply counts as no reply at all.
    QTest::newRow("write reply garbled") << 1 << 5 << int(BR_REJECTED) << int(BR_NONE) << 0 << int(RB_NO_REPLY)
                                         << "no reply to the write";
    // Confirmation needs the read-back, so a refused read leaves the write unconfirmed.
    QTest::newRow("read-back refused") << 1 << 5 << int(BR_ANSWERED) << int(BR_EXCEPTION) << 5 << int(RB_NOT_READ)
                                       << "written, but not read back";
    QTest::newRow("never sent") << 1 << 5 << int(BR_NONE) << int(BR_NONE) << 0 << int(RB_NOT_WRITTEN)
                                << "not written";
    // Rows the write rule kept out of the download say why, with the row's range.
    QTest::newRow("refused: above Max") << 1 << 4000 << int(BR_NOT_ALLOWED) << int(BR_NONE) << 0 << int(RB_NOT_ALLOWED)
                                        << "not written: 4000 is outside 0..3000";
    QTest::newRow("refused: below Min") << 2 << -101 << int(BR_NOT_ALLOWED) << int(BR_NONE) << 0
                                        << int(RB_NOT_ALLOWED) << "not written: -1.01 is outside -1.00..100.00";
    QTest::newRow("refused: \u2605 while running") << 2 << 5 << int(BR_NOT_ALLOWED) << int(BR_NONE) << 0
                                                   << int(RB_NOT_ALLOWED)
                                                   << "not written: marked \u2605, it may be changed only while the "
                                                      "drive is stopped, and the drive reports running";
    // The "●" row is refused whatever its value.
    QTest::newRow("refused: \u25CF") << 4 << 5 << int(BR_NOT_ALLOWED) << int(BR_NONE) << 0 << int(RB_NOT_ALLOWED)
                                     << "not written: marked \u25CF, it is never changed";
    // A read-back compares what the drive holds: 65536 + 50 sent would not be 50.
    QTest::newRow("16-bit value beyond its register read back")
        << 1 << 65586 << int(BR_ANSWERED) << int(BR_ANSWERED) << 50 << int(RB_DIFFERS) << "the drive holds 50";
}

void tst_CReadBackCheck::evaluate()
{
    QFETCH(int, row);
    QFETCH(int, sent);
    QFETCH(int, write);
    QFETCH(int, read);
    QFETCH(int, readValue);
    QFETCH(int, result);
    QFETCH(QString, text);

    CTransferBench bench;
    Tables t;
    t.sent[row] = sent;
    t.writes[row] = quint8(write);
    t.reads[row] = quint8(read);
    t.values[row] = readValue;
    // Returns one READBACK_ROW per listed row, filled from the four tables by row index.
    const QVector<READBACK_ROW> rows =
        CReadBackCheck::Evaluate(*bench.defs, {row}, t.sent.data(), t.writes.data(), t.reads.data(), t.values.data());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].nRow, row);
    QCOMPARE(rows[0].nSent, sent);
    QCOMPARE(rows[0].nResult, result);
    QCOMPARE(CReadBackCheck::ResultText(*bench.defs, rows[0]), text);

    // Without a read-back a write the drive took is not confirmed.
    const QVector<READBACK_ROW> unread =
        CReadBackCheck::Evaluate(*bench.defs, {row}, t.sent.data(), t.writes.data(), nullptr, t.values.data());
    const bool taken = write == BR_ANSWERED;
    QCOMPARE(unread[0].nResult, taken ? int(RB_NOT_READ) : result);
}

// Rows 1 and the last row are answered; refused, timed-out and never-written rows get no
// read-back.
void tst_CReadBackCheck::readBackOnlyWhatTheDriveTook()
{
    Tables t;
    t.writes[1] = BR_ANSWERED;
    t.writes[2] = BR_EXCEPTION;
    t.writes[3] = BR_TIMEOUT;
    t.writes[PARAM_ROWS - 1] = BR_ANSWERED;
    // Filled with 7 so that every entry must be overwritten with 0 or 1.
    std::vector<quint8> mask(PARAM_ROWS, 7);
    // Returns how many rows to read back.
    QCOMPARE(CReadBackCheck::ReadBackMask(t.writes.data(), mask.data()), 2);
    QCOMPARE(int(mask[1]), 1);
    QCOMPARE(int(mask[2]), 0);
    QCOMPARE(int(mask[3]), 0);
    QCOMPARE(int(mask[4]), 0);
    // The last row shows that the mask covers the whole table.
    QCOMPARE(int(mask[PARAM_ROWS - 1]), 1);
}

// Rows 1, 6 and 7 are sent 10, 60 and 70 and read back unchanged.
void tst_CReadBackCheck::reportWhenAllHold()
{
    CTransferBench bench;
    Tables t;
    for (int r : {1, 6, 7}) {
        t.sent[r] = t.values[r] = 10 * r;
        t.writes[r] = t.reads[r] = BR_ANSWERED;
    }
    const QVector<READBACK_ROW> rows = CReadBackCheck::Evaluate(*bench.defs, {1, 6, 7}, t.sent.data(), t.writes.data(),
                                                                t.reads.data(), t.values.data());
    // Starts false so the test sees DownloadReport set it true.
    bool ok = false;
    QCOMPARE(CReadBackCheck::DownloadReport(*bench.defs, rows, &ok),
             QStringLiteral("Download done: all 3 parameters written hold the values sent."));
    QVERIFY(ok);
}

// Rows 1 and 3 hold their values. Row 2's write is refused, row 6 reads back 125 against the 60
// sent, and row 7's read times out.
void tst_CReadBackCheck::reportNamesTheRowsThatDoNot()
{
    CTransferBench bench;
    CDefinitionTables &d = *bench.defs;
    d.m_ParamText[6][PT_UNIT] = QStringLiteral("ms");
    Tables t;
    for (int r : {1, 2, 3, 6, 7}) {
        t.sent[r] = t.values[r] = 10 * r;
        t.writes[r] = t.reads[r] = BR_ANSWERED;
    }
    t.writes[2] = BR_EXCEPTION;
    // With one decimal and the unit ms, the 60 sent and the 125 read show as 6.0ms and 12.5ms.
    t.values[6] = 125;
    t.reads[7] = BR_TIMEOUT;
    const QVector<READBACK_ROW> rows = CReadBackCheck::Evaluate(d, {1, 2, 3, 6, 7}, t.sent.data(), t.writes.data(),
                                                                t.reads.data(), t.values.data());
    bool ok = true;
    // Only the unconfirmed rows are named, each with the value sent and its result text.
    QCOMPARE(CReadBackCheck::DownloadReport(d, rows, &ok),
             QStringLiteral("Download not done: 2 of 5 parameters hold the values sent. Not confirmed:\n"
                            "P0.02 Gain: sent 0.20, the drive refused the write\n"
                            "P1.00 Accel: sent 6.0ms, the drive holds 12.5ms\n"
                            "P1.01 Decel: sent 7.0, written, but not read back"));
    QVERIFY(!ok);
}

// Rows the rule refused are named with their value and the row's range, as not written.
void tst_CReadBackCheck::reportNamesTheRefusedRows()
{
    CTransferBench bench;
    CDefinitionTables &d = *bench.defs;
    Tables t;
    for (int r : {1, 6, 7}) {
        t.sent[r] = t.values[r] = 10 * r;
        t.writes[r] = t.reads[r] = BR_ANSWERED;
    }
    // Row 6 has one decimal, so 5001 is 500.1, above its maximum of 500.0.
    t.sent[6] = 5001;
    t.writes[6] = BR_NOT_ALLOWED;
    t.reads[6] = BR_NONE;
    const QVector<READBACK_ROW> rows =
        CReadBackCheck::Evaluate(d, {1, 6, 7}, t.sent.data(), t.writes.data(), t.reads.data(), t.values.data());
    bool ok = true;
    QCOMPARE(CReadBackCheck::DownloadReport(d, rows, &ok),
             QStringLiteral("Download not done: 2 of 3 parameters hold the values sent. Not confirmed:\n"
                            "P1.00 Accel: not written, 500.1 is outside 0.0..500.0"));
    QVERIFY(!ok);
}

void tst_CReadBackCheck::reportIsBounded()
{
    CTransferBench bench;
    CDefinitionTables &d = *bench.defs;
    // Twenty failed rows, all of the first parameter's kind.
    QVector<int> list;
    Tables t;
    // Rows 10 to 29 get codes, names and a 16-bit width so each report line can be built, and
    // every write times out.
    for (int r = 10; r < 30; ++r) {
        d.m_ParamText[r][PT_CODE] = QStringLiteral("P9.%1").arg(r);
        d.m_ParamText[r][PT_NAME] = QStringLiteral("Spare");
        d.m_ParamText[r][PT_WIDTH] = QStringLiteral("16");
        // With no unit the value is written bare, as in "sent 0".
        d.m_ParamText[r][PT_UNIT] = TextNull();
        t.writes[r] = BR_TIMEOUT;
        list.append(r);
    }
    bool ok = true;
    const QString report = CReadBackCheck::DownloadReport(
        d, CReadBackCheck::Evaluate(d, list, t.sent.data(), t.writes.data(), nullptr, t.values.data()), &ok);
    const QStringList lines = report.split(u'\n');
    // The report has a header, REPORT_ROWS named rows and one summary line. The last line reads
    // "... and 5 more.", so REPORT_ROWS is 15 of the 20 rows.
    QCOMPARE(lines.size(), 1 + CReadBackCheck::REPORT_ROWS + 1);
    QCOMPARE(lines.first(), QStringLiteral("Download not done: 0 of 20 parameters hold the values sent. Not confirmed:"));
    QCOMPARE(lines[1], QStringLiteral("P9.10 Spare: sent 0, no reply to the write"));
    QCOMPARE(lines.last(), QStringLiteral("... and 5 more."));
}

QTEST_GUILESS_MAIN(tst_CReadBackCheck)
#include "tst_CReadBackCheck.moc"
