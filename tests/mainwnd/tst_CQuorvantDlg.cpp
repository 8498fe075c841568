/*
 * Drives the main window's dialog through a fake serial link and a recorder of message boxes, so
 * that no real port or box is involved. Each test builds a fresh window over series tables and a
 * temporary folder, stops its tick timer and calls the communication engine's OnTimer itself
 * through Tick. It then checks widget texts, the frames the link received and the boxes recorded.
 * The fixture's members are made in init, used by Make and OpenPort, and torn down in cleanup with
 * the dialog first. Menus and dialogs that block in their own event loop are answered through
 * OnNextModal, registered before the action that opens them.
 */
#include "FakeSerialLink.h"
#include "MainWndRig.h"
#include "MessageRecorder.h"
#include "core/line/CCommEngine.h"
#include "core/line/CModbusCodec.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CMonitor.h"
#include "core/series/COperationCommands.h"
#include "gui/compare/CCompareDlg.h"
#include "gui/look/CVqSettings.h"
#include "gui/mainwnd/CMonitorPanel.h"
#include "gui/mainwnd/CQuorvantDlg.h"
#include "gui/mainwnd/CWindowEnd.h"
#include "core/base/ResourceIds.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

std::unique_ptr<CDefinitionTables> MakeDefs()
{
    // The tables from MakeMainWndSeries hold the groups "P0 Basic", "P1 Gains", "P2 Empty" and a
    // second "P0 Basic", as groupSelection shows; tests may change fields of the result before
    // Make reads them.
    return MakeMainWndSeries();
}

QByteArray Write16(int slave, int reg, int value)
{
    // The buffer has the codec's transmit size and n is the frame length the codec reports, so the
    // expected bytes are built exactly as the engine builds them and tests compare whole frames.
    quint8 f[TX_FRAME_SIZE];
    const int n = CModbusCodec::BuildWrite16Frame(f, slave, reg, value);
    return QByteArray(reinterpret_cast<const char *>(f), n);
}

QStringList Column(QTreeWidget *list, int col)
{
    // Gives one entry per top-level row in list order, and an empty list for an empty group.
    QStringList out;
    for (int k = 0; k < list->topLevelItemCount(); ++k)
        out.append(list->topLevelItem(k)->text(col));
    return out;
}

// Runs handler on the next window that opens modally (a menu or dialog), from inside it.
// The watch ends with the context object.
void OnNextModal(QObject *context, std::function<void(QWidget *)> handler)
{
    // The timer is a child of context, so if no modal window ever opens the watch ends when
    // context is destroyed. It polls every 5 ms because the modal window's exec blocks the test's
    // own code; only a timer firing inside that nested loop can reach the window.
    auto *poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, handler] {
        // A context menu is a popup, not a modal widget, so popups are checked first and dialogs
        // or boxes second.
        QWidget *w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        if (!w)
            return;
        // The timer stops before the handler runs, so a handler that opens another nested loop
        // cannot fire it again. A handler may also register a further watch, as aboutEntry does.
        // deleteLater is used because the timer is still inside its own slot.
        poll->stop();
        poll->deleteLater();
        handler(w);
    });
    poll->start(5);
}

}  // namespace

// Each slot runs between init and cleanup on fresh members; only the helpers below create the
// window or advance its engine.
class tst_CQuorvantDlg : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowAndControls();
    void initialTexts();
    void groupSelection_data();
    void groupSelection();
    void selectedRowIsTheRowUnderThePointer();
    void refreshValues();
    void doubleClickEditsTheRowUnderThePointer();
    void enterKey();
    void closeRefusedDuringBatch();
    void operationButtons_data();
    void operationButtons();
    void operationsNeedCommandRegister();
    void speedSet_data();
    void speedSet();
    void speedSetNeedsOpenPort();
    void aboutEntry();
    void compareEntry();
    void keysPressTheButtons();
    void placeRememberedAfterARestart();
    void stationCheckEndsWindow();
    void ticksGoOnUnderABoxFromATick();

private:
    CQuorvantDlg &Make();
    // One call is one poll step of the engine, given by hand; this is only meaningful after Make
    // has stopped the window's own timer.
    void Tick(int n = 1) { for (int i = 0; i < n; ++i) m_pDlg->Engine().OnTimer(); }
    void OpenPort();

    // Declaration order makes the implicit destruction order end with the folder, but cleanup
    // resets each member explicitly anyway.
    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<FakeSerialLink> m_pLink;
    std::unique_ptr<MessageRecorder> m_pBoxes;
    std::unique_ptr<CQuorvantDlg> m_pDlg;
};

void tst_CQuorvantDlg::init()
{
    // A fresh temporary folder per test keeps files that one window writes from being seen by the
    // next test.
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    m_pDefs = MakeDefs();
    m_pLink = std::make_unique<FakeSerialLink>();
    m_pBoxes = std::make_unique<MessageRecorder>();
}

