// The one rule for what may be written to a row, on a table of every kind of row at and
// beyond its bounds, and the comparison that never masks.
#include "core/series/CDefinitionTables.h"
#include "core/series/CWriteRule.h"
#include <QtTest>
#include <climits>
#include <memory>

namespace {
// Rows of the table built below.
enum Row { U16 = 1, S16, WIDE16, WIDE_S16, U32, S32, NEVER, STOPPED, NO_REG, NO_MIN, ROWS };

// Builds the tables used by every test: rows 1 to 10 are filled from the list below, and row 0 is
// never touched. Any row a test needs that is not listed here is not set up by this function.
std::unique_ptr<CDefinitionTables> MakeDefs()
{
    auto d = std::make_unique<CDefinitionTables>();
    // Setting the count to ROWS covers rows 0 to 10, so a row index of ROWS (11) lies past the end
    // of the table.
    d->m_nParamCount = ROWS;
    // Each entry gives a row's width text (16 or 32), its mark, its unit, its decimals, its Min,
    // its Max and its register address. CELL_NONE stands for an empty cell, and the expected
    // reasons show that a unit of NULL prints no unit at all.
    struct {
        int row;
        const char *code, *width, *mark, *unit;
        int decimals, min, max, addr;
    } rows[] = {
        {U16, "P1.10", "16", "", "ms", 1, 0, 10000, 266},
        {S16, "P4.11", "16", "", "%", 1, -1000, 1000, 1035},
        {WIDE16, "P5.00", "16", "", "NULL", 0, 0, 70000, 1280},
        {WIDE_S16, "P5.01", "16", "", "NULL", 0, -40000, 40000, 1281},
        {U32, "P2.05", "32", "", "NULL", 0, 1, 1073741824, 517},
        {S32, "P2.20", "32", "", "pulse", 0, -1073741824, 1073741824, 532},
        {NEVER, "P0.04", "16", "\u25CF", "kW", 2, 5, 750, 4},
        {STOPPED, "P0.00", "16", "\u2605", "NULL", 0, 0, 5, 0},
        {NO_REG, "P4.12", "16", "", "%", 1, -3000, 3000, CELL_NONE},
        {NO_MIN, "P5.02", "16", "", "NULL", 0, CELL_NONE, 500, 1282},
    };
    for (const auto &r : rows) {
        d->m_ParamText[r.row][PT_CODE] = QString::fromUtf8(r.code);
        d->m_ParamText[r.row][PT_NAME] = QStringLiteral("Parameter");
        d->m_ParamText[r.row][PT_WIDTH] = QString::fromUtf8(r.width);
        d->m_ParamText[r.row][PT_ATTR] = QString::fromUtf8(r.mark);
        d->m_ParamText[r.row][PT_UNIT] = QString::fromUtf8(r.unit);
        d->m_ParamNum[r.row][PN_DECIMALS] = r.decimals;
        d->m_ParamNum[r.row][PN_MIN] = r.min;
        d->m_ParamNum[r.row][PN_MAX] = r.max;
        // A row whose address is CELL_NONE is the one Check is expected to answer with
        // WV_NO_REGISTER.
        d->m_ParamAddr[r.row] = r.addr;
    }
    return d;
}
}  // namespace

// Each *_data slot lists named rows of inputs and expected results, and the slot of the same name
// runs once for each row, fetching its columns.
class tst_CWriteRule : public QObject
{
    Q_OBJECT
private slots:
    void check_data();
    void check();
    void checkTyped_data();
    void checkTyped();
    void sameValue_data();
    void sameValue();
    void driveForm_data();
    void driveForm();

private:
    // The tables are built once with the test object and shared by every slot. Each check wraps
    // them in a fresh CWriteRule.
    std::unique_ptr<CDefinitionTables> m_pDefs = MakeDefs();
};

