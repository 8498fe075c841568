/*
 * Drives CParameterModifyDlg, the dialog that edits one parameter row, opened by
 * CTransferActions::OnParamDblClk or built directly on a CTransferBench with m_nCurParam set. On
 * its timer ticks the dialog shows the row's value with the row's decimals beside a hex field, and
 * a fresh read queued on opening may replace that value. On OK it parses the text and checks range
 * and run state; when both pass it stores the value in the table and leaves a pending write on the
 * engine, which later bench ticks send to the simulated servo. MessageRecorder keeps every message
 * box, and CModalDriver runs a scripted lambda inside each modal dialog as it opens, so a test can
 * tick and click while exec runs.
 */
#include "TransferFixture.h"
#include "core/series/CValueFormat.h"
#include "core/base/ResourceIds.h"
#include "gui/transfer/CParameterModifyDlg.h"
#include "gui/transfer/CTransferActions.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class tst_CParameterModifyDlg : public QObject
{
    Q_OBJECT
private slots:
    void opensWithFreshRead_data();
    void opensWithFreshRead();
    void noDialogWithoutRow_data();
    void noDialogWithoutRow();
    void showsRowAndFollowsValue();
    void typedValueWritten_data();
    void typedValueWritten();
    void refusedOnOk_data();
    void refusedOnOk();
    void letterKeepsLastValidValue();
    void valueAboveMaximumOnOpening();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void readOnlyMarks_data();
    void readOnlyMarks();
    void okBeforeReadAnswered_data();
    void okBeforeReadAnswered();
};

namespace {
// Every test reads and types through the value field, found by its control ID.
QLineEdit *ValueField(CParameterModifyDlg &dlg)
{
    return dlg.Ctl<QLineEdit>(IDC_MOD_VALUE);
}
}

void tst_CParameterModifyDlg::opensWithFreshRead_data()
{
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<int>("listRow");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("kind");
    // listRow is the position in the shown list and row the table row it maps to; kind is the read
    // expected, REQ_FREE meaning none.
    QTest::newRow("16-bit, port open") << true << 0 << 1 << int(REQ_READ16);
    QTest::newRow("32-bit, port open") << true << 2 << 3 << int(REQ_READ32);
    QTest::newRow("port closed") << false << 0 << 1 << int(REQ_FREE);
}

