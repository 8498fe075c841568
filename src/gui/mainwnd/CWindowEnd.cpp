#include "gui/mainwnd/CWindowEnd.h"
#include "core/base/VqMessageBox.h"
#include "core/line/CCommEngine.h"
#include "core/record/CTrendFeed.h"
#include "gui/mainwnd/CQuorvantDlg.h"

#include <QCoreApplication>

const char *const CWindowEnd::QUESTION = "The port is open and the drive keeps its state. Close Velquist?";

bool CWindowEnd::MayClose()
{
    CCommEngine &engine = m_wnd.Engine();
    // Closing would cut a read-all or download short.
    if (engine.m_bBulkBusy) {
        VqMessageBox(&m_wnd, QString::fromUtf8("测试过程中，请耐心等待或选择结束测试！"), QString::fromUtf8("提示"),
                     MB_ICONWARNING);
        return false;
    }
    if (engine.m_bPortOpen
        && VqMessageBox(&m_wnd, QString::fromUtf8(QUESTION), QStringLiteral("Velquist"), MB_ICONQUESTION, MB_YESNO)
               != IDYES)
        return false;
    return true;
}

void CWindowEnd::PutAway()
{
    if (m_bPutAway)
        return;
    m_bPutAway = true;
    CCommEngine &engine = m_wnd.Engine();
    if (engine.m_bBulkBusy)
        engine.CancelBatch();
    m_wnd.TrendFeed().Recorder().Stop();
    if (engine.m_bPortWanted)
        engine.OnOpenPort();  // closes the port, as Close port does
    else if (engine.Link().IsOpen())
        engine.Link().Close();
}

void CWindowEnd::EndNow()
{
    PutAway();
    m_wnd.TickTimer().Stop();
    // Every event loop ends, the nested ones of dialogs and boxes first; none starts again.
    QCoreApplication::exit(0);
}
