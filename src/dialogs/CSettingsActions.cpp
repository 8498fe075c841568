/*
 * Carries out three main-window commands, each on one modal dialog: the serial port settings, the
 * servo ID and the About box. The port and ID dialogs change the definition tables or the engine,
 * and on acceptance the new state is written into the main window's labels through the engine's
 * view. The port settings refuse to open while the engine still wants the port open.
 */
#include "dialogs/CSettingsActions.h"
#include "comm/CCommEngine.h"
#include "definitions/CDefinitionTables.h"
#include "dialogs/CAboutDlg.h"
#include "dialogs/CModbusIDSetting.h"
#include "dialogs/CSerialPortSet.h"
#include "res/ResourceIds.h"
#include "res/VqMessageBox.h"

CSettingsActions::CSettingsActions(CDefinitionTables &defs, CCommEngine &engine, QWidget *owner,
                                   const QString &programDir)
    : m_defs(defs), m_engine(engine), m_owner(owner), m_strProgramDir(programDir)
{
}

void CSettingsActions::OnCommConfig()
{
    // The settings may change only while the port is closed.
    if (m_engine.m_bPortWanted) {
        VqMessageBox(m_owner, QStringLiteral("Please close port!"), QStringLiteral("Warning"), MB_ICONWARNING);
        return;
    }
    // The dialog edits m_defs; the labels below are rebuilt from its port number and settings text
    // only after it is accepted.
    CSerialPortSet dlg(m_defs, m_strProgramDir, m_owner);
    if (dlg.exec() != QDialog::Accepted)
        return;
    ICommView &view = m_engine.View();
    view.SetControlText(IDC_STATIC_PORTINFO,
                        QString::fromUtf8("Serial Port information\xEF\xBC\x9A\r\nCOM%1 ").arg(m_defs.m_nComPort)
                            + m_defs.m_strCommSettings);
    // A port number of zero or below is shown as invalid rather than closed.
    view.SetControlText(IDC_STATIC_PORTSTATE, m_defs.m_nComPort <= 0
                                                  ? QStringLiteral("COM port is invalid!")
                                                  : QStringLiteral("COM%1 port is close!").arg(m_defs.m_nComPort));
}

void CSettingsActions::OnServoId()
{
    CModbusIDSetting dlg(m_engine.m_nServoId, m_owner);
    // The ID is taken by the dialog either way; the target label changes only when a servo is
    // active.
    if (dlg.exec() == QDialog::Accepted && m_engine.m_bActiveServo == 1)
        m_engine.View().SetControlText(
            IDC_STATIC_TARGET,
            QStringLiteral("The servo of device ID \"%1\" will respond to these commands.").arg(m_engine.m_nServoId));
}

void CSettingsActions::OnAbout()
{
    // Set before the dialog is built, as it is handed m_defs.
    m_defs.m_strAboutTitle = QStringLiteral("About Velquist");
    CAboutDlg dlg(m_defs, m_owner);
    dlg.exec();
}