void tst_CParameterModifyDlg::opensWithFreshRead()
{
    QFETCH(bool, portOpen);
    QFETCH(int, listRow);
    QFETCH(int, row);
    QFETCH(int, kind);

    MessageRecorder boxes;
    CTransferBench bench;
    if (portOpen)
        bench.OpenPort();
    // A servo ID of 7 lets the read frame's first byte be checked.
    bench.engine->m_nServoId = 7;
    bench.defs->m_nSelGroup = 0;
    bench.defs->m_nSelRow = listRow;
    // The table holds 42 and the drive 1234, so the text shows which source the dialog last took.
    bench.defs->m_ParamValue[row] = 42;
    bench.servo.m_Regs[bench.defs->m_ParamAddr[row]] = 1234;
    // Kept to check that exactly one command is queued, or none with the port closed.
    const int ringIn = bench.engine->m_nCmdRingIn;

    CTransferActions actions(*bench.defs, *bench.engine, nullptr);
    CModalDriver driver;
    QString shownFirst, shownAfterRead;
    driver.Expect<CParameterModifyDlg>([&](CParameterModifyDlg *dlg) {
        // The dialog shows the code of the table row, not of the list position.
        QCOMPARE(dlg->CtlText(IDC_MOD_CODE), bench.defs->m_ParamText[row][PT_CODE]);
        // Before any reply the field shows the table's value.
        dlg->OnTimerTick();
        shownFirst = ValueField(*dlg)->text();
        // The main window's timer runs on while the dialog is open.
        for (int i = 0; i < 6; ++i) {
            // Six bench ticks give the read time to go out and its reply time to land in the
            // table; the dialog's tick then shows it.
            bench.Tick();
            dlg->OnTimerTick();
        }
        shownAfterRead = ValueField(*dlg)->text();
        // Cancel ends exec, so OnParamDblClk returns.
        dlg->Ctl<QPushButton>(IDCANCEL)->click();
    });
    actions.OnParamDblClk();

    QCOMPARE(driver.Pending(), 0);
    QCOMPARE(driver.m_nUnexpected, 0);
    // The engine's current row is the table row.
    QCOMPARE(bench.engine->m_nCurParam, row);
    QCOMPARE(shownFirst, QString("42"));
    if (kind == REQ_FREE) {
        QCOMPARE(bench.engine->m_nCmdRingIn, ringIn);
        QVERIFY(bench.link.m_Written.isEmpty());
        QCOMPARE(shownAfterRead, QString("42"));
        QCOMPARE(bench.defs->m_ParamValue[row], 42);
    } else {
        // One command added; the ring index wraps at CMD_RING_SIZE.
        QCOMPARE(bench.engine->m_nCmdRingIn, (ringIn + 1) % CMD_RING_SIZE);
        QCOMPARE(bench.servo.m_nReads, 1);
        const QByteArray frame = bench.link.m_Written.constFirst();
        // Frame bytes: slave ID, function 0x03, the low byte of the register address, and the
        // register count, 1 for a 16-bit row and 2 for a 32-bit one.
        QCOMPARE(quint8(frame.at(0)), quint8(7));
        QCOMPARE(quint8(frame.at(1)), quint8(0x03));
        QCOMPARE(quint8(frame.at(3)), quint8(bench.defs->m_ParamAddr[row]));
        QCOMPARE(quint8(frame.at(5)), quint8(kind == REQ_READ16 ? 1 : 2));
        QCOMPARE(bench.defs->m_ParamValue[row], 1234);
        QCOMPARE(shownAfterRead, QString("1234"));
    }
    // Cancel wrote nothing; the list row is redrawn in any case.
    QCOMPARE(bench.engine->m_bWritePending, 0);
    QCOMPARE(bench.view.m_Refreshes, (QList<QPair<int, int>>{{listRow, 1}}));
    QVERIFY(boxes.m_Shown.isEmpty());
}

void tst_CParameterModifyDlg::noDialogWithoutRow_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("listRow");
    // Each row leaves nothing to open: no list row, or a group outside the table at either end.
    QTest::newRow("no row under the pointer") << 0 << -1;
    QTest::newRow("group past the table") << 2 << 0;
    QTest::newRow("negative group") << -1 << 0;
}

void tst_CParameterModifyDlg::noDialogWithoutRow()
{
    QFETCH(int, group);
    QFETCH(int, listRow);
    MessageRecorder boxes;
    CTransferBench bench;
    bench.OpenPort();
    bench.defs->m_nSelGroup = group;
    bench.defs->m_nSelRow = listRow;
    const int ringIn = bench.engine->m_nCmdRingIn;

    CTransferActions actions(*bench.defs, *bench.engine, nullptr);
    // With nothing expected, any dialog that opened would count in m_nUnexpected.
    CModalDriver driver;
    actions.OnParamDblClk();

    QCOMPARE(driver.m_nUnexpected, 0);
    // No current row, no read queued, nothing redrawn.
    QCOMPARE(bench.engine->m_nCurParam, -1);
    QCOMPARE(bench.engine->m_nCmdRingIn, ringIn);
    QVERIFY(bench.view.m_Refreshes.isEmpty());
    QVERIFY(boxes.m_Shown.isEmpty());
}

