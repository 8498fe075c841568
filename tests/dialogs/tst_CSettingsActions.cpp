/*
 * Tests CSettingsActions against a fake serial link and a fake view. init gives each test
 * definition tables set to COM1 at 115200,N,8,1, an engine over them and the actions object. Each
 * test then scripts the modal dialog the action opens through WhenModal. It checks the message
 * boxes recorded, the view texts, the tables, the engine's servo ID and the Config.bin file under
 * the temporary folder's Init directory. The last test swaps the fakes for a real CSerialLink that
 * talks to a simulated drive on a pseudo-terminal.
 */
#include "DialogTestUtil.h"
#include "FakeSerialLink.h"
#include "MessageRecorder.h"
#include "ServoSimProcess.h"
#include "WorkbookBuilder.h"
#include "core/line/CCommEngine.h"
#include "core/line/CSerialLink.h"
#include "core/series/CConfigFile.h"
#include "core/series/CDefinitionTables.h"
#include "gui/settings/CAboutDlg.h"
#include "gui/settings/CModbusIDSetting.h"
#include "gui/settings/CSerialPortSet.h"
#include "gui/settings/CSettingsActions.h"
#include "core/base/ResourceIds.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <memory>

namespace {
// Prefix of the port info text the view shows: %1 takes the port number and the settings text
// follows directly after it, so port 12 with 19200,O,8,1 is compared as PORT_INFO.arg(12) +
// "19200,O,8,1".
const QString PORT_INFO = QString::fromUtf8("Serial Port information\xEF\xBC\x9A\r\nCOM%1 ");

// Selects a combo box entry of the dialog by its visible text. If the text is missing, QVERIFY2
// records the failure with that text and returns from this helper only.
void Choose(CSerialPortSet *dlg, int id, const QString &text)
{
    QComboBox *cb = dlg->Ctl<QComboBox>(id);
    const int i = cb->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    cb->setCurrentIndex(i);
}
}

class tst_CSettingsActions : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    // The engine is built over references to the tables, link and view. cleanup therefore drops
    // the actions and the engine first, so nothing built over one test's objects is left when the
    // next init replaces them.
    std::unique_ptr<CDefinitionTables> m_defs;
    std::unique_ptr<FakeSerialLink> m_link;
    std::unique_ptr<FakeCommView> m_view;
    std::unique_ptr<CCommEngine> m_engine;
    std::unique_ptr<QWidget> m_owner;
    std::unique_ptr<CSettingsActions> m_actions;
    QString Dir() const { return m_dir->path(); }

