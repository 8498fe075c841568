/*
 * Carries out the main window's settings commands on the shared definition tables and comm engine.
 * The Config and found-drive paths both require a closed port, which PortClosed checks. They save
 * through CSerialPortSet::SaveSettings and refresh the port labels with ShowPortSettings. The ID
 * path hands a local copy of the engine's ID to the dialog and writes it back through SetServoId
 * only on OK.
 */
#include "gui/settings/CSettingsActions.h"
#include "core/line/CCommEngine.h"
#include "core/series/CConfigFile.h"
#include "core/series/CDefinitionTables.h"
#include "gui/settings/CAboutDlg.h"
#include "gui/settings/CModbusIDSetting.h"
#include "gui/settings/CSerialPortSet.h"
#include "core/base/ResourceIds.h"
#include "core/base/VqMessageBox.h"

CSettingsActions::CSettingsActions(CDefinitionTables &defs, CCommEngine &engine, QWidget *owner,
                                   const QString &programDir)
    : m_defs(defs), m_engine(engine), m_owner(owner), m_strProgramDir(programDir)
{
}

// Tests whether the engine wants the port open, not whether the link is open. While it is wanted,
// a warning box appears and false is returned.
bool CSettingsActions::PortClosed()
{
    if (!m_engine.m_bPortWanted)
        return true;
    VqMessageBox(m_owner, QStringLiteral("Please close port!"), QStringLiteral("Warning"), MB_ICONWARNING);
    return false;
}

void CSettingsActions::OnCommConfig()
{
    // The settings may change only while the port is closed.
    if (!PortClosed())
        return;
    CSerialPortSet dlg(m_defs, m_strProgramDir, m_owner);
    if (dlg.exec() != QDialog::Accepted)
        return;
    ShowPortSettings();
}

void CSettingsActions::ShowPortSettings()
{
    ICommView &view = m_engine.View();
    // The text is the caption, a line break, then for example "COM3 115200,N,8,1". A port number
    // of 0 or less reads as invalid in the state label.
    view.SetControlText(IDC_STATIC_PORTINFO,
                        QString::fromUtf8("Serial Port information\xEF\xBC\x9A\r\nCOM%1 ").arg(m_defs.m_nComPort)
                            + m_defs.m_strCommSettings);
    view.SetControlText(IDC_STATIC_PORTSTATE, m_defs.m_nComPort <= 0
                                                  ? QStringLiteral("COM port is invalid!")
                                                  : QStringLiteral("COM%1 port is close!").arg(m_defs.m_nComPort));
}

void CSettingsActions::OnServoId()
{
    // The dialog edits a local copy, so Cancel leaves the engine's ID untouched.
    int id = m_engine.m_nServoId;
    CModbusIDSetting dlg(id, m_owner);
    if (dlg.exec() == QDialog::Accepted)
        SetServoId(id);
}

void CSettingsActions::SetServoId(int id)
{
    m_engine.m_nServoId = id;
    // The target label is rewritten only when the active-servo flag equals 1; otherwise only the
    // stored ID changes.
    if (m_engine.m_bActiveServo == 1)
        m_engine.View().SetControlText(
            IDC_STATIC_TARGET,
            QStringLiteral("The servo of device ID \"%1\" will respond to these commands.").arg(m_engine.m_nServoId));
}

bool CSettingsActions::UseFoundDrive(int com, const QString &settings, int id)
{
    if (!PortClosed())
        return false;
    CConfigFile cfg;
    // Settings text that CConfigFile refuses stops here, before anything is put in force.
    if (!cfg.SetSettingsText(settings)) {
        VqMessageBox(m_owner, QStringLiteral("The line settings %1 cannot be saved in Config.").arg(settings),
                     QStringLiteral("Warning"), MB_ICONWARNING);
        return false;
    }
    cfg.nPort = com;
    const bool saved = CSerialPortSet::SaveSettings(m_owner, m_defs, m_strProgramDir, cfg);
    // In force even when the file failed, as the Config dialog leaves them.
    ShowPortSettings();
    if (!saved)
        return false;
    SetServoId(id);
    return true;
}

void CSettingsActions::OnAbout()
{
    // Sets the caption that the About box reads from the tables.
    m_defs.m_strAboutTitle = QStringLiteral("About Velquist");
    CAboutDlg dlg(m_defs, m_owner);
    dlg.exec();
}
