#include "gui/diag/CDiagActions.h"
#include "gui/diag/CBusScanWnd.h"
#include "gui/diag/CTrafficWnd.h"
#include "core/line/ILineSettings.h"

CDiagActions::CDiagActions(CDefinitionTables &defs, ILineSettings &settings, CTrafficLog &log, CTrafficTap &tap,
                           const QString &programDir, QWidget *owner)
    : m_defs(defs), m_settings(settings), m_log(log), m_tap(tap), m_strProgramDir(programDir), m_owner(owner)
{
}

CDiagActions::~CDiagActions() = default;

void CDiagActions::OnTrafficMonitor()
{
    if (!m_pTrafficWnd)
        m_pTrafficWnd = std::make_unique<CTrafficWnd>(m_log, &m_tap, m_defs, m_strProgramDir, m_owner);
    m_pTrafficWnd->ShowBeside();
}

void CDiagActions::OnBusScan()
{
    // The scan opens the port itself, at every setting it tries.
    if (!m_settings.PortClosed())
        return;
    CBusScanWnd dlg(m_defs, m_strProgramDir, &m_log,
                    [this](int com, const QString &settings, int id) { return m_settings.UseFoundDrive(com, settings, id); },
                    m_owner);
    dlg.exec();
}
