/*
 * Handles the main window's diagnostics actions. The traffic monitor is created on first use and
 * kept for later showings. The bus scan first makes sure the port is closed, asking the user when
 * SetPortControl's callbacks report it open. It then runs the scan window modally, with a UseFn
 * that forwards a chosen drive to ILineSettings::UseFoundDrive. Without SetPortControl, the
 * open-port question is skipped and only PortClosed decides.
 */
#include "gui/diag/CDiagActions.h"
#include "gui/diag/CBusScanWnd.h"
#include "gui/diag/CTrafficWnd.h"
#include "core/base/VqMessageBox.h"
#include "core/line/ILineSettings.h"
#include "core/series/CDefinitionTables.h"
#include "gui/look/CVqWindowPlace.h"

CDiagActions::CDiagActions(CDefinitionTables &defs, ILineSettings &settings, CTrafficLog &log, CTrafficTap &tap,
                           const QString &programDir, QWidget *owner)
    : m_defs(defs), m_settings(settings), m_log(log), m_tap(tap), m_strProgramDir(programDir), m_owner(owner)
{
}

// Defined here, where CTrafficWnd is a complete type, as the unique_ptr needs.
CDiagActions::~CDiagActions() = default;

void CDiagActions::OnTrafficMonitor()
{
    // Created once, then only shown again.
    if (!m_pTrafficWnd)
        m_pTrafficWnd = std::make_unique<CTrafficWnd>(m_log, &m_tap, m_defs, m_strProgramDir, m_owner);
    m_pTrafficWnd->ShowBeside();
}

void CDiagActions::OnBusScan()
{
    // The scan opens the port itself, at every setting it tries: an open port is closed
    // first, when the user agrees.
    if (m_IsPortOpen && m_ClosePort && m_IsPortOpen()) {
        // Names the port when Config has one.
        const QString port = m_defs.m_nComPort > 0 ? QStringLiteral("COM%1").arg(m_defs.m_nComPort) : QStringLiteral("The port");
        if (VqMessageBox(m_owner,
                         QStringLiteral("%1 is open. The bus scan needs the port for itself.\r\nClose the port and scan?").arg(port),
                         QStringLiteral("Bus scan"), MB_ICONQUESTION, MB_YESNO)
            != IDYES)
            return;
        // When closing fails, no scan runs.
        if (!m_ClosePort())
            return;
    }
    // The scan proceeds only once the line settings report the port closed.
    if (!m_settings.PortClosed())
        return;
    // The dialog lives on the stack for the length of the modal run, so the lambda's captured this
    // outlives it.
    CBusScanWnd dlg(m_defs, m_strProgramDir, &m_log,
                    [this](int com, const QString &settings, int id) { return m_settings.UseFoundDrive(com, settings, id); },
                    m_owner);
    CVqWindowPlace::Exec(&dlg, QString::fromLatin1(CBusScanWnd::SETTINGS_KEY), m_owner);
}
