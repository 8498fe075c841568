/*
 * Runs the serial settings dialog. The constructor reads the saved config, fills the four
 * line-setting lists and the port list, and mirrors each selection into index and text members.
 * Every list change goes through OnSelChange, which updates those members and calls
 * UpdateInfoText; that rebuilds the settings string, the info label and m_defs.m_strCommSettings,
 * so the definition tables follow the dialog live. OnOk writes the config through SaveSettings and
 * then the transfer mode. The port list comes from m_ports, a source the caller may supply.
 */
#include "gui/settings/CSerialPortSet.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CProgramFolders.h"
#include "core/series/CTransferMode.h"
#include "gui/settings/CTransferChoice.h"
#include "gui/look/TplCSerialPortSet.h"
#include "gui/settings/CNetPortDlg.h"
#include "gui/settings/CPortItemDelegate.h"
#include "core/base/VqMessageBox.h"

#include <QComboBox>
#include <QDir>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
const QString INFO_PREFIX = QString::fromUtf8("Serial Port Info\xEF\xBC\x9A ");   // full-width colon
const QString PORT_PREFIX = QString::fromUtf8("Serial Port NO.\xEF\xBC\x9A  ");
}

CSerialPortSet::CSerialPortSet(CDefinitionTables &defs, const QString &programDir, QWidget *parent,
                               PortSource ports)
    : CVqDialog(TPL_SERIAL_SET, parent), m_defs(defs), m_strProgramDir(programDir), m_ports(std::move(ports))
{
    // Without a given source, the program folder's port map is asked anew on every call, so each
    // refill sees the ports present at that moment.
    if (!m_ports)
        m_ports = [dir = m_strProgramDir] { return CComPortMap(dir).Ports(); };

    // m_Saved holds list indexes rather than raw values. FillList uses nBaud as the current index
    // into the BaudRates list, and OnOk saves m_nBaud, an index, back into it.
    m_Saved.Read(ConfigPath());

    QStringList bauds, dataBits;
    for (int b : CConfigFile::BaudRates)
        bauds << QString::number(b);
    for (int d : CConfigFile::DataBits)
        dataBits << QString::number(d);
    // Index and text are read back from the combo rather than taken from m_Saved, so they hold
    // what the list actually shows.
    FillList(IDC_CB_BAUD, bauds, m_Saved.nBaud);
    m_nBaud = Combo(IDC_CB_BAUD)->currentIndex();
    m_strBaud = Combo(IDC_CB_BAUD)->currentText();
    FillList(IDC_CB_DATABITS, dataBits, m_Saved.nDataBits);
    m_nDataBits = Combo(IDC_CB_DATABITS)->currentIndex();
    m_strDataBits = Combo(IDC_CB_DATABITS)->currentText();
    // Stop bits are listed in this order, so index 1 means 1.5 stop bits.
    FillList(IDC_CB_STOPBITS, {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")}, m_Saved.nStopBits);
    m_nStopBits = Combo(IDC_CB_STOPBITS)->currentIndex();
    m_strStopBits = Combo(IDC_CB_STOPBITS)->currentText();
    FillList(IDC_CB_PARITY, {QStringLiteral("NONE"), QStringLiteral("EVEN"), QStringLiteral("ODD")}, m_Saved.nParity);
    m_nParity = Combo(IDC_CB_PARITY)->currentIndex();

    // Cleared here because UpdateInfoText refills it from the selections made below.
    m_defs.m_strCommSettings.clear();
    FillPortList();
    m_nPortSel = Combo(IDC_CB_PORT)->currentIndex();
    m_strPort = Combo(IDC_CB_PORT)->currentText();
    // The COM number in force comes from the list entry, and is 0 when no port is listed.
    m_defs.m_nComPort = PortAt(m_nPortSel);
    UpdateInfoText();

    // Connected only after filling; FillList and FillPortList also block signals, so setup never
    // runs OnSelChange.
    for (int id : {IDC_CB_BAUD, IDC_CB_DATABITS, IDC_CB_STOPBITS, IDC_CB_PARITY, IDC_CB_PORT})
        connect(Combo(id), &QComboBox::currentIndexChanged, this, [this, id](int index) { OnSelChange(id, index); });
    // Adds the Transfers choice beneath the template and resizes the dialog. Its starting choice
    // comes from CTransferMode::ReadFast for the program folder.
    m_pTransfers = std::make_unique<CTransferChoice>(*this, CTransferMode::ReadFast(m_strProgramDir));
    connect(Ctl<QPushButton>(IDOK), &QPushButton::clicked, this, &CSerialPortSet::OnOk);
    connect(Ctl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CSerialPortSet::OnReflashPort);
    connect(Ctl<QPushButton>(IDC_BTN_ADD_NET), &QPushButton::clicked, this, &CSerialPortSet::OnAddNetworkPort);
}

// Shows "COMn = address" for a network port and clears the label for a serial port or an index
// outside the list, such as the blank item shown when no port exists.
void CSerialPortSet::ShowAddress()
{
    const int sel = Combo(IDC_CB_PORT)->currentIndex();
    const QString address = sel >= 0 && sel < m_PortList.size() ? m_PortList[sel].strAddress : QString();
    SetCtlText(IDC_NET_ADDRESS, address.isEmpty() ? QString() : QStringLiteral("COM%1 = %2").arg(m_PortList[sel].nCom).arg(address));
}

void CSerialPortSet::OnAddNetworkPort()
{
    const int sel = Combo(IDC_CB_PORT)->currentIndex();
    // A network port chosen is changed; otherwise a new one is made.
    const int com = sel >= 0 && sel < m_PortList.size() && !m_PortList[sel].strAddress.isEmpty() ? m_PortList[sel].nCom : 0;
    // com is 0 when a serial port or the blank item is selected, so the dialog then makes a new
    // network port.
    CNetPortDlg dlg(m_strProgramDir, com, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Storing the number in m_Saved makes the refill below select the newly saved port.
    m_Saved.nPort = dlg.SavedPort();
    OnReflashPort();
}

CSerialPortSet::~CSerialPortSet() = default;

QString CSerialPortSet::ConfigPath() const
{
    return CProgramFolders::ConfigPathIn(m_strProgramDir);
}

QComboBox *CSerialPortSet::Combo(int id) const
{
    return Ctl<QComboBox>(id);
}

// Signals are blocked so refilling never reaches OnSelChange; callers read the index and text back
// themselves.
void CSerialPortSet::FillList(int id, const QStringList &items, int sel)
{
    QComboBox *cb = Combo(id);
    const QSignalBlocker block(cb);
    cb->clear();
    cb->addItems(items);
    cb->setCurrentIndex(sel);
}

int CSerialPortSet::PortAt(int sel) const
{
    // With no port listed there is no number to keep: the main window then reports
    // the port as invalid instead of opening one that is gone.
    return sel >= 0 && sel < m_PortList.size() ? m_PortList[sel].nCom : 0;
}

void CSerialPortSet::FillPortList()
{
    // Combo rows are added in the order of m_PortList, so row i is entry i, as PortAt and
    // ShowAddress assume.
    m_PortList = m_ports();
    QComboBox *cb = Combo(IDC_CB_PORT);
    const QSignalBlocker block(cb);
    cb->clear();
    // Installs the address-showing delegate once; later refills keep the same one.
    if (!cb->itemDelegate() || !dynamic_cast<CPortItemDelegate *>(cb->itemDelegate()))
        cb->setItemDelegate(new CPortItemDelegate(cb));
    if (m_PortList.isEmpty()) {
        // A blank item keeps the combo non-empty, while PortAt gives 0 because m_PortList has no
        // entries.
        cb->addItem(QStringLiteral("  "));
        cb->setCurrentIndex(0);
        return;
    }
    int sel = -1;
    for (int i = 0; i < m_PortList.size(); ++i) {
        const ComPortEntry &e = m_PortList[i];
        cb->addItem(QStringLiteral("COM%1").arg(e.nCom));
        cb->setItemData(i, CComPortMap::ToolTip(e), Qt::ToolTipRole);
        if (!e.strAddress.isEmpty()) {
            cb->setItemData(i, e.strAddress, CPortItemDelegate::ADDRESS_ROLE);
            // The drop-down is as wide as its longest line.
            const int width = cb->fontMetrics().horizontalAdvance(QStringLiteral("COM255   ") + e.strAddress) + 40;
            cb->view()->setMinimumWidth(qMax(cb->view()->minimumWidth(), width));
        }
        // If numbers repeat, the first entry with the saved number is selected.
        if (sel < 0 && e.nCom == m_Saved.nPort)
            sel = i;
    }
    // The saved port may have gone since: then the first port is the one in force.
    cb->setCurrentIndex(sel < 0 ? 0 : sel);
}

void CSerialPortSet::UpdateInfoText()
{
    // The order is baud, parity letter, data bits and stop bits, as in "115200,N,8,1".
    m_strSettings = m_strBaud + u',' + CConfigFile::ParityLetter(m_nParity) + u',' + m_strDataBits + u','
        + m_strStopBits;
    m_strInfo = INFO_PREFIX + m_strSettings + QStringLiteral("\r\n") + PORT_PREFIX + m_strPort;
    // A label breaks lines at \n only.
    SetCtlText(IDC_SERIAL_INFO, QString(m_strInfo).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    // Written on every change, so the tables follow the dialog before OK.
    m_defs.m_strCommSettings = m_strSettings;
    ShowAddress();
}

void CSerialPortSet::OnSelChange(int id, int index)
{
    // itemText gives an empty string for index -1, for example while a list is cleared.
    const QString text = Combo(id)->itemText(index);
    switch (id) {
    case IDC_CB_BAUD:
        m_nBaud = index;
        m_strBaud = text;
        break;
    case IDC_CB_DATABITS:
        m_nDataBits = index;
        m_strDataBits = text;
        break;
    case IDC_CB_STOPBITS:
        m_nStopBits = index;
        m_strStopBits = text;
        break;
    case IDC_CB_PARITY:
        m_nParity = index;
        break;
    case IDC_CB_PORT:
        m_nPortSel = index;
        m_defs.m_nComPort = PortAt(index);
        m_strPort = text;
        break;
    }
    UpdateInfoText();
}

// Lists the ports again, keeping the saved port if it is still present, and makes the shown entry
// the one in force. The dialog stays open.
void CSerialPortSet::OnReflashPort()
{
    FillPortList();
    m_nPortSel = Combo(IDC_CB_PORT)->currentIndex();
    m_strPort = Combo(IDC_CB_PORT)->currentText();
    UpdateInfoText();
    m_defs.m_nComPort = PortAt(m_nPortSel);
}

// The port is taken from m_defs rather than the combo; each selection has already put the same
// number there.
void CSerialPortSet::OnOk()
{
    CConfigFile cfg;
    cfg.nBaud = m_nBaud;
    cfg.nDataBits = m_nDataBits;
    cfg.nStopBits = m_nStopBits;
    cfg.nParity = m_nParity;
    cfg.nPort = m_defs.m_nComPort;
    // The selections stay in force when a file fails; the user may fix the folder and
    // press OK again.
    if (!SaveSettings(this, m_defs, m_strProgramDir, cfg))
        return;
    // The transfer mode is put in the tables before writing, so a failed write returns with it
    // already in force, as with the line settings.
    m_defs.m_bFastTransfers = m_pTransfers->Fast();
    QString error;
    if (!CTransferMode::Write(m_strProgramDir, m_defs.m_bFastTransfers, &error)) {
        VqMessageBox(this, QStringLiteral("The file %1 could not be written.\r\n%2")
                               .arg(QDir::toNativeSeparators(CTransferMode::PathIn(m_strProgramDir)), error),
                     QStringLiteral("Error"), MB_ICONERROR);
        return;
    }
    accept();
}

// Puts the port and settings text in force before writing, so a failed write still leaves them
// applied. The path is built from programDir here, so callers without this dialog, such as
// UseFoundDrive, can use it too.
bool CSerialPortSet::SaveSettings(QWidget *owner, CDefinitionTables &defs, const QString &programDir,
                                  const CConfigFile &cfg)
{
    defs.m_nComPort = cfg.nPort;
    defs.m_strCommSettings = cfg.SettingsText();
    const QString path = CProgramFolders::ConfigPathIn(programDir);
    QString error;
    if (cfg.Write(path, &error))
        return true;
    VqMessageBox(owner, QStringLiteral("The file %1 could not be written.\r\n%2").arg(QDir::toNativeSeparators(path), error),
                 QStringLiteral("Error"), MB_ICONERROR);
    return false;
}

void CSerialPortSet::keyPressEvent(QKeyEvent *event)
{
    // Only unmodified keys, or keys from the keypad, are handled here; for example, Ctrl+Enter
    // goes to the base class.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Escape:
            // Escape is the cancel command, and cancel here is "Reflash Port".
            OnReflashPort();
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OnOk();
            event->accept();
            return;
        default:
            break;
        }
    }
    CVqDialog::keyPressEvent(event);
}