void tst_CQuorvantDlg::cleanup()
{
    // The dialog goes first because it holds the series tables by reference and the link by
    // pointer.
    m_pDlg.reset();
    m_pBoxes.reset();
    m_pLink.reset();
    m_pDefs.reset();
    m_pDir.reset();
}

CQuorvantDlg &tst_CQuorvantDlg::Make()
{
    // A second call replaces the first window. The new one is constructed before the old one is
    // destroyed, and a reference returned by the earlier call no longer refers to a live window.
    m_pDlg = std::make_unique<CQuorvantDlg>(*m_pDefs, m_pDir->path(), nullptr, m_pLink.get());
    // The test gives the ticks itself.
    m_pDlg->TickTimer().Stop();
    return *m_pDlg;
}

void tst_CQuorvantDlg::OpenPort()
{
    // Five ticks give the engine time to act on the request. Port 3 comes from the series tables,
    // and the written frames are cleared so later comparisons see only the test's own commands.
    m_pDlg->Ctl<QPushButton>(IDC_BTN_OPENPORT)->click();
    Tick(5);
    QVERIFY(m_pDlg->Engine().m_bPortOpen);
    QCOMPARE(m_pLink->m_nOpenedPort, 3);
    m_pLink->m_Written.clear();
}

void tst_CQuorvantDlg::windowAndControls()
{
    // Every direct child must fit inside the window's rectangle. The readouts use red text on a
    // white, filled background, and the run state is drawn larger than the readouts, which are
    // larger than their labels.
    CQuorvantDlg &dlg = Make();
    QVERIFY(dlg.IsInitialised());
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Velquist  version:0.0.3.4"));
    const QRect area = dlg.rect();
    for (QWidget *w : dlg.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY2(area.contains(w->geometry()), qPrintable(w->objectName()));
    QVERIFY(dlg.Ctl(IDC_COMM)->isHidden());

    const QColor red(224, 0, 0);
    QCOMPARE(dlg.Ctl(IDC_RUN_STATE)->palette().color(QPalette::WindowText), red);
    for (int id : {IDC_MON_SPEED, IDC_MON_VOLTAGE, IDC_MON_CURRENT, IDC_MON_GIVEN, IDC_MON_FEEDBACK}) {
        QWidget *w = dlg.Ctl(id);
        QCOMPARE(w->palette().color(QPalette::WindowText), red);
        QCOMPARE(w->palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(w->autoFillBackground());
    }
    QVERIFY(dlg.Ctl(IDC_RUN_STATE)->font().pixelSize() > dlg.Ctl(IDC_MON_SPEED)->font().pixelSize());
    QVERIFY(dlg.Ctl(IDC_MON_SPEED)->font().pixelSize() > dlg.Ctl(IDC_LBL_SPEED)->font().pixelSize());

    for (int id : {IDC_BTN_SAVE, IDC_BTN_LOAD, IDC_BTN_ID, IDC_BTN_READALL, IDC_BTN_DOWNLOAD})
        QVERIFY(!dlg.Ctl(id)->toolTip().isEmpty());
    QCOMPARE(dlg.Ctl(IDC_BTN_READALL)->toolTip(), QStringLiteral("Read the all parameter form the current inverter. (Ctrl+R)"));

    bool notice = false;
    for (QLabel *l : dlg.findChildren<QLabel *>())
        notice |= l->text().endsWith(QStringLiteral("please send mail to: support@velquist.example"));
    QVERIFY(notice);
}

void tst_CQuorvantDlg::initialTexts()
{
    CQuorvantDlg &dlg = Make();
    QCOMPARE(dlg.CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM3 port is close!"));
    QCOMPARE(dlg.CtlText(IDC_STATIC_PORTINFO), QStringLiteral("Serial Port information:\nCOM3 115200,N,8,1"));
    QCOMPARE(dlg.CtlText(IDC_STATIC_SERIES), QStringLiteral("Servo series: TEST"));
    QCOMPARE(dlg.CtlText(IDC_BTN_OPENPORT), QStringLiteral("Open Port"));
    // The monitor's start-up texts are no values of a drive: with the port closed the
    // panels show nothing, and say why.
    QCOMPARE(dlg.Panel().LiveText(IDC_RUN_STATE), QStringLiteral("Stop"));
    // The port starts closed, so every panel field is empty even though the panel keeps "Stop" as
    // its live text for the run state.
    for (int id : {IDC_RUN_STATE, IDC_RUN_INFO, IDC_MON_SPEED, IDC_MON_VOLTAGE, IDC_MON_CURRENT, IDC_MON_GIVEN,
                   IDC_MON_FEEDBACK}) {
        QCOMPARE(dlg.CtlText(id), QString());
        QCOMPARE(dlg.Ctl(id)->toolTip(), QStringLiteral("The port is closed."));
    }
    QCOMPARE(dlg.CtlText(IDC_EDIT_SPEED), QStringLiteral("0"));
    QVERIFY(dlg.Ctl<QRadioButton>(IDC_RADIO_ACTIVE)->isChecked());
    QCOMPARE(dlg.CtlText(IDC_STATIC_TARGET), QStringLiteral("The servo of device ID\"1\" will respond to these commands."));
    QCOMPARE(m_pLink->m_strSettings, QStringLiteral("115200,N,8,1"));
    QVERIFY(m_pBoxes->m_Shown.isEmpty());

    // All servos sets the engine's target flag to 0, the broadcast case, and the target text
    // changes with it.
    dlg.Ctl<QRadioButton>(IDC_RADIO_ALL)->click();
    QCOMPARE(dlg.Engine().m_bActiveServo, 0);
    QCOMPARE(dlg.CtlText(IDC_STATIC_TARGET), QStringLiteral("All servos will respond to these commands."));

    // Without a port number the state says so.
    m_pDefs->m_nComPort = 0;
    // The port number is read when the window is built, so the change to the tables needs a new
    // window.
    CQuorvantDlg &other = Make();
    QCOMPARE(other.CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM port is invalid!"));
}

void tst_CQuorvantDlg::groupSelection_data()
{
    // Each row picks a child of the tree's root, or the root itself, and gives the group the
    // selection must reach and the codes and values the list must then show.
    QTest::addColumn<int>("treeChild");  // -1 = the root
    QTest::addColumn<int>("group");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("root shows the first group") << -1 << 0 << QStringList{"P0.00", "P0.01"} << QStringList{"1", "3000rpm"};
    QTest::newRow("second group with signed values and units") << 1 << 1 << QStringList{"P1.00", "P1.01"}
                                                               << QStringList{"-10.0Hz", "-12.34pulse"};
    QTest::newRow("empty group") << 2 << 2 << QStringList{} << QStringList{};
    // The fourth child has the same name as the first and leads to group 0, not to a group of its
    // own.
    QTest::newRow("duplicate name shows the first") << 3 << 0 << QStringList{"P0.00", "P0.01"} << QStringList{"1", "3000rpm"};
}

void tst_CQuorvantDlg::groupSelection()
{
    QFETCH(int, treeChild);
    QFETCH(int, group);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, values);

    CQuorvantDlg &dlg = Make();
    QTreeWidget *tree = dlg.m_treeGroup;
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("Default Servo@1"));
    QStringList names;
    for (int i = 0; i < root->childCount(); ++i)
        names.append(root->child(i)->text(0));
    QCOMPARE(names, (QStringList{"P0 Basic", "P1 Gains", "P2 Empty", "P0 Basic"}));
    QCOMPARE(tree->currentItem(), root);

    // Start on another group so that every row shows a change.
    tree->setCurrentItem(root->child(treeChild == 1 ? 2 : 1));
    // Only the group chosen here decides what the list shows; the selection just before it only
    // makes sure this one is a change.
    tree->setCurrentItem(treeChild < 0 ? root : root->child(treeChild));
    QCOMPARE(m_pDefs->m_nSelGroup, group);
    QTreeWidget *list = dlg.m_listParam;
    QCOMPARE(Column(list, 1), codes);
    QCOMPARE(Column(list, 4), values);
    // The mark column: the mark itself, nothing for a row without one.
    for (int k = 0; k < list->topLevelItemCount(); ++k) {
        // The mark column shows the attribute text of the parameter at the group's first index
        // plus the row, except that "NULL" stands for no mark and shows as an empty cell.
        const QString &attr = m_pDefs->m_ParamText[m_pDefs->m_Group[group].nFirst + k][PT_ATTR];
        QCOMPARE(list->topLevelItem(k)->text(0), attr == QLatin1String("NULL") ? QString() : attr);
    }
    if (!codes.isEmpty()) {
        QCOMPARE(list->topLevelItem(0)->text(2), m_pDefs->m_ParamText[m_pDefs->m_Group[group].nFirst][PT_NAME]);
        // A multi-line setting range stands on one line in the list, whole in its tooltip.
        const QString range = m_pDefs->m_ParamText[m_pDefs->m_Group[group].nFirst][PT_RANGE];
        // For example, a range "a\nb" stands as "a; b" in column 5, while its tooltip keeps the
        // line break.
        QCOMPARE(list->topLevelItem(0)->text(5), QString(range).replace(u'\n', QStringLiteral("; ")));
        QCOMPARE(list->topLevelItem(0)->toolTip(5), range);
    }
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("Code"));
    QCOMPARE(list->headerItem()->text(4), QStringLiteral("Value"));
}

void tst_CQuorvantDlg::selectedRowIsTheRowUnderThePointer()
{
    CQuorvantDlg &dlg = Make();
    dlg.show();
    QTreeWidget *list = dlg.m_listParam;
    QWidget *viewport = list->viewport();
    const QPoint overRow1 = list->visualItemRect(list->topLevelItem(1)).center();
    QTest::mouseMove(viewport, overRow1);

    // A row chosen by keyboard: the row under the pointer counts.
    list->setCurrentItem(list->topLevelItem(0));
    // The current item is row 0, yet the selected row is 1, the row under the pointer after the
    // mouse move.
    QCOMPARE(m_pDefs->m_nSelRow, 1);

    // Another group leaves it as it was.
    dlg.m_treeGroup->setCurrentItem(dlg.m_treeGroup->topLevelItem(0)->child(1));
    QCOMPARE(m_pDefs->m_nSelRow, 1);

    // The pointer away from the rows: no row.
    QEvent leave(QEvent::Leave);
    // After a Leave event on the viewport no row is under the pointer, so even choosing row 1
    // gives -1.
    QApplication::sendEvent(viewport, &leave);
    list->setCurrentItem(list->topLevelItem(1));
    QCOMPARE(m_pDefs->m_nSelRow, -1);
}

void tst_CQuorvantDlg::refreshValues()
{
    CQuorvantDlg &dlg = Make();
    dlg.m_treeGroup->setCurrentItem(dlg.m_treeGroup->topLevelItem(0)->child(1));
    QTreeWidget *list = dlg.m_listParam;
    m_pDefs->m_ParamValue[5] = 55;
    m_pDefs->m_ParamValue[6] = 700;

    // Group 1's two rows read table values 5 and 6. With -1 as the second argument nothing is
    // redrawn, so the old texts stay although the values changed.
    dlg.RefreshValues(1, -1);
    QCOMPARE(Column(list, 4), (QStringList{"-10.0Hz", "-12.34pulse"}));
    // (1, 1) redraws only row 1: 700 shows as "7.00pulse". (0, 0) then redraws only row 0: 55
    // shows as "5.5Hz".
    dlg.RefreshValues(1, 1);
    QCOMPARE(Column(list, 4), (QStringList{"-10.0Hz", "7.00pulse"}));
    dlg.RefreshValues(0, 0);
    QCOMPARE(Column(list, 4), (QStringList{"5.5Hz", "7.00pulse"}));
    // A count beyond the group stops at its last row.
    m_pDefs->m_ParamValue[6] = 1;
    // A second argument of 5 runs past the group's two rows and stops at row 1: 1 shows as
    // "0.01pulse".
    dlg.RefreshValues(1, 5);
    QCOMPARE(Column(list, 4), (QStringList{"5.5Hz", "0.01pulse"}));
    // Through the engine's view, as the end of a read-all does.
    m_pDefs->m_ParamValue[5] = 1;
    dlg.Engine().View().RefreshValues(0, 0);
    QCOMPARE(Column(list, 4), (QStringList{"0.1Hz", "0.01pulse"}));
}

void tst_CQuorvantDlg::doubleClickEditsTheRowUnderThePointer()
{
    CQuorvantDlg &dlg = Make();
    dlg.show();
    OpenPort();
    QTreeWidget *list = dlg.m_listParam;
    const QPoint overRow1 = list->visualItemRect(list->topLevelItem(1)).center();
    QString opened;
    // The watch is set before the clicks because the edit dialog's exec blocks the double click
    // until the handler closes it.
    OnNextModal(&dlg, [&](QWidget *w) {
        opened = w->windowTitle();
        w->close();
    });
    QTest::mouseMove(list->viewport(), overRow1);
    // Qt Test's double click alone leaves out the first click of the pair.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, overRow1);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, overRow1);
    QCOMPARE(m_pDefs->m_nSelRow, 1);
    // The engine's current parameter is 3 for list row 1, an index into the whole table rather
    // than the row's place in the list.
    QCOMPARE(dlg.Engine().m_nCurParam, 3);
    QCOMPARE(opened, QStringLiteral("Parameter Modify"));
}

void tst_CQuorvantDlg::enterKey()
{
    CQuorvantDlg &dlg = Make();
    dlg.show();
    OpenPort();
    auto *edit = dlg.Ctl<QLineEdit>(IDC_EDIT_SPEED);
    edit->setText(QStringLiteral("250"));
    // Return in the speed edit queues one write of 250 to the second set register for servo 1, and
    // a single tick sends it.
    QTest::keyClick(edit, Qt::Key_Return);
    Tick();
    QCOMPARE(m_pLink->m_Written, (QByteArrayList{Write16(1, REG_SET_B, 250)}));

    // Enter elsewhere sends nothing and keeps the window open.
    const int queued = dlg.Engine().m_nCmdRingIn;
    for (QWidget *w : {static_cast<QWidget *>(dlg.m_treeGroup), static_cast<QWidget *>(dlg.m_listParam),
                       dlg.Ctl(IDC_BTN_SET), dlg.Ctl(IDC_RADIO_ALL), static_cast<QWidget *>(&dlg)}) {
        QTest::keyClick(w, Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_Enter);
    }
    QCOMPARE(dlg.Engine().m_nCmdRingIn, queued);
    QVERIFY(dlg.isVisible());
    QVERIFY(m_pBoxes->m_Shown.isEmpty());

    // Escape closes the window, once the user confirms with the port open.
    m_pBoxes->Answer(IDYES);
    // The box's answer is set before the key, since the question is asked while the port is open;
    // a yes hides the window with the Rejected result.
    QTest::keyClick(dlg.m_treeGroup, Qt::Key_Escape);
    QCOMPARE(m_pBoxes->Texts(), QStringList{QString::fromUtf8(CWindowEnd::QUESTION)});
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

void tst_CQuorvantDlg::closeRefusedDuringBatch()
{
    CQuorvantDlg &dlg = Make();
    dlg.show();
    // While a batch is busy both close() and Escape are refused, each with its own warning box,
    // hence two boxes.
    dlg.Engine().m_bBulkBusy = 1;
    QVERIFY(!dlg.close());
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(dlg.isVisible());
    QCOMPARE(m_pBoxes->m_Shown.size(), 2);
    const VqMessage &box = m_pBoxes->m_Shown.first();
    QCOMPARE(box.text, QString::fromUtf8("测试过程中，请耐心等待或选择结束测试！"));
    QCOMPARE(box.caption, QString::fromUtf8("提示"));
    QCOMPARE(box.icon, int(MB_ICONWARNING));

    dlg.Engine().m_bBulkBusy = 0;
    // Once the flag is cleared the window closes without another box; the port was never opened,
    // so no question is asked.
    QVERIFY(dlg.close());
    QVERIFY(!dlg.isVisible());
    QCOMPARE(m_pBoxes->m_Shown.size(), 2);
}

void tst_CQuorvantDlg::operationButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("allServo");
    QTest::addColumn<QByteArray>("frame");

    // Commands 11 to 14 go to the command register of servo 1. Stop with All servos is sent to
    // address 0, the broadcast.
    QTest::newRow("Servo Enable") << int(IDC_BTN_ENABLE) << false << Write16(1, REG_COMMAND, 11);
    QTest::newRow("Forward Run") << int(IDC_BTN_FORWARD) << false << Write16(1, REG_COMMAND, 12);
    QTest::newRow("Reverse Run") << int(IDC_BTN_REVERSE) << false << Write16(1, REG_COMMAND, 13);
    QTest::newRow("Servo Stop to all servos") << int(IDC_BTN_STOP) << true << Write16(0, REG_COMMAND, 14);
}

void tst_CQuorvantDlg::operationButtons()
{
    QFETCH(int, button);
    QFETCH(bool, allServo);
    QFETCH(QByteArray, frame);

    CQuorvantDlg &dlg = Make();
    auto *btn = dlg.Ctl<QPushButton>(button);
    QVERIFY(btn->isEnabled());
    // Port closed: refused, nothing queued.
    btn->click();
    // With the port closed the click is refused with an error box and the ring's input index stays
    // 0.
    QCOMPARE(m_pBoxes->Texts(), QStringList{QStringLiteral("Please open COM port!")});
    QCOMPARE(m_pBoxes->m_Shown.first().icon, int(MB_ICONERROR));
    QCOMPARE(dlg.Engine().m_nCmdRingIn, 0);

    OpenPort();
    if (allServo)
        dlg.Ctl<QRadioButton>(IDC_RADIO_ALL)->click();
    btn->click();
    Tick();
    QCOMPARE(m_pLink->m_Written, QByteArrayList{frame});
    // After the port opens, one tick sends exactly the expected frame and no further box joins the
    // first.
    QCOMPARE(m_pBoxes->m_Shown.size(), 1);
}

void tst_CQuorvantDlg::operationsNeedCommandRegister()
{
    // Without a command register all four operation buttons are disabled, while Set stays enabled
    // because it writes elsewhere.
    m_pDefs->m_OperationText[OP_COMMAND][1] = TextNull();
    CQuorvantDlg &dlg = Make();
    for (int id : {IDC_BTN_ENABLE, IDC_BTN_FORWARD, IDC_BTN_REVERSE, IDC_BTN_STOP})
        QVERIFY(!dlg.Ctl(id)->isEnabled());
    QVERIFY(dlg.Ctl(IDC_BTN_SET)->isEnabled());
}

void tst_CQuorvantDlg::speedSet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allServo");
    QTest::addColumn<bool>("rowA");      // parameter row 2 defaults to "5"
    QTest::addColumn<int>("boxes");      // "Data is invalid!" boxes: typing, then Set
    QTest::addColumn<QByteArray>("frame");

    // Text is cut toward zero, not rounded: "100.7" gives 100 and "-12.9" gives -12, so "-" alone
    // gives 0.
    QTest::newRow("fraction cut off") << "100.7" << false << false << 0 << Write16(1, REG_SET_B, 100);
    QTest::newRow("negative fraction") << "-12.9" << false << false << 0 << Write16(1, REG_SET_B, -12);
    // A negative value goes out as its 16-bit two's complement, for example -100 as 65536 - 100 =
    // 65436 = 0xFF9C, and -32768 as 0x8000.
    QTest::newRow("negative as two's complement") << "-100" << false << false << 0 << Write16(1, REG_SET_B, 0xFF9C);
    QTest::newRow("lone minus") << "-" << false << false << 0 << Write16(1, REG_SET_B, 0);
    QTest::newRow("largest 16-bit") << "32767" << false << false << 0 << Write16(1, REG_SET_B, 32767);
    QTest::newRow("smallest 16-bit") << "-32768" << false << false << 0 << Write16(1, REG_SET_B, 0x8000);
    // With row 2's default set to "5" the value is written to the first set register instead of
    // the second.
    QTest::newRow("series keeping it in row 11") << "7" << false << true << 0 << Write16(1, REG_SET_A, 7);
    QTest::newRow("all servos by broadcast") << "300" << true << false << 0 << Write16(0, REG_SET_B, 300);
    // Any text outside -32768..32767 or not a number gives two "Data is invalid!" boxes, one while
    // typing and one on Set, and no frame.
    QTest::newRow("above 16 bits") << "32768" << false << false << 2 << QByteArray();
    QTest::newRow("below 16 bits") << "-32769" << false << false << 2 << QByteArray();
    QTest::newRow("1000000000") << "1000000000" << false << false << 2 << QByteArray();
    QTest::newRow("letter") << "12a" << false << false << 2 << QByteArray();
    QTest::newRow("two points") << "1.2.3" << false << false << 2 << QByteArray();
}