void tst_CParameterModifyDlg::showsRowAndFollowsValue()
{
    MessageRecorder boxes;
    CTransferBench bench;
    // The range mixes two kinds of line end; the dialog shows \r\n as \n.
    bench.defs->m_ParamText[2][PT_RANGE] = QStringLiteral("-1.00~100.00\n(x 0.01)\r\nstopped only");
    bench.defs->m_ParamText[2][PT_DEFAULT] = QStringLiteral("1.00");
    // 1234 with the row's two decimals shows as 12.34, while the hex field shows the raw value,
    // 0x4d2.
    bench.defs->m_ParamValue[2] = 1234;
    bench.engine->m_nCurParam = 2;

    CParameterModifyDlg dlg(*bench.defs, *bench.engine);
    QCOMPARE(dlg.windowTitle(), QString("Parameter Modify"));
    QCOMPARE(dlg.CtlText(IDC_MOD_CODE), QString("P0.02"));
    QCOMPARE(dlg.CtlText(IDC_MOD_NAME), QString("Gain"));
    QCOMPARE(dlg.CtlText(IDC_MOD_DEFAULT), QString("1.00"));
    // Row 2 may be changed only while stopped, and MarkNoRun gives that mark.
    QCOMPARE(dlg.CtlText(IDC_MOD_ATTR), MarkNoRun());
    QCOMPARE(dlg.CtlText(IDC_MOD_RANGE), QString("-1.00~100.00\n(x 0.01)\nstopped only"));
    QVERIFY(!dlg.IsReadOnly());
    // The field stays empty until the first tick.
    QVERIFY(ValueField(dlg)->text().isEmpty());

    dlg.show();
    dlg.OnTimerTick();
    QCOMPARE(ValueField(dlg)->text(), QString("12.34"));
    // The shown value is selected, so typing replaces it.
    QCOMPARE(ValueField(dlg)->selectedText(), QString("12.34"));
    QCOMPARE(dlg.CtlText(IDC_MOD_HEX), QString("0x4d2"));

    // What the user types stays until the row's value changes.
    ValueField(dlg)->setText(QStringLiteral("5"));
    dlg.OnTimerTick();
    QCOMPARE(ValueField(dlg)->text(), QString("5"));
    // A new table value, -1, shows as -0.01 over the typed 5 and is selected again.
    bench.defs->m_ParamValue[2] = -1;
    dlg.OnTimerTick();
    QCOMPARE(ValueField(dlg)->text(), QString("-0.01"));
    QCOMPARE(ValueField(dlg)->selectedText(), QString("-0.01"));
    QVERIFY(boxes.m_Shown.isEmpty());

    // OK parses the shown -0.01 back to -1 for the engine.
    dlg.OnOK();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(bench.engine->m_nWriteValue, -1);
}

void tst_CParameterModifyDlg::typedValueWritten_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("hex");
    // The hex field follows the digits typed, without sign or point, while the value written is
    // scaled to the row's two decimals: 1.5 shows 0xf, that is 15, and writes 150.
    QTest::newRow("1.5 with two decimals") << 2 << "1.5" << 150 << "0xf";
    QTest::newRow("1.50 with two decimals") << 2 << "1.50" << 150 << "0x96";
    QTest::newRow("-0.5 with two decimals") << 2 << "-0.5" << -50 << "0x5";
    // -1 is exactly row 2's minimum, -1.00, and is taken.
    QTest::newRow("at the minimum") << 2 << "-1" << -100 << "0x1";
    // Row 3 has no decimals; 100000 is its maximum.
    QTest::newRow("32-bit at its maximum") << 3 << "100000" << 100000 << "0x186a0";
}

void tst_CParameterModifyDlg::typedValueWritten()
{
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(int, value);
    QFETCH(QString, hex);

    MessageRecorder boxes;
    CTransferBench bench;
    bench.OpenPort();
    bench.engine->m_nCurParam = row;
    CParameterModifyDlg dlg(*bench.defs, *bench.engine);
    dlg.show();
    dlg.OnTimerTick();
    // Selecting all first makes the typed text replace the shown one.
    ValueField(dlg)->selectAll();
    QTest::keyClicks(ValueField(dlg), typed);
    QCOMPARE(dlg.CtlText(IDC_MOD_HEX), hex);
    QVERIFY(boxes.m_Shown.isEmpty());

    QTest::keyClick(ValueField(dlg), Qt::Key_Return);  // the default button
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(bench.defs->m_ParamValue[row], value);
    QCOMPARE(bench.engine->m_nWriteValue, value);
    QCOMPARE(bench.engine->m_nWriteAddr, bench.defs->m_ParamAddr[row]);
    // OK only hands the write over: table value, address and pending flag are set, and nothing is
    // sent yet.
    QCOMPARE(bench.engine->m_bWritePending, 1);

    // The scheduler's next ticks write it to the drive.
    for (int i = 0; i < 4; ++i)
        bench.Tick();
    QCOMPARE(bench.servo.m_nWrites, 1);
    const int addr = bench.defs->m_ParamAddr[row];
    // A 32-bit row spans two registers, low word at the address and high word after it; a 16-bit
    // row is sign-extended from one register.
    const qint32 stored = bench.defs->m_ParamText[row][PT_WIDTH] == "32"
                              ? qint32(bench.servo.m_Regs[addr] | (bench.servo.m_Regs[addr + 1] << 16))
                              : qint32(qint16(bench.servo.m_Regs[addr]));
    QCOMPARE(stored, value);
}

