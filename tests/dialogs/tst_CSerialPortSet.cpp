/*
 * Tests the serial-port dialog against a temporary program folder in which COM<n> links under
 * Init/SerialComm stand for ports. Every change of a combo box takes effect at once in the shared
 * CDefinitionTables, as m_strCommSettings ("baud,parity,data,stop") and m_nComPort, and in
 * m_strInfo. Only OK writes Init/Config.bin and the transfer-mode file. The close box keeps the
 * file, and the next opening reloads from it. Reflash Port, which Escape also reaches, rebuilds
 * the port list and reselects the saved port. Network ports are kept under COM numbers and added
 * through a modal CNetPortDlg.
 */
#include "DialogTestUtil.h"
#include "MessageRecorder.h"
#include "core/line/CComPortMap.h"
#include "core/series/CConfigFile.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CTransferMode.h"
#include "gui/settings/CSerialPortSet.h"
#include "gui/settings/CTransferChoice.h"
#include "gui/settings/CNetPortDlg.h"
#include "gui/settings/CPortItemDelegate.h"
#include "core/line/CNetAddress.h"
#include "core/base/ResourceIds.h"

#include <QComboBox>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {
// Fixed prefixes of the info text's two lines, taken as given; the settings and the port name
// follow them.
const QString INFO = QString::fromUtf8("Serial Port Info\xEF\xBC\x9A ");
const QString PORT = QString::fromUtf8("Serial Port NO.\xEF\xBC\x9A  ");

// Expected m_strInfo, for example InfoText("9600,O,7,2", "COM7"): the settings line and the port
// line joined by "\r\n".
QString InfoText(const QString &settings, const QString &port)
{
    return INFO + settings + QStringLiteral("\r\n") + PORT + port;
}

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// written record.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Items(QComboBox *cb)
{
    QStringList out;
    for (int i = 0; i < cb->count(); ++i)
        out << cb->itemText(i);
    return out;
}
}

class tst_CSerialPortSet : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CDefinitionTables> m_defs;
    QString Dir() const { return m_dir->path(); }
    QString ConfigPath() const { return Dir() + QStringLiteral("/Init/Config.bin"); }
    // The ports the map finds for the folder. These can include ports of the system besides the
    // linked ones, so expected items are derived from this list rather than from the links alone.
    QList<ComPortEntry> Ports() const { return CComPortMap(Dir()).Ports(); }