// The expected reasons scale the value and the bounds by the row's decimals. For example, raw
// 10001 on U16, which has one decimal, reads 1000.1 against 0.0..1000.0 ms.
void tst_CWriteRule::check_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("raw");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("word");  // the register contents written, when allowed

    const QString none;
    QTest::newRow("u16 at Min") << int(U16) << 0 << false << int(WV_ALLOWED) << none << 0;
    QTest::newRow("u16 at Max") << int(U16) << 10000 << false << int(WV_ALLOWED) << none << 10000;
    QTest::newRow("u16 above Max") << int(U16) << 10001 << false << int(WV_OUT_OF_RANGE)
                                   << "P1.10: 1000.1 is outside 0.0..1000.0 ms" << 0;
    QTest::newRow("u16 below Min") << int(U16) << -1 << false << int(WV_OUT_OF_RANGE)
                                   << "P1.10: -0.1 is outside 0.0..1000.0 ms" << 0;
    QTest::newRow("u16, a file's 999999") << int(U16) << 999999 << false << int(WV_OUT_OF_RANGE)
                                          << "P1.10: 99999.9 is outside 0.0..1000.0 ms" << 0;
    // 65586 is 65536 + 50. Masking it to 16 bits would give 50, which is in range, so its
    // rejection shows that the value is not masked.
    QTest::newRow("u16, 65536 + 50 is not 50") << int(U16) << 65586 << false << int(WV_OUT_OF_RANGE)
                                               << "P1.10: 6558.6 is outside 0.0..1000.0 ms" << 0;
    QTest::newRow("s16 at Min") << int(S16) << -1000 << false << int(WV_ALLOWED) << none << 0xFC18;
    // 64536 is 65536 − 1000, the 16-bit register that holds −1000. A signed 16-bit row accepts it
    // and writes the same word, 0xFC18, as it does for −1000.
    QTest::newRow("s16 at Min as the register") << int(S16) << 64536 << false << int(WV_ALLOWED) << none << 0xFC18;
    QTest::newRow("s16 below Min") << int(S16) << -1001 << false << int(WV_OUT_OF_RANGE)
                                   << "P4.11: -100.1 is outside -100.0..100.0 %" << 0;
    // 64535 is the register of −1001. It is rejected, and the reason prints the number as given,
    // scaled to 6453.5, rather than −100.1.
    QTest::newRow("s16 below Min as the register") << int(S16) << 64535 << false << int(WV_OUT_OF_RANGE)
                                                   << "P4.11: 6453.5 is outside -100.0..100.0 %" << 0;
    QTest::newRow("s16 at Max") << int(S16) << 1000 << false << int(WV_ALLOWED) << none << 1000;
    QTest::newRow("s16 above Max") << int(S16) << 1001 << false << int(WV_OUT_OF_RANGE)
                                   << "P4.11: 100.1 is outside -100.0..100.0 %" << 0;
    // 131067 is 65531 + 65536. Only the 16-bit register form counts as negative, so this value is
    // out of range.
    QTest::newRow("s16 register form beyond 16 bits") << int(S16) << 65531 + 65536 << false << int(WV_OUT_OF_RANGE)
                                                      << "P4.11: 13106.7 is outside -100.0..100.0 %" << 0;
    QTest::newRow("wide u16 at 65535") << int(WIDE16) << 65535 << false << int(WV_ALLOWED) << none << 65535;
    // A Max of 70000 is more than 16 bits can hold. The expected bounds are therefore narrowed to
    // 0..65535, and the reason prints those narrowed bounds.
    QTest::newRow("wide u16 at 65536, within Max") << int(WIDE16) << 65536 << false << int(WV_OUT_OF_RANGE)
                                                  << "P5.00: 65536 is outside 0..65535" << 0;
    QTest::newRow("wide s16 at -32768") << int(WIDE_S16) << -32768 << false << int(WV_ALLOWED) << none << 0x8000;
    // In the same way, the table bounds −40000..40000 are narrowed to the signed 16-bit range
    // −32768..32767.
    QTest::newRow("wide s16 at -32769, within Min") << int(WIDE_S16) << -32769 << false << int(WV_OUT_OF_RANGE)
                                                   << "P5.01: -32769 is outside -32768..32767" << 0;
    QTest::newRow("wide s16 at 32767") << int(WIDE_S16) << 32767 << false << int(WV_ALLOWED) << none << 32767;
    QTest::newRow("wide s16 at 32768, within Max") << int(WIDE_S16) << 32768 << false << int(WV_OUT_OF_RANGE)
                                                  << "P5.01: 32768 is outside -32768..32767" << 0;
    QTest::newRow("u32 at Min") << int(U32) << 1 << false << int(WV_ALLOWED) << none << 1;
    QTest::newRow("u32 below Min") << int(U32) << 0 << false << int(WV_OUT_OF_RANGE)
                                   << "P2.05: 0 is outside 1..1073741824" << 0;
    QTest::newRow("u32 above Max") << int(U32) << 1073741825 << false << int(WV_OUT_OF_RANGE)
                                   << "P2.05: 1073741825 is outside 1..1073741824" << 0;
    // check converts the expected word to quint32, so −1073741824 is compared as its 32-bit
    // pattern.
    QTest::newRow("s32 at Min") << int(S32) << -1073741824 << false << int(WV_ALLOWED) << none << -1073741824;
    QTest::newRow("s32 below Min") << int(S32) << -1073741825 << false << int(WV_OUT_OF_RANGE)
                                   << "P2.20: -1073741825 is outside -1073741824..1073741824 pulse" << 0;
    QTest::newRow("s32 at INT_MIN") << int(S32) << INT_MIN << false << int(WV_OUT_OF_RANGE)
                                    << "P2.20: -2147483648 is outside -1073741824..1073741824 pulse" << 0;
    QTest::newRow("never, in range") << int(NEVER) << 75 << false << int(WV_NEVER)
                                     << "P0.04: marked \u25CF, it is never changed" << 0;
    QTest::newRow("stopped-only, drive stopped") << int(STOPPED) << 5 << false << int(WV_ALLOWED) << none << 5;
    QTest::newRow("stopped-only, drive running") << int(STOPPED) << 5 << true << int(WV_STOPPED_ONLY)
                                                 << "P0.00: marked \u2605, it may be changed only while the drive is "
                                                    "stopped, and the drive reports running"
                                                 << 0;
    // The value 6 is above Max 5 and the drive is running, yet the verdict is stopped-only. This
    // fixes the order: the mark is checked before the range.
    QTest::newRow("stopped-only running and out of range: the mark first")
        << int(STOPPED) << 6 << true << int(WV_STOPPED_ONLY)
        << "P0.00: marked \u2605, it may be changed only while the drive is stopped, and the drive reports running"
        << 0;
    QTest::newRow("unmarked while running") << int(U16) << 125 << true << int(WV_ALLOWED) << none << 125;
    QTest::newRow("no register") << int(NO_REG) << 0 << false << int(WV_NO_REGISTER)
                                 << "P4.12: no register, it is never written" << 0;
    // ROWS (11) is one past the last row. Since that row has no code, the reason names it by
    // number.
    QTest::newRow("row beyond the table") << int(ROWS) << 0 << false << int(WV_NO_REGISTER)
                                          << "row 11: no register, it is never written" << 0;
    // The Min cell of NO_MIN is CELL_NONE. The value 0 is still allowed, and the expected reason
    // for 501 shows the bounds as 0..500.
    QTest::newRow("no Minimum cell: 0") << int(NO_MIN) << 0 << false << int(WV_ALLOWED) << none << 0;
    QTest::newRow("no Minimum cell: above Max") << int(NO_MIN) << 501 << false << int(WV_OUT_OF_RANGE)
                                                << "P5.02: -65035 is outside 0..500" << 0;
}

