/*
 * Exercises the Servo ID dialog, which edits an int that the caller passes by reference. Each edit
 * is checked as it lands. A value outside 1 to 255, an empty one, a negative one or one with
 * letters first is replaced by "1" and raises a warning box. Trailing letters pass until OK
 * refuses them with "Please enter an integer.". Only an accepted OK writes the number to the
 * caller's int and to m_nId; Escape and the close box leave it untouched. Boxes are counted
 * through a MessageRecorder.
 */
#include "MessageRecorder.h"
#include "gui/settings/CModbusIDSetting.h"
#include "core/base/ResourceIds.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class tst_CModbusIDSetting : public QObject
{
    Q_OBJECT
private slots:
    void opensWithCurrentId()
    {
        int id = 37;
        CModbusIDSetting dlg(id);
        QCOMPARE(dlg.CtlText(IDC_EDIT_SERVOID), QStringLiteral("37"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Servo ID Setting"));
    }

    void typingCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        // Rows with true are rejected while typing. The pairs 0 and 256 (refused) and 1 and 255
        // (accepted) bound the allowed range.
        QTest::newRow("0") << "0" << true;
        QTest::newRow("256") << "256" << true;
        QTest::newRow("-3") << "-3" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("letters first") << "a5" << true;
        // Too large for an int, so it is refused like any out-of-range number.
        QTest::newRow("beyond 32 bits") << "99999999999" << true;
        QTest::newRow("255") << "255" << false;
        QTest::newRow("1") << "1" << false;
        QTest::newRow("leading blank 7") << " 7" << false;
        QTest::newRow("12a, refused only by OK") << "12a" << false;
    }
    void typingCheck()
    {
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        // id is the caller's value. It must stay 5, because nothing in this test presses OK.
        int id = 5;
        MessageRecorder boxes;
        CModbusIDSetting dlg(id);
        auto *edit = dlg.Ctl<QLineEdit>(IDC_EDIT_SERVOID);
        // Replaces the selection in one edit, as pasting does; typed key by key, a lone
        // "-" or blank would already be refused.
        edit->selectAll();
        edit->insert(typed);
        if (refused) {
            // A refused edit leaves "1" in the box, not the 5 the dialog opened with.
            QCOMPARE(edit->text(), QStringLiteral("1"));
            QCOMPARE(boxes.m_Shown.size(), 1);
            QCOMPARE(boxes.m_Shown[0].text, QStringLiteral("Data is invalid!"));
            QCOMPARE(boxes.m_Shown[0].caption, QStringLiteral("Warning"));
            QCOMPARE(boxes.m_Shown[0].icon, int(MB_ICONWARNING));
        } else {
            QCOMPARE(edit->text(), typed);
            QVERIFY(boxes.m_Shown.isEmpty());
        }
        QCOMPARE(id, 5);
    }

    void okSetsId_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("255") << "255" << 255;
        // OK trims blanks on both sides, so " 7 " stores 7.
        QTest::newRow("blanks around") << " 7 " << 7;
    }
    void okSetsId()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        int id = 1;
        MessageRecorder boxes;
        CModbusIDSetting dlg(id);
        dlg.show();
        auto *edit = dlg.Ctl<QLineEdit>(IDC_EDIT_SERVOID);
        edit->selectAll();
        edit->insert(text);
        dlg.Ctl<QPushButton>(IDOK)->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(id, expected);
        QCOMPARE(dlg.m_nId, expected);
        QVERIFY(boxes.m_Shown.isEmpty());
    }

    void enterKeyIsOk()
    {
        int id = 1;
        CModbusIDSetting dlg(id);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto *edit = dlg.Ctl<QLineEdit>(IDC_EDIT_SERVOID);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("42"));
        // Return activates OK as the default button, which stores 42.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(id, 42);
    }

    void trailingCharactersRefusedByOk()
    {
        int id = 9;
        MessageRecorder boxes;
        CModbusIDSetting dlg(id);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto *edit = dlg.Ctl<QLineEdit>(IDC_EDIT_SERVOID);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("12a"));
        dlg.Ctl<QPushButton>(IDOK)->click();
        QCOMPARE(boxes.m_Shown.size(), 1);
        QCOMPARE(boxes.m_Shown[0].text, QStringLiteral("Please enter an integer."));
        QCOMPARE(boxes.m_Shown[0].caption, QStringLiteral("Warning"));
        QVERIFY(dlg.isVisible());
        // A refusal by OK neither closes nor rejects the dialog, so result() still holds its
        // initial 0.
        QCOMPARE(dlg.result(), 0);
        QCOMPARE(id, 9);
    }

    void escapeAndCloseBoxChangeNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("close box") << false;
    }
    void escapeAndCloseBoxChangeNothing()
    {
        QFETCH(bool, escape);
        int id = 9;
        CModbusIDSetting dlg(id);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto *edit = dlg.Ctl<QLineEdit>(IDC_EDIT_SERVOID);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("200"));
        if (escape)
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            dlg.close();
        // Both ways reject, so the typed 200 is discarded and id keeps 9.
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(id, 9);
    }
};

QTEST_MAIN(tst_CModbusIDSetting)
#include "tst_CModbusIDSetting.moc"