// A value the row may not take is refused on OK, named with the row's range: the dialog
// stays open with the text as typed and nothing is handed over.
void tst_CParameterModifyDlg::refusedOnOk_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("startsRunning");  // the drive starts running after the dialog opened
    QTest::addColumn<QString>("box");

    // -1.01 is one step below -1.00; the box repeats the value with the row's decimals, so -3
    // becomes -3.00.
    QTest::newRow("below the minimum") << 2 << "-1.01" << false << "P0.02: -1.01 is outside -1.00..100.00.";
    QTest::newRow("far below the minimum") << 2 << "-3" << false << "P0.02: -3.00 is outside -1.00..100.00.";
    QTest::newRow("32-bit below the minimum") << 3 << "-100001" << false << "P0.03: -100001 is outside -100000..100000.";
    // The value is in range; only the run state at OK refuses it.
    QTest::newRow("\u2605 once the drive runs") << 2 << "1.5" << true
                                               << "P0.02: marked \u2605, it may be changed only while the drive is "
                                                  "stopped, and the drive reports running.";
}

void tst_CParameterModifyDlg::refusedOnOk()
{
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(bool, startsRunning);
    QFETCH(QString, box);

    MessageRecorder boxes;
    CTransferBench bench;
    bench.OpenPort();
    // A table value of 5 lets a refused OK show that the table is untouched.
    bench.defs->m_ParamValue[row] = 5;
    bench.engine->m_nCurParam = row;
    CParameterModifyDlg dlg(*bench.defs, *bench.engine);
    dlg.show();
    dlg.OnTimerTick();
    QVERIFY(!dlg.IsReadOnly());
    ValueField(dlg)->selectAll();
    QTest::keyClicks(ValueField(dlg), typed);
    QVERIFY(boxes.m_Shown.isEmpty());
    // Set after typing and before OK, so the check must use the run state at OK.
    if (startsRunning)
        bench.engine->m_bServoRunning = 1;

    dlg.Ctl<QPushButton>(IDOK)->click();
    QCOMPARE(boxes.Texts(), QStringList{box});
    QCOMPARE(boxes.m_Shown[0].caption, QString("Warning"));
    QVERIFY(dlg.isVisible());
    QCOMPARE(ValueField(dlg)->text(), typed);
    QCOMPARE(bench.engine->m_bWritePending, 0);
    QCOMPARE(bench.defs->m_ParamValue[row], 5);
    // Later ticks send no write either.
    for (int i = 0; i < 4; ++i)
        bench.Tick();
    QCOMPARE(bench.servo.m_nWrites, 0);
    // Closes the dialog the refusal left open.
    dlg.reject();
}

void tst_CParameterModifyDlg::letterKeepsLastValidValue()
{
    MessageRecorder boxes;
    CTransferBench bench;
    bench.engine->m_nCurParam = 2;
    CParameterModifyDlg dlg(*bench.defs, *bench.engine);
    dlg.show();
    dlg.OnTimerTick();
    // The value shown on opening is selected.
    QVERIFY(ValueField(dlg)->hasSelectedText());
    ValueField(dlg)->selectAll();
    // 12 on row 2 parses to 1200 with two decimals, with no box.
    QTest::keyClicks(ValueField(dlg), "12");
    QVERIFY(boxes.m_Shown.isEmpty());
    // The letter makes the text invalid: a box at once, and the text kept as typed.
    QTest::keyClicks(ValueField(dlg), "a");

    QCOMPARE(boxes.m_Shown.size(), 1);
    QCOMPARE(boxes.m_Shown[0].text, QString("Data is invalid!"));
    QCOMPARE(boxes.m_Shown[0].caption, QString("Warning"));
    QCOMPARE(boxes.m_Shown[0].icon, int(MB_ICONWARNING));
    QCOMPARE(ValueField(dlg)->text(), QString("12a"));

    // OK still accepts and writes the last valid value, 1200.
    dlg.Ctl<QPushButton>(IDOK)->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(bench.engine->m_nWriteValue, 1200);
    QCOMPARE(bench.defs->m_ParamValue[2], 1200);
    QCOMPARE(bench.engine->m_bWritePending, 1);
}