void tst_CQuorvantDlg::speedSet()
{
    QFETCH(QString, text);
    QFETCH(bool, allServo);
    QFETCH(bool, rowA);
    QFETCH(int, boxes);
    QFETCH(QByteArray, frame);

    if (rowA)
        m_pDefs->m_ParamText[2][PT_DEFAULT] = QStringLiteral("5");
    CQuorvantDlg &dlg = Make();
    OpenPort();
    if (allServo)
        dlg.Ctl<QRadioButton>(IDC_RADIO_ALL)->click();
    // A value accepted earlier is planted, so a refused text can be shown to leave it unchanged.
    dlg.Commands().m_nSpeedSet = 4321;  // an older accepted value
    dlg.Ctl<QLineEdit>(IDC_EDIT_SPEED)->setText(text);
    dlg.Ctl<QPushButton>(IDC_BTN_SET)->click();
    Tick();

    // The count of "Data is invalid!" boxes must equal the count of all boxes, so no other box
    // appears.
    QCOMPARE(m_pBoxes->Count(QStringLiteral("Data is invalid!")), boxes);
    QCOMPARE(m_pBoxes->m_Shown.size(), boxes);
    if (boxes) {
        QCOMPARE(m_pBoxes->m_Shown.first().caption, QStringLiteral("Warning"));
        QCOMPARE(m_pBoxes->m_Shown.first().icon, int(MB_ICONEXCLAMATION));
        QCOMPARE(dlg.CtlText(IDC_EDIT_SPEED), text);
        QCOMPARE(dlg.Commands().m_nSpeedSet, 4321);
        QVERIFY(m_pLink->m_Written.isEmpty());
        return;
    }
    QCOMPARE(m_pLink->m_Written, QByteArrayList{frame});
    if (allServo) {
        // No reply to a broadcast: the line is free at the end of the next tick.
        QVERIFY(dlg.Engine().m_bLineBusy);
        // The next tick frees the line because a broadcast gets no reply.
        Tick();
        QVERIFY(!dlg.Engine().m_bLineBusy);
    }
}