private slots:
    void init()
    {
        // Each test gets a fresh temporary folder. Init is created up front because the tests look
        // for Config.bin there.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(Dir() + QStringLiteral("/Init")));
        m_defs = std::make_unique<CDefinitionTables>();
        m_defs->m_nComPort = 1;
        m_defs->m_strCommSettings = QStringLiteral("115200,N,8,1");
        m_link = std::make_unique<FakeSerialLink>();
        m_view = std::make_unique<FakeCommView>();
        m_engine = std::make_unique<CCommEngine>(*m_defs, *m_link, *m_view);
        // The engine is initialised before the actions object is built over it.
        m_engine->InitComm();
        m_owner = std::make_unique<QWidget>();
        m_actions = std::make_unique<CSettingsActions>(*m_defs, *m_engine, m_owner.get(), Dir());
        // Drops whatever the set-up wrote to the view, so the tests' isEmpty checks only see texts
        // written by the action under test.
        m_view->m_Texts.clear();
    }
    void cleanup()
    {
        m_actions.reset();
        m_engine.reset();
    }

    void configRefusedWhilePortWanted()
    {
        // The port is already wanted, so OnCommConfig must refuse with a single warning box and
        // leave the tables, the view and the file untouched.
        QVERIFY(LinkComPort(Dir(), 12));
        m_engine->OnOpenPort();
        QVERIFY(m_engine->m_bPortWanted);
        m_view->m_Texts.clear();
        MessageRecorder boxes;
        m_actions->OnCommConfig();
        QCOMPARE(boxes.m_Shown.size(), 1);
        QCOMPARE(boxes.m_Shown[0].text, QStringLiteral("Please close port!"));
        QCOMPARE(boxes.m_Shown[0].caption, QStringLiteral("Warning"));
        QCOMPARE(boxes.m_Shown[0].icon, int(MB_ICONWARNING));
        // Opening the dialog would have taken the settings from the file.
        QCOMPARE(m_defs->m_nComPort, 1);
        QCOMPARE(m_defs->m_strCommSettings, QStringLiteral("115200,N,8,1"));
        QVERIFY(m_view->m_Texts.isEmpty());
        QVERIFY(!QFile::exists(Dir() + QStringLiteral("/Init/Config.bin")));
    }

    // OK path: the dialog's "ODD" choice becomes 'O' in the settings text. The port state still
    // reads closed, and Config.bin is written.
    void configOkShowsPortAndNextOpeningUsesIt()
    {
        QVERIFY(LinkComPort(Dir(), 12));
        MessageRecorder boxes;
        WhenModal<CSerialPortSet>([](CSerialPortSet *dlg) {
            Choose(dlg, IDC_CB_PORT, QStringLiteral("COM12"));
            Choose(dlg, IDC_CB_BAUD, QStringLiteral("19200"));
            Choose(dlg, IDC_CB_PARITY, QStringLiteral("ODD"));
            dlg->Ctl<QPushButton>(IDOK)->click();
        });
        m_actions->OnCommConfig();
        QVERIFY(boxes.m_Shown.isEmpty());
        QCOMPARE(m_view->m_Texts.value(IDC_STATIC_PORTINFO), PORT_INFO.arg(12) + QStringLiteral("19200,O,8,1"));
        QCOMPARE(m_view->m_Texts.value(IDC_STATIC_PORTSTATE), QStringLiteral("COM12 port is close!"));
        QVERIFY(QFile::exists(Dir() + QStringLiteral("/Init/Config.bin")));

        // Open port hands the new settings to the link and opens the chosen number.
        m_engine->OnOpenPort();
        QCOMPARE(m_link->m_strSettings, QStringLiteral("19200,O,8,1"));
        // Opening completes over engine timer ticks, not inside OnOpenPort; five ticks are enough
        // for the fake link here.
        for (int i = 0; i < 5; ++i)
            m_engine->OnTimer();
        QVERIFY(m_link->m_bOpen);
        QCOMPARE(m_link->m_nOpenedPort, 12);
    }

    // The dialog is closed instead of confirmed: nothing is shown or written, yet the baud choice
    // reaches the tables.
    void configClosedLeavesMainWindowTexts()
    {
        QVERIFY(LinkComPort(Dir(), 12));
        MessageRecorder boxes;
        WhenModal<CSerialPortSet>([](CSerialPortSet *dlg) {
            Choose(dlg, IDC_CB_BAUD, QStringLiteral("4800"));
            dlg->close();
        });
        m_actions->OnCommConfig();
        QVERIFY(boxes.m_Shown.isEmpty());
        QVERIFY(m_view->m_Texts.isEmpty());
        QVERIFY(!QFile::exists(Dir() + QStringLiteral("/Init/Config.bin")));
        // The choice is in force for the next opening of the port all the same.
        QCOMPARE(m_defs->m_strCommSettings, QStringLiteral("4800,N,8,1"));
    }

    void servoIdSentence_data()
    {
        // Rows: an active servo with OK gives ID 255 and the target sentence; all servos with OK
        // gives ID 255 and no sentence; Escape leaves ID 1 and no sentence.
        QTest::addColumn<int>("activeServo");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("Active Servo, OK") << 1 << true << 255
                                          << "The servo of device ID \"255\" will respond to these commands.";
        QTest::newRow("All Servo, OK") << 0 << true << 255 << QString();
        QTest::newRow("Active Servo, Escape") << 1 << false << 1 << QString();
    }
    void servoIdSentence()
    {
        QFETCH(int, activeServo);
        QFETCH(bool, confirm);
        QFETCH(int, id);
        QFETCH(QString, sentence);
        // The int column is stored into the engine's flag, so 1 selects the active servo and 0 all
        // servos.
        m_engine->m_bActiveServo = activeServo;
        MessageRecorder boxes;
        QString shown;
        // The edit opens with the engine's current ID "1". Selecting all before inserting replaces
        // it with 255 instead of appending.
        WhenModal<CModbusIDSetting>([confirm, &shown](CModbusIDSetting *dlg) {
            auto *edit = dlg->Ctl<QLineEdit>(IDC_EDIT_SERVOID);
            shown = edit->text();
            edit->selectAll();
            edit->insert(QStringLiteral("255"));
            if (confirm)
                dlg->Ctl<QPushButton>(IDOK)->click();
            else
                QTest::keyClick(edit, Qt::Key_Escape);
        });
        m_actions->OnServoId();
        QCOMPARE(shown, QStringLiteral("1"));
        QVERIFY(boxes.m_Shown.isEmpty());
        QCOMPARE(m_engine->m_nServoId, id);
        if (sentence.isEmpty())
            QVERIFY(!m_view->m_Texts.contains(IDC_STATIC_TARGET));
        else
            QCOMPARE(m_view->m_Texts.value(IDC_STATIC_TARGET), sentence);
    }

    // A drive the bus scan found, taken as Config and ID take their values.
    void useFoundDrive_data()
    {
        // box holds the start of the expected message text, or is empty when the drive should be
        // taken without any message.
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("portOpen");
        QTest::addColumn<bool>("fileFails");
        QTest::addColumn<QString>("box");
        QTest::newRow("taken") << "19200,E,8,1" << false << false << QString();
        QTest::newRow("port open") << "19200,E,8,1" << true << false << "Please close port!";
        QTest::newRow("a rate Config does not offer") << "250000,N,8,1" << false << false
                                                      << "The line settings 250000,N,8,1 cannot be saved in Config.";
        QTest::newRow("Config.bin cannot be written") << "19200,E,8,1" << false << true << "The file";
    }
    void useFoundDrive()
    {
        QFETCH(QString, settings);
        QFETCH(bool, portOpen);
        QFETCH(bool, fileFails);
        QFETCH(QString, box);
        const QString config = Dir() + QStringLiteral("/Init/Config.bin");
        if (fileFails)
            QVERIFY(QDir().mkpath(config));  // a folder where the file goes
        if (portOpen)
            m_engine->OnOpenPort();
        m_view->m_Texts.clear();
        MessageRecorder boxes;
        // Port 12, the scanned settings and servo ID 7; the call must return true exactly when no
        // box is expected.
        const bool taken = m_actions->UseFoundDrive(12, settings, 7);
        QCOMPARE(taken, box.isEmpty());
        if (box.isEmpty()) {
            QCOMPARE(boxes.Texts(), QStringList());
        } else {
            QCOMPARE(boxes.m_Shown.size(), 1);
            QVERIFY2(boxes.m_Shown[0].text.startsWith(box), qPrintable(boxes.m_Shown[0].text));
        }
        // The ID follows only the settings that were saved.
        QCOMPARE(m_engine->m_nServoId, taken ? 7 : 1);
        QCOMPARE(m_view->m_Texts.contains(IDC_STATIC_TARGET), taken);
        if (taken) {
            QCOMPARE(m_view->m_Texts.value(IDC_STATIC_TARGET),
                     QStringLiteral("The servo of device ID \"7\" will respond to these commands."));
            CConfigFile saved;
            QVERIFY(saved.Read(config));
            QCOMPARE(saved.SettingsText(), settings);
            QCOMPARE(saved.nPort, 12);
        }
        // As the Config dialog leaves them: in force once the file was tried, shown as well.
        const bool inForce = !portOpen && box != QLatin1String("The line settings 250000,N,8,1 cannot be saved in Config.");
        QCOMPARE(m_defs->m_strCommSettings, inForce ? settings : QStringLiteral("115200,N,8,1"));
        QCOMPARE(m_defs->m_nComPort, inForce ? 12 : 1);
        QCOMPARE(m_view->m_Texts.value(IDC_STATIC_PORTINFO), inForce ? PORT_INFO.arg(12) + settings : QString());
        // The file row's box starts with "The file" and is raised as an error, not a warning.
        if (fileFails)
            QCOMPARE(boxes.m_Shown[0].caption, QStringLiteral("Error"));
    }

    void aboutUsesItsTitle()
    {
        // OnAbout turns the stored title "About" into "About Velquist", and the dialog shows that
        // same text as its window title.
        m_defs->m_strAboutTitle = QStringLiteral("About");
        QString caption;
        WhenModal<CAboutDlg>([&caption](CAboutDlg *dlg) {
            caption = dlg->windowTitle();
            dlg->Ctl<QPushButton>(IDOK)->click();
        });
        m_actions->OnAbout();
        QCOMPARE(m_defs->m_strAboutTitle, QStringLiteral("About Velquist"));
        QCOMPARE(caption, QStringLiteral("About Velquist"));
    }

    // The simulated drive on a pseudo-terminal linked as COM9: after choosing it and a baud
    // rate in the dialog, Open port talks to it.
    void configuredPortTalksToServoSim()
    {
        // The simulated drive reads a series workbook from Inverter/KL850.dat under the same
        // folder.
        QVERIFY(QDir().mkpath(Dir() + QStringLiteral("/Inverter")));
        QVERIFY(WorkbookBuilder::Minimal().Save(Dir() + QStringLiteral("/Inverter/KL850.dat")));
        ServoSimProcess sim;
        // The simulator serves COM9 at 19200 baud. Register 1 is set to 2500 so the read at the
        // end has a known value to find.
        QVERIFY2(sim.Start(Dir(), 9, {QStringLiteral("--baud"), QStringLiteral("19200")}), qPrintable(sim.Error()));
        QCOMPARE(sim.Command(QStringLiteral("set 1 2500")), QStringLiteral("ok"));

        m_defs->m_nExcFrameLen = 8;
        // A real link over the test folder; the DevicePath check below confirms it resolves COM9
        // to the simulator's pseudo-terminal.
        CSerialLink link(Dir());
        FakeCommView view;
        CCommEngine engine(*m_defs, link, view);
        engine.InitComm();
        CSettingsActions actions(*m_defs, engine, m_owner.get(), Dir());
        MessageRecorder boxes;
        WhenModal<CSerialPortSet>([](CSerialPortSet *dlg) {
            Choose(dlg, IDC_CB_PORT, QStringLiteral("COM9"));
            Choose(dlg, IDC_CB_BAUD, QStringLiteral("19200"));
            dlg->Ctl<QPushButton>(IDOK)->click();
        });
        actions.OnCommConfig();
        QCOMPARE(m_defs->m_nComPort, 9);
        QCOMPARE(m_defs->m_strCommSettings, QStringLiteral("19200,N,8,1"));

        // The engine advances only on OnTimer, so a 20 ms timer drives it while the QTRY macros
        // spin the event loop.
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        connect(&tick, &QTimer::timeout, [&engine] { engine.OnTimer(); });
        tick.start(20);
        engine.OnOpenPort();
        QTRY_VERIFY_WITH_TIMEOUT(engine.m_bPortOpen, 5000);
        QCOMPARE(view.m_Texts.value(IDC_STATIC_PORTSTATE), QStringLiteral("COM9 port is connected!"));
        QCOMPARE(link.DevicePath(), sim.PtyPath());

        // A one-register 16-bit read from slave 1 at address 1. The engine writes the answer
        // through pDest, so the wait ends once value turns into 2500.
        int value = -1;
        COMM_REQUEST req;
        req.byKind = REQ_READ16;
        req.byPriority = PRIO_PARAM;
        req.bySlave = 1;
        req.nAddr = 1;
        req.nCount = 1;
        req.pDest = &value;
        engine.EnqueueCommand(req);
        QTRY_COMPARE_WITH_TIMEOUT(value, 2500, 5000);
        tick.stop();
        engine.OnOpenPort();  // closes the port before the simulator goes
        QVERIFY(boxes.m_Shown.isEmpty());
    }
};

// QTEST_MAIN builds the application and runs each private slot between init and cleanup.
QTEST_MAIN(tst_CSettingsActions)
#include "tst_CSettingsActions.moc"