void tst_CParameterModifyDlg::valueAboveMaximumOnOpening()
{
    MessageRecorder boxes;
    CTransferBench bench;
    bench.defs->m_ParamValue[1] = 4000;  // maximum 3000
    bench.engine->m_nCurParam = 1;
    CParameterModifyDlg dlg(*bench.defs, *bench.engine);
    dlg.show();
    // The out-of-range value is shown as held, with one box on the first tick.
    dlg.OnTimerTick();
    QCOMPARE(ValueField(dlg)->text(), QString("4000"));
    QCOMPARE(boxes.Count("Data is invalid!"), 1);

    // Nothing valid was parsed since the dialog opened: OK writes nothing.
    dlg.OnOK();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(bench.engine->m_bWritePending, 0);
    QCOMPARE(bench.defs->m_ParamValue[1], 4000);
}

void tst_CParameterModifyDlg::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<int>("focus");  // control with the focus when Enter is pressed
    QTest::addColumn<bool>("written");
    QTest::newRow("on Cancel: nothing written") << int(IDCANCEL) << false;
    QTest::newRow("on OK") << int(IDOK) << true;
    QTest::newRow("in the value field: the default button OK") << int(IDC_MOD_VALUE) << true;
}

void tst_CParameterModifyDlg::enterPressesTheFocusedButton()
{
    QFETCH(int, focus);
    QFETCH(bool, written);
    MessageRecorder boxes;
    CTransferBench bench;
    bench.OpenPort();
    bench.defs->m_ParamValue[1] = 5;
    bench.engine->m_nCurParam = 1;
    CParameterModifyDlg dlg(*bench.defs, *bench.engine);
    dlg.show();
    dlg.OnTimerTick();
    ValueField(dlg)->selectAll();
    // Row 1 has no decimals, so 12 writes 12.
    QTest::keyClicks(ValueField(dlg), QStringLiteral("12"));

    QWidget *target = dlg.Ctl(focus);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
    // Enter closes the dialog whichever button it presses.
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(written ? QDialog::Accepted : QDialog::Rejected));
    // Ticks let a handed-over write reach the servo.
    for (int i = 0; i < 4; ++i)
        bench.Tick();
    QCOMPARE(bench.servo.m_nWrites, written ? 1 : 0);
    QCOMPARE(bench.defs->m_ParamValue[1], written ? 12 : 5);
    QVERIFY(boxes.m_Shown.isEmpty());
}

void tst_CParameterModifyDlg::readOnlyMarks_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("written");  // the typed 9 as stored with the row's decimals; 7: nothing
    // Row 4 may never be changed, row 2 only while stopped, row 1 at any time.
    QTest::newRow("never changed, stopped") << 4 << false << true << 7;
    QTest::newRow("stopped only, running") << 2 << true << true << 7;
    // Editable as opened; the write itself is checked against the run state at OK, and the
    // drive has started meanwhile.
    QTest::newRow("stopped only, stopped") << 2 << false << false << 7;
    QTest::newRow("any time, running") << 1 << true << false << 9;
}