// The test checks the verdict and the reason, that Allowed() agrees with an empty reason, and that
// strDetail is the tail of the reason. For an allowed write it also gets the register contents
// from DriveWord and asks SameValue whether reading them back gives the same setting.
void tst_CWriteRule::check()
{
    QFETCH(int, row);
    QFETCH(int, raw);
    QFETCH(bool, running);
    QFETCH(int, verdict);
    QFETCH(QString, reason);
    QFETCH(int, word);
    const CWriteRule rule(*m_pDefs);
    const WRITE_VERDICT v = rule.Check(row, raw, running);
    QCOMPARE(v.nVerdict, verdict);
    QCOMPARE(v.strReason, reason);
    QCOMPARE(v.Allowed(), reason.isEmpty());
    if (!reason.isEmpty())
        QVERIFY(reason.endsWith(v.strDetail));
    // Only an allowed write has a word to check. Rejected rows expect 0 in the word column, and
    // that value is never compared.
    if (v.Allowed()) {
        quint32 held = 0;
        QVERIFY(rule.DriveWord(row, raw, &held));
        QCOMPARE(held, quint32(word));
        // What a read of those registers gives is the same setting.
        QVERIFY(rule.SameValue(row, raw, m_pDefs->RegisterCount(row) == 1 ? int(held) : raw));
    }
}

