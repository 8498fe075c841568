#pragma once
#include "core/line/CComPortMap.h"
#include "core/series/CConfigFile.h"
#include "gui/look/CVqDialog.h"

#include <functional>
#include <memory>

struct CDefinitionTables;
class CTransferChoice;
class QComboBox;

// The serial settings dialog: the COM port among those the system has now, and the line
// settings. Every choice is in force at once in m_nComPort and m_strCommSettings (the
// port is closed while the dialog is open); only OK saves it in Init/Config.bin.
// Each opening starts from the file. "Reflash Port" and Escape list the ports again.
class CSerialPortSet : public CVqDialog
{
    Q_OBJECT
public:
    using PortSource = std::function<QList<ComPortEntry>()>;

    // ports: where the port list comes from; the system's ports (CComPortMap) by default.
    CSerialPortSet(CDefinitionTables &defs, const QString &programDir, QWidget *parent = nullptr,
                   PortSource ports = PortSource());
    ~CSerialPortSet() override;

    QString ConfigPath() const;
    // The port list's tooltip: the device, and its /dev/serial/by-id/ name on a second line.
    void OnReflashPort();
    void OnOk();
    // "Add network port...": a new network port, listed and chosen.
    void OnAddNetworkPort();
    // What OK does with settings: they are in force at once (port and line settings) and
    // saved in Init/Config.bin of programDir. On failure a box says why and false returns;
    // the settings stay in force.
    static bool SaveSettings(QWidget *owner, CDefinitionTables &defs, const QString &programDir,
                             const CConfigFile &cfg);

    // Selected index of each list
    int m_nBaud = 0, m_nDataBits = 0, m_nStopBits = 0, m_nParity = 0, m_nPortSel = 0;
    CConfigFile m_Saved;  // as read when the dialog opened
    QList<ComPortEntry> m_PortList;  // the last enumeration
    QString m_strBaud, m_strDataBits, m_strStopBits, m_strPort;
    QString m_strSettings;  // "115200,N,8,1"
    QString m_strInfo;      // the two-line information text
    // Paced or as fast as the line allows; saved by OK in Init/Transfers.ini.
    CTransferChoice &TransferChoice() const { return *m_pTransfers; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FillList(int id, const QStringList &items, int sel);
    void FillPortList();
    void UpdateInfoText();
    void ShowAddress();
    void OnSelChange(int id, int index);
    int PortAt(int sel) const;
    QComboBox *Combo(int id) const;

    CDefinitionTables &m_defs;
    QString m_strProgramDir;
    PortSource m_ports;
    std::unique_ptr<CTransferChoice> m_pTransfers;
};
