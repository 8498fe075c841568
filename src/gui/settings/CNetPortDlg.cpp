/*
 * Builds a small dialog by hand rather than from a template: an address field prefilled from the
 * port map for the given COM number, and a COM number spin box. OK parses the address, refuses a
 * number the map lists as a serial device, and writes the address through the map. Only then does
 * SavedPort hold the number and the dialog accept. Any reason returned by these steps is shown in
 * a warning box, and the dialog stays open.
 */
#include "gui/settings/CNetPortDlg.h"
#include "core/base/VqMessageBox.h"
#include "core/line/CComPortMap.h"
#include "core/line/CNetAddress.h"
#include "gui/look/CVqDialog.h"
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

CNetPortDlg::CNetPortDlg(const QString &dataDir, int com, QWidget *parent) : QDialog(parent), m_strDataDir(dataDir)
{
    CVqDialog::ApplyToolLook(this, QStringLiteral("Network port"));
    const CComPortMap map(dataDir);
    m_pAddress = new QLineEdit(map.NetworkAddress(com), this);
    m_pAddress->setPlaceholderText(QStringLiteral("modbus-tcp://10.0.0.5"));
    // Wide enough for a typical long address, plus 16 pixels of margin.
    m_pAddress->setMinimumWidth(m_pAddress->fontMetrics().horizontalAdvance(QStringLiteral("rfc2217://plant-gateway-01:4001")) + 16);
    m_pNumber = new QSpinBox(this);
    m_pNumber->setRange(1, 255);
    m_pNumber->setPrefix(QStringLiteral("COM"));
    // Editing keeps the given number. A new port starts at the map's free number, raised to 1 if
    // FreeNumber returns 0 or less, so the 1..255 range holds.
    m_pNumber->setValue(com > 0 ? com : qMax(map.FreeNumber(), 1));

    auto *hint = new QLabel(QStringLiteral("socket://HOST:PORT  RTU frames over TCP (a serial device server)\n"
                                           "rfc2217://HOST:PORT  the same, line settings sent to the server\n"
                                           "modbus-tcp://HOST[:PORT]  a Modbus TCP gateway (port 502 by default);\n"
                                           "    the servo ID is the unit identifier"),
                            this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Address:"), m_pAddress);
    form->addRow(QStringLiteral("Port number:"), m_pNumber);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNetPortDlg::OnOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(buttons);
}

void CNetPortDlg::OnOk()
{
    const int com = m_pNumber->value();
    const CComPortMap map(m_strDataDir);
    CNetAddress address;
    // Parse returns an empty string on success and the reason otherwise. Each later check runs
    // only while why is still empty, so the first failure is the one shown.
    QString why = CNetAddress::Parse(m_pAddress->text(), &address);
    if (why.isEmpty()) {
        for (const ComPortEntry &e : map.Ports()) {
            // An entry without an address is a serial device. A number already held by a network
            // port passes, and SetNetworkPort gives it the new address.
            if (e.nCom == com && e.strAddress.isEmpty())
                why = QStringLiteral("COM%1 is the serial port %2. Please choose another number.").arg(com).arg(e.strDevice);
        }
    }
    if (why.isEmpty())
        why = map.SetNetworkPort(com, address.Text());
    if (!why.isEmpty()) {
        VqMessageBox(this, why, QStringLiteral("Warning"), MB_ICONWARNING);
        return;
    }
    m_nSaved = com;
    accept();
}