void tst_CParameterModifyDlg::readOnlyMarks()
{
    QFETCH(int, row);
    QFETCH(bool, running);
    QFETCH(bool, readOnly);
    QFETCH(int, written);

    MessageRecorder boxes;
    CTransferBench bench;
    // The table's 7 stays unless OK takes the typed 9.
    bench.defs->m_ParamValue[row] = 7;
    bench.engine->m_nCurParam = row;
    bench.engine->m_bServoRunning = running;
    CParameterModifyDlg dlg(*bench.defs, *bench.engine);
    // Fixed on opening: the drive stopping or starting meanwhile changes nothing.
    bench.engine->m_bServoRunning = !running;
    dlg.show();
    dlg.OnTimerTick();

    QCOMPARE(dlg.IsReadOnly(), readOnly);
    QCOMPARE(ValueField(dlg)->isReadOnly(), readOnly);
    // An editable field opens with its value selected, a read-only one with nothing selected.
    QCOMPARE(ValueField(dlg)->hasSelectedText(), !readOnly);
    // Grey when it takes no typing, white when it does: the field's inside, right of the text.
    QLineEdit *field = ValueField(dlg);
    // One pixel 6 px inside the right edge at mid height, right of the text, shows the field's
    // background.
    const QColor inside = field->grab().toImage().pixelColor(field->width() - 6, field->height() / 2);
    const QColor grey = QApplication::palette().color(QPalette::Button);
    const QColor white = QApplication::palette().color(QPalette::Base);
    // The two palette colours must differ, or the comparison proves nothing.
    QVERIFY(grey != white);
    QCOMPARE(inside, readOnly ? grey : white);
    // setText fills a read-only QLineEdit too, so the dialog itself must keep the 9 from being
    // written.
    ValueField(dlg)->setText(QStringLiteral("9"));
    dlg.OnOK();
    // Refused means editable yet not written, which is the stopped-only row once the drive has
    // started; only then is a box shown and the dialog kept open.
    const bool refused = !readOnly && written == 7;
    QCOMPARE(bench.engine->m_bWritePending, written == 7 ? 0 : 1);
    QCOMPARE(bench.defs->m_ParamValue[row], written);
    QCOMPARE(boxes.m_Shown.size(), refused ? 1 : 0);
    QCOMPARE(dlg.isVisible(), refused);
    if (refused)
        QVERIFY(boxes.m_Shown[0].text.startsWith(QStringLiteral("P0.02: marked \u2605")));
}

// QTEST_MAIN creates a full QApplication here, which the pixel grab and the palette need.
QTEST_MAIN(tst_CParameterModifyDlg)
#include "tst_CParameterModifyDlg.moc"

void tst_CParameterModifyDlg::okBeforeReadAnswered_data()
{
    QTest::addColumn<int>("ticksBeforeOk");  // engine ticks without an answer
    // 0: the read is still queued; 1: it has been sent but not answered.
    QTest::newRow("read still waiting") << 0;
    QTest::newRow("read on the line") << 1;
}

// The fresh read of the opening may be unanswered when the user confirms; its late reply
// holds the old value and must not overwrite the confirmed one.
void tst_CParameterModifyDlg::okBeforeReadAnswered()
{
    QFETCH(int, ticksBeforeOk);

    MessageRecorder boxes;
    CTransferBench bench;
    bench.OpenPort();
    const int row = 1;
    bench.defs->m_nSelGroup = 0;
    bench.defs->m_nSelRow = 0;
    // 1234 is the old value a late reply would bring.
    bench.servo.m_Regs[bench.defs->m_ParamAddr[row]] = 1234;

    CTransferActions actions(*bench.defs, *bench.engine, nullptr);
    CModalDriver driver;
    driver.Expect<CParameterModifyDlg>([&](CParameterModifyDlg *dlg) {
        dlg->OnTimerTick();
        for (int i = 0; i < ticksBeforeOk; ++i)
            bench.engine->OnTimer();
        ValueField(*dlg)->selectAll();
        QTest::keyClicks(ValueField(*dlg), QStringLiteral("77"));
        // OK while the read is unanswered.
        dlg->Ctl<QPushButton>(IDOK)->click();
    });
    actions.OnParamDblClk();
    QCOMPARE(driver.Pending(), 0);

    // Eight ticks give any late reply time to land.
    for (int i = 0; i < 8; ++i)
        bench.Tick();
    QCOMPARE(bench.defs->m_ParamValue[row], 77);
    QCOMPARE(int(bench.servo.m_Regs[bench.defs->m_ParamAddr[row]]), 77);
    // A read still queued at OK is not sent; one already sent is counted once.
    QCOMPARE(bench.servo.m_nReads, ticksBeforeOk);
    QVERIFY(boxes.m_Shown.isEmpty());
}