private slots:
    // Runs before each test function, so every test gets a fresh folder with an empty Init and
    // fresh definition tables.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(Dir() + QStringLiteral("/Init")));
        m_defs = std::make_unique<CDefinitionTables>();
    }

    void firstOpeningWithoutConfigFile()
    {
        QVERIFY(LinkComPort(Dir(), 12));
        QVERIFY(LinkComPort(Dir(), 150));
        const QList<ComPortEntry> ports = Ports();
        MessageRecorder boxes;
        CSerialPortSet dlg(*m_defs, Dir());

        QCOMPARE(dlg.Ctl<QComboBox>(IDC_CB_BAUD)->currentText(), QStringLiteral("115200"));
        // Fourteen baud rates. The data rows below use indexes 0 (110) to 13 (256000), with 6 for
        // 9600, 8 for 19200, 10 for 57600 and 11 for 115200.
        QCOMPARE(dlg.Ctl<QComboBox>(IDC_CB_BAUD)->count(), 14);
        QCOMPARE(dlg.Ctl<QComboBox>(IDC_CB_DATABITS)->currentText(), QStringLiteral("8"));
        QCOMPARE(dlg.Ctl<QComboBox>(IDC_CB_STOPBITS)->currentText(), QStringLiteral("1"));
        QCOMPARE(dlg.Ctl<QComboBox>(IDC_CB_PARITY)->currentText(), QStringLiteral("NONE"));

        // One item per port, named by its number, the device as its tooltip.
        QComboBox *port = dlg.Ctl<QComboBox>(IDC_CB_PORT);
        QCOMPARE(port->count(), ports.size());
        for (int i = 0; i < ports.size(); ++i) {
            QCOMPARE(port->itemText(i), QStringLiteral("COM%1").arg(ports[i].nCom));
            QCOMPARE(port->itemData(i, Qt::ToolTipRole).toString(), CComPortMap::ToolTip(ports[i]));
        }
        QVERIFY(Items(port).contains(QStringLiteral("COM12")));
        QVERIFY(Items(port).contains(QStringLiteral("COM150")));

        // Without a file the saved port is COM1; where the system has none, the first port.
        int expected = ports.first().nCom;
        for (const ComPortEntry &e : ports)
            if (e.nCom == 1)
                expected = 1;
        QCOMPARE(port->currentText(), QStringLiteral("COM%1").arg(expected));
        // Opening the dialog is enough to write the selection and the default settings into the
        // tables.
        QCOMPARE(m_defs->m_nComPort, expected);
        QCOMPARE(m_defs->m_strCommSettings, QStringLiteral("115200,N,8,1"));
        QCOMPARE(dlg.m_strInfo, InfoText(QStringLiteral("115200,N,8,1"), QStringLiteral("COM%1").arg(expected)));
        // The control shows the info with a plain line feed where m_strInfo holds "\r\n".
        QCOMPARE(dlg.CtlText(IDC_SERIAL_INFO),
                 INFO + QStringLiteral("115200,N,8,1\n") + PORT + QStringLiteral("COM%1").arg(expected));
        QVERIFY(boxes.m_Shown.isEmpty());
    }

    void selectionInForceAtOnce_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<int>("parity");
        QTest::addColumn<QString>("settings");
        // Indexes into the four lists. Data bits 0, 2 and 3 are 5, 7 and 8; stop bits 0, 1 and 2
        // are 1, 1.5 and 2; parity 0, 1 and 2 are N, E and O.
        QTest::newRow("EVEN") << 11 << 3 << 0 << 1 << "115200,E,8,1";
        QTest::newRow("ODD") << 11 << 3 << 0 << 2 << "115200,O,8,1";
        QTest::newRow("1.5 stop bits") << 11 << 3 << 1 << 0 << "115200,N,8,1.5";
        QTest::newRow("9600 7 bits 2 stop bits ODD") << 6 << 2 << 2 << 2 << "9600,O,7,2";
        QTest::newRow("110 5 bits") << 0 << 0 << 0 << 0 << "110,N,5,1";
        QTest::newRow("256000") << 13 << 3 << 0 << 0 << "256000,N,8,1";
    }
    void selectionInForceAtOnce()
    {
        QFETCH(int, baud);
        QFETCH(int, dataBits);
        QFETCH(int, stopBits);
        QFETCH(int, parity);
        QFETCH(QString, settings);
        QVERIFY(LinkComPort(Dir(), 7));
        CSerialPortSet dlg(*m_defs, Dir());
        dlg.Ctl<QComboBox>(IDC_CB_BAUD)->setCurrentIndex(baud);
        dlg.Ctl<QComboBox>(IDC_CB_DATABITS)->setCurrentIndex(dataBits);
        dlg.Ctl<QComboBox>(IDC_CB_STOPBITS)->setCurrentIndex(stopBits);
        dlg.Ctl<QComboBox>(IDC_CB_PARITY)->setCurrentIndex(parity);
        // No OK is pressed; each setCurrentIndex alone has updated the settings string.
        QCOMPARE(m_defs->m_strCommSettings, settings);
        QVERIFY(dlg.m_strInfo.startsWith(INFO + settings + QStringLiteral("\r\n")));

        QComboBox *port = dlg.Ctl<QComboBox>(IDC_CB_PORT);
        // Changing the port rewrites m_nComPort and the port line of the info, and leaves the
        // settings line as it was.
        port->setCurrentIndex(port->findText(QStringLiteral("COM7")));
        QCOMPARE(m_defs->m_nComPort, 7);
        QCOMPARE(dlg.m_strInfo, InfoText(settings, QStringLiteral("COM7")));
    }

    void reflashListsNewPortAndStaysOpen_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Reflash Port button") << 0;
        QTest::newRow("Escape key") << 1;
        QTest::newRow("Enter on Reflash Port") << 2;  // not OK, the default of Enter elsewhere
    }
    void reflashListsNewPortAndStaysOpen()
    {
        QFETCH(int, how);
        QVERIFY(LinkComPort(Dir(), 7));
        MessageRecorder boxes;
        CSerialPortSet dlg(*m_defs, Dir());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QComboBox *port = dlg.Ctl<QComboBox>(IDC_CB_PORT);
        const QString selected = port->currentText();
        QVERIFY(!Items(port).contains(QStringLiteral("COM200")));

        // A port linked after the dialog opened, which only a refresh can list.
        QVERIFY(LinkComPort(Dir(), 200));
        // The IDCANCEL button is Reflash Port. Each of the three ways below must reach it, so even
        // Escape refreshes the list instead of closing the dialog.
        auto *reflash = dlg.Ctl<QPushButton>(IDCANCEL);
        if (how == 1) {
            port->setFocus();
            QTest::keyClick(port, Qt::Key_Escape);
        } else if (how == 2) {
            reflash->setFocus();
            QTest::keyClick(reflash, Qt::Key_Return);
        } else {
            reflash->click();
        }
        QVERIFY(Items(port).contains(QStringLiteral("COM200")));
        // The selection survives because it is already the port a refresh returns to when there is
        // no file; see reflashGoesBackToSavedPort.
        QCOMPARE(port->currentText(), selected);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), 0);
        QVERIFY(!QFile::exists(ConfigPath()));  // nothing saved
        QVERIFY(dlg.m_strInfo.endsWith(PORT + selected));
        QVERIFY(boxes.m_Shown.isEmpty());
    }

    void reflashGoesBackToSavedPort()
    {
        QVERIFY(LinkComPort(Dir(), 7));
        QVERIFY(LinkComPort(Dir(), 9));
        CConfigFile saved;
        saved.nPort = 9;
        QVERIFY(saved.Write(ConfigPath(), nullptr));
        CSerialPortSet dlg(*m_defs, Dir());
        QComboBox *port = dlg.Ctl<QComboBox>(IDC_CB_PORT);
        port->setCurrentIndex(port->findText(QStringLiteral("COM7")));
        QCOMPARE(m_defs->m_nComPort, 7);
        // Reflash returns to the port in Config.bin, COM9, rather than the COM7 chosen since
        // opening, and puts it in force.
        dlg.OnReflashPort();
        QCOMPARE(port->currentText(), QStringLiteral("COM9"));
        QCOMPARE(m_defs->m_nComPort, 9);
        QVERIFY(dlg.m_strInfo.endsWith(PORT + QStringLiteral("COM9")));
    }

    void closeBoxKeepsFileButSettingsStayInForce()
    {
        QVERIFY(LinkComPort(Dir(), 7));
        CConfigFile saved;
        saved.nBaud = 6;  // 9600
        saved.nPort = 7;
        QVERIFY(saved.Write(ConfigPath(), nullptr));
        const QByteArray before = ReadBytes(ConfigPath());

        MessageRecorder boxes;
        {
            CSerialPortSet dlg(*m_defs, Dir());
            QCOMPARE(m_defs->m_strCommSettings, QStringLiteral("9600,N,8,1"));
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            dlg.Ctl<QComboBox>(IDC_CB_BAUD)->setCurrentIndex(8);  // 19200
            dlg.close();
            QVERIFY(!dlg.isVisible());
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
        }
        // Closing rejects without undoing anything. The 19200 chosen stays in the tables, although
        // the file still holds 9600.
        QCOMPARE(m_defs->m_strCommSettings, QStringLiteral("19200,N,8,1"));
        QCOMPARE(m_defs->m_nComPort, 7);
        QCOMPARE(ReadBytes(ConfigPath()), before);
        QVERIFY(boxes.m_Shown.isEmpty());

        // The next opening starts from the file again.
        CSerialPortSet again(*m_defs, Dir());
        // A new dialog reloads Config.bin and overwrites the tables' 19200 with the saved 9600.
        QCOMPARE(m_defs->m_strCommSettings, QStringLiteral("9600,N,8,1"));
    }

    void okWritesConfigFileAndNextOpeningSelectsPort_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("OK button") << 0;
        QTest::newRow("Enter in a list") << 1;
        QTest::newRow("Enter on OK") << 2;
    }
    void okWritesConfigFileAndNextOpeningSelectsPort()
    {
        QFETCH(int, how);
        QVERIFY(LinkComPort(Dir(), 7));
        QVERIFY(LinkComPort(Dir(), 12));
        MessageRecorder boxes;
        {
            CSerialPortSet dlg(*m_defs, Dir());
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            QComboBox *port = dlg.Ctl<QComboBox>(IDC_CB_PORT);
            port->setCurrentIndex(port->findText(QStringLiteral("COM12")));
            dlg.Ctl<QComboBox>(IDC_CB_PARITY)->setCurrentIndex(1);
            dlg.Ctl<QComboBox>(IDC_CB_STOPBITS)->setCurrentIndex(2);
            if (how == 1) {
                port->setFocus();
                // Return in a combo box accepts the dialog like OK does, unlike Return on Reflash
                // Port.
                QTest::keyClick(port, Qt::Key_Return);
            } else if (how == 2) {
                dlg.Ctl<QPushButton>(IDOK)->setFocus();
                QTest::keyClick(dlg.Ctl<QPushButton>(IDOK), Qt::Key_Return);
            } else {
                dlg.Ctl<QPushButton>(IDOK)->click();
            }
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            QVERIFY(!dlg.isVisible());
        }
        QVERIFY(boxes.m_Shown.isEmpty());
        const QByteArray rec = ReadBytes(ConfigPath());
        QCOMPARE(rec.size(), 187);
        // The record keeps its 187 bytes. Offsets 42 to 47 hold the chosen list indexes: baud 11
        // (115200), data bits 3 (8), stop bits 2, parity 1 (EVEN), then the port number 12 twice.
        QCOMPARE(quint8(rec[42]), quint8(11));
        QCOMPARE(quint8(rec[43]), quint8(3));
        QCOMPARE(quint8(rec[44]), quint8(2));
        QCOMPARE(quint8(rec[45]), quint8(1));
        QCOMPARE(quint8(rec[46]), quint8(12));
        QCOMPARE(quint8(rec[47]), quint8(12));
        QCOMPARE(m_defs->m_strCommSettings, QStringLiteral("115200,E,8,2"));

        // The tables are emptied, so the checks below can pass only if the new dialog reads the
        // file.
        m_defs->m_nComPort = 0;
        m_defs->m_strCommSettings.clear();
        CSerialPortSet next(*m_defs, Dir());
        QCOMPARE(next.Ctl<QComboBox>(IDC_CB_PORT)->currentText(), QStringLiteral("COM12"));
        QCOMPARE(next.Ctl<QComboBox>(IDC_CB_PARITY)->currentText(), QStringLiteral("EVEN"));
        QCOMPARE(m_defs->m_nComPort, 12);
        QCOMPARE(m_defs->m_strCommSettings, QStringLiteral("115200,E,8,2"));
    }

    void goneSavedPortFallsBackToFirst()
    {
        QVERIFY(LinkComPort(Dir(), 12));
        QVERIFY(LinkComPort(Dir(), 250));
        CConfigFile saved;
        saved.nPort = 250;
        QVERIFY(saved.Write(ConfigPath(), nullptr));
        // The saved port vanishes before the dialog opens.
        QVERIFY(UnlinkComPort(Dir(), 250));

        const QList<ComPortEntry> ports = Ports();
        const QString first = QStringLiteral("COM%1").arg(ports.first().nCom);
        CSerialPortSet dlg(*m_defs, Dir());
        QComboBox *port = dlg.Ctl<QComboBox>(IDC_CB_PORT);
        QVERIFY(!Items(port).contains(QStringLiteral("COM250")));
        // With the saved COM250 gone, the first listed port is chosen and put in force.
        QCOMPARE(port->currentIndex(), 0);
        QCOMPARE(m_defs->m_nComPort, ports.first().nCom);
        QCOMPARE(dlg.m_strInfo, InfoText(QStringLiteral("115200,N,8,1"), first));
    }

    void noPortListed()
    {
        CConfigFile saved;
        saved.nPort = 3;
        QVERIFY(saved.Write(ConfigPath(), nullptr));
        m_defs->m_nComPort = 3;
        // The fourth argument replaces the port enumeration, and here it returns nothing.
        CSerialPortSet dlg(*m_defs, Dir(), nullptr, [] { return QList<ComPortEntry>(); });
        QComboBox *port = dlg.Ctl<QComboBox>(IDC_CB_PORT);
        // An empty enumeration still leaves one blank item of two spaces. m_nComPort is cleared to
        // 0, although Config.bin names COM3.
        QCOMPARE(Items(port), QStringList{QStringLiteral("  ")});
        QCOMPARE(m_defs->m_nComPort, 0);
        QCOMPARE(dlg.m_strInfo, InfoText(QStringLiteral("115200,N,8,1"), QStringLiteral("  ")));
        // Refreshing with nothing listed keeps the blank item and port 0.
        dlg.OnReflashPort();
        QCOMPARE(Items(port), QStringList{QStringLiteral("  ")});
        QCOMPARE(m_defs->m_nComPort, 0);
    }

    // A USB adapter's tooltip names it by its stable /dev/serial/by-id/ name as well.
    void portToolTipNamesTheAdapter()
    {
        const QString byId = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        // Three entries: a port with no by-id name, an adapter whose device differs from its by-id
        // name, and one whose device is the by-id name.
        CSerialPortSet dlg(*m_defs, Dir(), nullptr, [byId] {
            return QList<ComPortEntry>{{1, QStringLiteral("/dev/ttyS0"), QString()},
                                       {33, QStringLiteral("/dev/ttyUSB0"), byId},
                                       {40, byId, byId}};
        });
        QComboBox *port = dlg.Ctl<QComboBox>(IDC_CB_PORT);
        QCOMPARE(port->itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyS0"));
        // When the two names differ, both are shown on separate lines, device first; when they are
        // equal, the name appears only once.
        QCOMPARE(port->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyUSB0\n") + byId);
        QCOMPARE(port->itemData(2, Qt::ToolTipRole).toString(), byId);
    }

    // "Transfers:" paced or as fast as the line allows, beneath the template's controls:
    // paced at first, saved by OK beside Config.bin (whose 187 bytes keep their layout),
    // in force at once and chosen again at the next opening; the close box keeps it.
    void transferChoiceRemembered()
    {
        QVERIFY(LinkComPort(Dir(), 7));
        MessageRecorder boxes;
        {
            CSerialPortSet dlg(*m_defs, Dir());
            CTransferChoice &choice = dlg.TransferChoice();
            QCOMPARE(choice.PacedButton()->text(), QStringLiteral("paced (one request every 40 ms)"));
            QCOMPARE(choice.FastButton()->text(), QStringLiteral("as fast as the line allows"));
            QVERIFY(choice.PacedButton()->isChecked());
            QVERIFY(!choice.Fast());
            // Inside the dialog, below every control of the template.
            int lowest = 0;
            for (int i = 0; i < dlg.Template().count; ++i)
                lowest = qMax(lowest, dlg.TemplateWidget(i)->geometry().bottom());
            for (QWidget *w : choice.Widgets()) {
                QVERIFY(dlg.rect().contains(w->geometry()));
                QVERIFY(w->geometry().top() > lowest);
            }
            choice.FastButton()->click();
            dlg.Ctl<QPushButton>(IDOK)->click();
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        QVERIFY(boxes.m_Shown.isEmpty());
        // After OK the fast choice is in force in the tables and saved to its own file, while
        // Config.bin keeps its 187 bytes.
        QVERIFY(m_defs->m_bFastTransfers);
        QVERIFY(CTransferMode::ReadFast(Dir()));
        QCOMPARE(ReadBytes(ConfigPath()).size(), 187);
        {
            CSerialPortSet dlg(*m_defs, Dir());
            QVERIFY(dlg.TransferChoice().FastButton()->isChecked());
            // Changed, then the close box: nothing saved, nothing in force.
            dlg.TransferChoice().PacedButton()->click();
            dlg.close();
        }
        QVERIFY(m_defs->m_bFastTransfers);
        QVERIFY(CTransferMode::ReadFast(Dir()));
        {
            CSerialPortSet dlg(*m_defs, Dir());
            dlg.TransferChoice().PacedButton()->click();
            dlg.Ctl<QPushButton>(IDOK)->click();
        }
        QVERIFY(!m_defs->m_bFastTransfers);
        QVERIFY(!CTransferMode::ReadFast(Dir()));
        QFile ini(CTransferMode::PathIn(Dir()));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The file is compared after simplified(), so its line breaks and spacing do not matter.
        QCOMPARE(ini.readAll().simplified(), QByteArray("[Transfers] Mode=paced"));
    }

    void failedWriteShowsErrorAndStaysOpen()
    {
        // Without the Init folder, the Config.bin write in OnOk fails.
        QVERIFY(QDir(Dir() + QStringLiteral("/Init")).removeRecursively());
        MessageRecorder boxes;
        CSerialPortSet dlg(*m_defs, Dir());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.Ctl<QComboBox>(IDC_CB_BAUD)->setCurrentIndex(10);  // 57600
        dlg.Ctl<QPushButton>(IDOK)->click();
        QCOMPARE(boxes.m_Shown.size(), 1);
        QCOMPARE(boxes.m_Shown[0].caption, QStringLiteral("Error"));
        QCOMPARE(boxes.m_Shown[0].icon, int(MB_ICONERROR));
        QVERIFY(boxes.m_Shown[0].text.contains(QStringLiteral("Config.bin")));
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), 0);
        QVERIFY(!QFile::exists(ConfigPath()));
        // The failed save does not undo the change; 57600 has been in force since it was selected.
        QCOMPARE(m_defs->m_strCommSettings, QStringLiteral("57600,N,8,1"));
    }

    // A network port kept under a COM number: listed by its number, its address beside
    // it in the drop-down and under the list, and saved as any port.
    void networkPortListedWithItsAddress()
    {
        QVERIFY(LinkComPort(Dir(), 3));
        // SetNetworkPort returns an empty string when it stores the address.
        QCOMPARE(CComPortMap(Dir()).SetNetworkPort(7, QStringLiteral("modbus-tcp://10.0.0.5")), QString());
        MessageRecorder boxes;
        CSerialPortSet dlg(*m_defs, Dir());
        QComboBox *port = dlg.Ctl<QComboBox>(IDC_CB_PORT);
        const int at = Items(port).indexOf(QStringLiteral("COM7"));
        QVERIFY(at >= 0);
        QCOMPARE(port->itemData(at, CPortItemDelegate::ADDRESS_ROLE).toString(), QStringLiteral("modbus-tcp://10.0.0.5:502"));
        QStyleOptionViewItem option;
        option.initFrom(port->view());
        // The delegate's row must be wider than the number and the address drawn together, so both
        // fit in the drop-down.
        QVERIFY(port->itemDelegate()->sizeHint(option, port->model()->index(at, 0)).width()
                > port->fontMetrics().horizontalAdvance(QStringLiteral("COM7 modbus-tcp://10.0.0.5:502")));
        port->setCurrentIndex(at);
        QCOMPARE(m_defs->m_nComPort, 7);
        QCOMPARE(dlg.Ctl<QLabel>(IDC_NET_ADDRESS)->text(), QStringLiteral("COM7 = modbus-tcp://10.0.0.5:502"));
        port->setCurrentIndex(Items(port).indexOf(QStringLiteral("COM3")));
        // A serial port leaves the address label empty.
        QCOMPARE(dlg.Ctl<QLabel>(IDC_NET_ADDRESS)->text(), QString());
        port->setCurrentIndex(at);
        // OnOk is called directly, and the saved record holds 7 just as it would for a serial
        // port.
        dlg.OnOk();
        CConfigFile saved;
        QVERIFY(saved.Read(ConfigPath()));
        QCOMPARE(saved.nPort, 7);
        QVERIFY(boxes.m_Shown.isEmpty());
    }

    void addNetworkPort_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("number");   // 0: the one offered
        QTest::addColumn<QString>("box");  // a part of the box's text; empty: none, saved
        QTest::newRow("gateway at the number offered") << "modbus-tcp://gw-4:1502" << 0 << "";
        QTest::newRow("device server at COM40") << "rfc2217://10.1.1.9:4001" << 40 << "";
        QTest::newRow("no port for a device server") << "socket://10.1.1.9" << 0 << "needs a port";
        QTest::newRow("number of a serial port") << "modbus-tcp://gw" << 3 << "COM3 is the serial port";
    }

    void addNetworkPort()
    {
        QFETCH(QString, address);
        QFETCH(int, number);
        QFETCH(QString, box);
        QVERIFY(LinkComPort(Dir(), 3));
        MessageRecorder boxes;
        CSerialPortSet dlg(*m_defs, Dir());
        QList<int> taken;
        for (const ComPortEntry &e : Ports())
            taken.append(e.nCom);
        int offered = 0;
        // Armed before OnAddNetworkPort, which runs the CNetPortDlg modally and returns only when
        // it closes. The callback reads the offered number, fills in the form and presses OK. If
        // OK refused and the dialog is still visible, the callback rejects it.
        WhenModal<CNetPortDlg>([&](CNetPortDlg *net) {
            offered = net->NumberBox()->value();
            net->AddressEdit()->setText(address);
            if (number > 0)
                net->NumberBox()->setValue(number);
            net->OnOk();
            if (net->isVisible())
                net->reject();  // refused: the box was shown, the dialog stays
        });
        dlg.OnAddNetworkPort();
        // The lowest number no port has.
        QVERIFY(offered >= 1 && !taken.contains(offered));
        for (int n = 1; n < offered; ++n)
            QVERIFY(taken.contains(n));
        // The COM number the new port should get: the one typed if there is one, otherwise the one
        // offered.
        const int com = number > 0 ? number : offered;
        if (!box.isEmpty()) {
            QCOMPARE(boxes.m_Shown.size(), 1);
            QVERIFY2(boxes.m_Shown[0].text.contains(box), qPrintable(boxes.m_Shown[0].text));
            // A refused address writes no COM<n>.net file.
            QVERIFY(!QFile::exists(Dir() + QStringLiteral("/Init/SerialComm/COM%1.net").arg(com)));
            return;
        }
        QVERIFY(boxes.m_Shown.isEmpty());
        CNetAddress a;
        // The stored address is compared with the text of the parsed address, so any normalised
        // form the parser produces must match.
        CNetAddress::Parse(address, &a);
        QCOMPARE(CComPortMap(Dir()).NetworkAddress(com), a.Text());
        // Listed and chosen at once.
        QCOMPARE(dlg.Ctl<QComboBox>(IDC_CB_PORT)->currentText(), QStringLiteral("COM%1").arg(com));
        QCOMPARE(m_defs->m_nComPort, com);
    }
};

QTEST_MAIN(tst_CSerialPortSet)
#include "tst_CSerialPortSet.moc"