void tst_CQuorvantDlg::speedSetNeedsOpenPort()
{
    CQuorvantDlg &dlg = Make();
    // Enter with the port closed is refused the same way as the Set button, with an error box
    // captioned "Warning" and nothing queued.
    QTest::keyClick(dlg.Ctl(IDC_EDIT_SPEED), Qt::Key_Enter);
    QCOMPARE(m_pBoxes->Texts(), QStringList{QStringLiteral("Please open COM port!")});
    QCOMPARE(m_pBoxes->m_Shown.first().caption, QStringLiteral("Warning"));
    QCOMPARE(m_pBoxes->m_Shown.first().icon, int(MB_ICONERROR));
    QCOMPARE(dlg.Engine().m_nCmdRingIn, 0);
}

void tst_CQuorvantDlg::aboutEntry()
{
    CQuorvantDlg &dlg = Make();
    dlg.show();
    QStringList entries;
    QString aboutTitle;
    // The menu handler registers the second watch for the about box before choosing the last
    // entry, because choosing it opens the box inside the menu's loop.
    OnNextModal(&dlg, [&](QWidget *w) {
        auto *menu = qobject_cast<QMenu *>(w);
        QVERIFY(menu);
        for (QAction *a : menu->actions())
            entries.append(a->text());
        OnNextModal(&dlg, [&](QWidget *box) {
            aboutTitle = box->windowTitle();
            box->close();
        });
        menu->setActiveAction(menu->actions().last());
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint at(dlg.width() / 2, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, dlg.mapToGlobal(at));
    // sendEvent returns only after the menu and the box have closed, so their texts are already
    // captured when the checks run.
    QApplication::sendEvent(&dlg, &event);
    QVERIFY(!entries.isEmpty());
    QCOMPARE(entries.last(), QStringLiteral("About Velquist"));
    QCOMPARE(aboutTitle, QStringLiteral("About Velquist"));
    QCOMPARE(m_pDefs->m_strAboutTitle, QStringLiteral("About Velquist"));
}

// C, after D in the top row, and the same entry in the right-click menu open the Compare
// window.
void tst_CQuorvantDlg::compareEntry()
{
    CQuorvantDlg &dlg = Make();
    dlg.show();
    auto *button = dlg.Ctl<QPushButton>(IDC_BTN_COMPARE);
    QVERIFY(button);
    QWidget *download = dlg.Ctl(IDC_BTN_DOWNLOAD);
    QCOMPARE(button->text(), QStringLiteral("C"));
    QCOMPARE(button->toolTip(), QStringLiteral("Compare (Ctrl+Shift+C)"));
    QCOMPARE(button->size(), download->size());
    QCOMPARE(button->y(), download->y());
    // The button has Download's size and row and starts where Download ends, so it sits directly
    // to Download's right.
    QCOMPARE(button->x(), download->x() + download->width());

    // Compare opens beside the window, not modally: the window's buttons go on working.
    QVERIFY(!dlg.CompareWindow());
    QTest::mouseClick(button, Qt::LeftButton);
    CCompareDlg *compare = dlg.CompareWindow();
    QVERIFY(compare);
    QVERIFY(compare->isVisible());
    QVERIFY(!compare->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(compare->windowTitle(), QStringLiteral("Compare"));
    // Closing hides the Compare window; it is not destroyed, because the menu entry later brings
    // back the same object.
    compare->m_btnClose->click();
    QVERIFY(!compare->isVisible());

    QStringList entries;
    // The menu's first entry is Compare, chosen with Return.
    OnNextModal(&dlg, [&](QWidget *w) {
        auto *menu = qobject_cast<QMenu *>(w);
        QVERIFY(menu);
        for (QAction *a : menu->actions())
            entries.append(a->text());
        menu->setActiveAction(menu->actions().first());
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint at(dlg.width() / 2, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, dlg.mapToGlobal(at));
    QApplication::sendEvent(&dlg, &event);
    QCOMPARE(entries.value(0), QStringLiteral("Compare"));
    // The same window again, with what it showed.
    QCOMPARE(dlg.CompareWindow(), compare);
    QVERIFY(compare->isVisible());
    QVERIFY(m_pBoxes->m_Shown.isEmpty());
}

// Every button of the top row, the speed and operation commands, Open port and Config
// have a key of their own, named in their tool tips; a key presses its button.
void tst_CQuorvantDlg::keysPressTheButtons()
{
    CQuorvantDlg &dlg = Make();
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QSet<QString> keys;
    for (int id : {IDC_BTN_SAVE, IDC_BTN_LOAD, IDC_BTN_ID, IDC_BTN_READALL, IDC_BTN_DOWNLOAD, IDC_BTN_COMPARE, IDC_BTN_TREND,
                   IDC_BTN_TRAFFIC, IDC_BTN_SCAN, IDC_BTN_SET, IDC_BTN_ENABLE, IDC_BTN_FORWARD, IDC_BTN_REVERSE, IDC_BTN_STOP,
                   IDC_BTN_OPENPORT, IDC_BTN_CONFIG}) {
        auto *button = dlg.Ctl<QPushButton>(id);
        // Each of the 16 buttons must have a shortcut named at the end of its tooltip, and the set
        // of their texts has 16 members, so no two buttons share a key.
        const QString key = button->shortcut().toString(QKeySequence::NativeText);
        QVERIFY2(!key.isEmpty(), qPrintable(button->text()));
        QVERIFY2(button->toolTip().endsWith(QStringLiteral(" (%1)").arg(key)), qPrintable(button->toolTip()));
        keys.insert(key);
    }
    QCOMPARE(keys.size(), 16);
    QCOMPARE(dlg.Ctl(IDC_BTN_TREND)->toolTip(), QStringLiteral("Trend (Ctrl+T)"));
    QCOMPARE(dlg.Ctl(IDC_BTN_STOP)->toolTip(), QStringLiteral("Servo Stop (F8)"));
    QCOMPARE(dlg.Ctl(IDC_BTN_OPENPORT)->toolTip(), QStringLiteral("Open or close the serial port (Ctrl+O)"));
    // Ctrl+O opens the port, F6 runs the motor forward, as their buttons do.
    QTest::keyClick(&dlg, Qt::Key_O, Qt::ControlModifier);
    // QTRY keeps processing events until the key's effect shows, or until it times out.
    QTRY_VERIFY(dlg.Engine().m_bPortWanted);
    Tick(5);
    QVERIFY(dlg.Engine().m_bPortOpen);
    m_pLink->m_Written.clear();
    QTest::keyClick(&dlg, Qt::Key_F6);
    QTRY_COMPARE(dlg.Engine().m_nCmdRingIn, 1);
    Tick();
    QCOMPARE(m_pLink->m_Written, QByteArrayList{Write16(1, REG_COMMAND, 12)});
    // A button that is off takes no key either.
    dlg.Ctl(IDC_BTN_ENABLE)->setEnabled(false);
    // F5 belongs to the now disabled button, and the short wait gives any click time to arrive
    // before checking that nothing was queued.
    QTest::keyClick(&dlg, Qt::Key_F5);
    QTest::qWait(150);
    QCOMPARE(dlg.Engine().m_nCmdRingIn, 1);
    // Open port's text is now "Close port"; its key stays and closes the port.
    QCOMPARE(dlg.CtlText(IDC_BTN_OPENPORT), QStringLiteral("Close port"));
    QTest::keyClick(&dlg, Qt::Key_O, Qt::ControlModifier);
    QTRY_VERIFY(!dlg.Engine().m_bPortWanted);
    // The button keeps Ctrl+O after its text changes, and closing the port asks no question here.
    QCOMPARE(dlg.Ctl<QPushButton>(IDC_BTN_OPENPORT)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(m_pBoxes->Texts(), QStringList());
}

// The window opens where it was left the last time the program ran.
void tst_CQuorvantDlg::placeRememberedAfterARestart()
{
    QTemporaryDir settings;
    QVERIFY(settings.isValid());
    // Settings go to a file in a temporary folder, and the guard restores the default file when
    // the test ends, even if a check fails.
    CVqSettings::UseFile(settings.filePath(QStringLiteral("velquist.ini")));
    const auto off = qScopeGuard([] { CVqSettings::UseFile(QString()); });
    QPoint left;
    {
        // The window itself is the modal widget during exec. The handler moves it to (70, 40) and
        // closes it, and the second window must open at that same place.
        CQuorvantDlg &dlg = Make();
        OnNextModal(&dlg, [&](QWidget *w) {
            w->move(70, 40);
            left = w->pos();
            w->close();
        });
        dlg.exec();
    }
    QCOMPARE(left, QPoint(70, 40));
    QPoint opened;
    CQuorvantDlg &again = Make();
    OnNextModal(&again, [&](QWidget *w) {
        opened = w->pos();
        w->close();
    });
    again.exec();
    QCOMPARE(opened, left);
}

void tst_CQuorvantDlg::stationCheckEndsWindow()
{
    // A file where the Init folder belongs: the folder cannot be made.
    QFile blocker(m_pDir->filePath(QStringLiteral("Init")));
    // A plain file named Init blocks the folder of that name from being made.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CQuorvantDlg &dlg = Make();
    QVERIFY(!dlg.IsInitialised());
    // The station check fails with exactly one box, and exec then returns Rejected at once without
    // showing the window.
    QCOMPARE(m_pBoxes->Texts(), QStringList{QString::fromUtf8("请以管理员模式运行！")});
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
    QVERIFY(!dlg.isVisible());
}

// QTEST_MAIN provides main, and the moc include is needed because the Q_OBJECT class is declared
// in this file.
QTEST_MAIN(tst_CQuorvantDlg)
#include "tst_CQuorvantDlg.moc"

// A box shown by a tick step (here the pending write with the port closed) runs its event
// loop inside the timer's handler; the window's own timer must keep ticking under it.
void tst_CQuorvantDlg::ticksGoOnUnderABoxFromATick()
{
    CQuorvantDlg &dlg = Make();
    CCommEngine &e = dlg.Engine();
    // -1 marks that the box has not been shown yet; QTRY waits until the recorder's callback has
    // run.
    int ticksUnderBox = -1;
    m_pBoxes->onShown = [&](const VqMessage &) {
        const int before = e.m_nTickCount;
        // The wait runs an event loop while the box is up, like a user reading it, so the window's
        // timer must go on firing inside it.
        QTest::qWait(300);  // as a user reads the box
        ticksUnderBox = e.m_nTickCount - before;
    };
    // A pending write with the port closed makes a tick show the error box from within the timer's
    // handler.
    e.m_bWritePending = 1;
    dlg.TickTimer().Start(ENGINE_TICK_MS);
    QTRY_VERIFY(ticksUnderBox >= 0);
    QCOMPARE(m_pBoxes->Texts(), QStringList{QStringLiteral("Please open COM port!")});
    // At least five ticks must pass during the 300 ms wait, or the timer stalled under the box.
    QVERIFY2(ticksUnderBox >= 5, qPrintable(QString::number(ticksUnderBox)));
}