// A typed value stands for itself: the register form a file or a read may hold is not a
// value anyone types.
void tst_CWriteRule::checkTyped_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("reason");

    QTest::newRow("s16 negative") << int(S16) << -5 << "";
    // Check takes 65531 on an s16 row as the register of −5, but CheckTyped does not. A typed
    // 65531 scales to 6553.1, which is above 100.0.
    QTest::newRow("s16 65531 is not -5") << int(S16) << 65531 << "P4.11: 6553.1 is outside -100.0..100.0 %";
    QTest::newRow("wide s16 -25536") << int(WIDE_S16) << -25536 << "";
    // On a wide s16 row, 40000 would be the register holding −25536. Typed, it is simply a value
    // over 32767.
    QTest::newRow("wide s16 40000 is not -25536") << int(WIDE_S16) << 40000 << "P5.01: 40000 is outside -32768..32767";
    QTest::newRow("u16 in range") << int(U16) << 125 << "";
    QTest::newRow("u16 above Max") << int(U16) << 10001 << "P1.10: 1000.1 is outside 0.0..1000.0 ms";
    QTest::newRow("never") << int(NEVER) << 75 << "P0.04: marked \u25CF, it is never changed";
}

void tst_CWriteRule::checkTyped()
{
    QFETCH(int, row);
    QFETCH(int, value);
    QFETCH(QString, reason);
    // Running is false, so only the mark and the range can reject the value. An empty reason means
    // the value is allowed.
    QCOMPARE(CWriteRule(*m_pDefs).CheckTyped(row, value, false).strReason, reason);
}

// 16-bit values are not masked here, so 999999 and 16959 (999999 − 15 × 65536) differ. On a signed
// 16-bit row, a negative value matches exactly one 16-bit register: −5 matches 65531, but not
// 131067.
void tst_CWriteRule::sameValue_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<bool>("same");

    QTest::newRow("u16 equal") << int(U16) << 50 << 50 << true;
    QTest::newRow("u16 a file's 999999 and the drive's 16959") << int(U16) << 999999 << 16959 << false;
    QTest::newRow("u16 20000 and 20000 + 65536") << int(U16) << 20000 << 85536 << false;
    QTest::newRow("u16 two values beyond 16 bits, equal") << int(U16) << 999999 << 999999 << true;
    QTest::newRow("u16 -5 is not register 65531") << int(U16) << -5 << 65531 << false;
    QTest::newRow("s16 -5 is register 65531") << int(S16) << -5 << 65531 << true;
    QTest::newRow("s16 -5 is not 131067") << int(S16) << -5 << 131067 << false;
    QTest::newRow("s16 -5 and -6") << int(S16) << -5 << 65530 << false;
    // 40000 − 65536 = −25536, so the register 40000 holds the same setting as −25536.
    QTest::newRow("wide s16 register 40000 holds -25536") << int(WIDE_S16) << 40000 << -25536 << true;
    QTest::newRow("wide s16 register 40000 is not 40001") << int(WIDE_S16) << 40000 << -25535 << false;
    // 32-bit rows compare the whole int, so −5 and 65531 are different settings.
    QTest::newRow("s32 is compared whole") << int(S32) << -5 << 65531 << false;
    QTest::newRow("s32 -1 and 0xFFFFFFFF") << int(S32) << -1 << int(0xFFFFFFFF) << true;
}

void tst_CWriteRule::sameValue()
{
    QFETCH(int, row);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(bool, same);
    const CWriteRule rule(*m_pDefs);
    // Each pair is checked in both orders, so the comparison must give the same answer either way
    // round.
    QCOMPARE(rule.SameValue(row, a, b), same);
    QCOMPARE(rule.SameValue(row, b, a), same);
}

// DriveForm changes only a negative value on a signed 16-bit row, turning it into its register: −5
// becomes 65536 − 5 = 65531. Unsigned rows and 32-bit rows keep the value as it is, even outside
// the 16-bit range.
void tst_CWriteRule::driveForm_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("form");

    QTest::newRow("s16 negative becomes its register") << int(S16) << -5 << 65531;
    QTest::newRow("u16 beyond 16 bits stays as it is") << int(U16) << 999999 << 999999;
    QTest::newRow("u16 negative stays as it is") << int(U16) << -5 << -5;
    QTest::newRow("s32 negative stays negative") << int(S32) << -5 << -5;
}

void tst_CWriteRule::driveForm()
{
    QFETCH(int, row);
    QFETCH(int, raw);
    // QTEST fetches the expected "form" column itself and compares it with the result of
    // DriveForm.
    QTEST(CWriteRule(*m_pDefs).DriveForm(row, raw), "form");
}

QTEST_GUILESS_MAIN(tst_CWriteRule)
#include "tst_CWriteRule.moc"
