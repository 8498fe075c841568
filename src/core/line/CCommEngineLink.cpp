#include "core/line/CCommEngine.h"
#include "core/line/CommLog.h"
#include "core/series/CDefinitionTables.h"
#include "core/base/ResourceIds.h"
#include "core/base/VqMessageBox.h"

// The port as the window sees it: opened and closed by the user, connected, lost and
// warned about; and the boxes the engine shows.

namespace {
constexpr int LINK_CHECK_TICKS = 5; // the port is looked after every 5th tick (100 ms)
}

// ---- link supervision ---------------------------------------------------------------

void CCommEngine::OnOpenPort()
{
    CDefinitionTables &defs = Defs();
    if (m_bBulkBusy) {
        ShowWarning(QStringLiteral("Other task is runing\r\nPlease wait a moment\r\n"), MB_ICONEXCLAMATION);
        return;
    }
    if (!m_bPortWanted) {
        // Settings the system cannot give the line: the port stays closed.
        const QString unavailable = Link().SettingsUnavailable(defs.m_strCommSettings);
        if (!unavailable.isEmpty()) {
            ShowWarning(unavailable, MB_ICONWARNING);
            return;
        }
        m_bPortWanted = 1;
        Link().SetSettings(defs.m_strCommSettings);
        View().SetControlText(IDC_BTN_OPENPORT, QStringLiteral("Close port"));
    } else {
        m_bPortWanted = 0;
        m_bPortValid = 0;
        m_bPortOpen = 0;
        m_bInvalidShown = 0;
        m_nQuietTicks = 0;
        m_bConnecting = 0;
        // The request on the line gets no answer on a closed port: it ends now, so that its
        // time-out cannot warn after the next Open port.
        if (m_bLineBusy) {
            DropTransaction();
            m_bBroadcast = 0;
        }
        View().SetControlText(IDC_BTN_OPENPORT, QStringLiteral("Open port"));
        // Closing also gives up a connection still being made.
        if (Link().IsOpen() || Link().IsConnecting())
            Link().Close();
        if (defs.m_nComPort > 0)
            SetPortStateText(QStringLiteral("COM%1 port is close!").arg(defs.m_nComPort));
        else
            SetPortStateText(QStringLiteral("COM port is invalid!"));
    }
    View().SetControlText(IDC_STATIC_PORTINFO,
                          QStringLiteral("Serial Port information:\r\nCOM%1 ").arg(defs.m_nComPort)
                              + defs.m_strCommSettings);
}

void CCommEngine::SuperviseLink()
{
    if (!m_bPortWanted)
        return;
    // A network connection is looked after on every tick: it is made in the background,
    // and one that drops ends the waiting at once.
    if (m_bPortOpen && Link().IsNetwork() && !Link().IsOpen()) {
        LinkLost();
        return;
    }
    if (m_bConnecting) {
        if (!Link().IsConnecting())
            Connected();
        return;
    }
    if (++m_nLinkTicks < LINK_CHECK_TICKS)
        return;
    m_nLinkTicks = 0;

    const int com = Defs().m_nComPort;
    if (com != 0) {
        m_bPortValid = 1;
        if (m_bPortOpen)
            return;
        if (!Link().IsOpen()) {
            QString error;
            const bool opened = Link().Open(com, &error);
            if (opened && Link().IsConnecting()) {
                m_bConnecting = 1;
                SetPortStateText(QStringLiteral("COM%1 port is connecting...").arg(com));
                return;
            }
            if (!opened && Link().IsNetwork()) {
                m_bConnecting = 1;
                Connected();  // says why it failed
                return;
            }
            if (!opened) {
                qCDebug(lcComm) << "open of COM" << com << "failed:" << error;
                m_bPortWanted = 0;
                // One box: why, where the system tells (no permission, held by another
                // program), else that the port is not there to be opened.
                const QString advice = Link().OpenFailureAdvice();
                ShowWarning(advice.isEmpty()
                                ? QStringLiteral("COM%1 port is invalid! Please select the correct com port!").arg(com)
                                : advice,
                            MB_ICONEXCLAMATION);
                SetPortStateText(QStringLiteral("COM%1 port is invaild!").arg(com));
                View().SetControlText(IDC_BTN_OPENPORT, QStringLiteral("Open port"));
                return;
            }
        }
        const QByteArray stale = Link().ReadAll();
        if (!stale.isEmpty())
            qCDebug(lcComm) << "discarded on opening:" << stale.toHex(' ');
        m_bPortOpen = 1;
        m_nQuietTicks = 0;  // a port opened afresh holds no late answer
        SetPortStateText(QStringLiteral("COM%1 port is connected!").arg(com));
        return;
    }

    if (m_bPortValid) {
        m_bInvalidShown = 0;
        m_bPortOpen = 0;
    }
    if (!m_bInvalidShown) {
        m_bInvalidShown = 1;
        SetPortStateText(QStringLiteral("COM port is invalid!"));
    }
    m_bPortValid = 0;
    if (Link().IsOpen())
        Link().Close();
}

void CCommEngine::Connected()
{
    m_bConnecting = 0;
    const int com = Defs().m_nComPort;
    if (!Link().IsOpen()) {
        // One box that names the host and the reason; the port stays closed.
        m_bPortWanted = 0;
        const QString text = QStringLiteral("COM%1 %2.").arg(com).arg(Link().Failure());
        Link().Close();  // the traffic monitor notes why
        SetPortStateText(QStringLiteral("COM%1 port is invaild!").arg(com));
        View().SetControlText(IDC_BTN_OPENPORT, QStringLiteral("Open port"));
        ShowWarning(text, MB_ICONEXCLAMATION);
        return;
    }
    const QByteArray stale = Link().ReadAll();
    if (!stale.isEmpty())
        qCDebug(lcComm) << "discarded on connecting:" << stale.toHex(' ');
    m_bPortOpen = 1;
    m_nQuietTicks = 0;
    SetPortStateText(QStringLiteral("COM%1 port is connected!").arg(com));
}

void CCommEngine::LinkLost()
{
    const int com = Defs().m_nComPort;
    // The request on the line gets no answer now: it ends at once, and so does a batch,
    // rather than each request waiting out its time-out. Nothing is sent again.
    if (m_bLineBusy) {
        NoteBatchReply(BR_TIMEOUT);
        DropTransaction();
        m_bBroadcast = 0;
    }
    m_bPortOpen = 0;
    m_bPortWanted = 0;
    m_bPortValid = 0;
    m_nQuietTicks = 0;
    if (m_bReadAll || m_bDownloadAll)
        CancelBatch();
    FreeQueue();
    const QString text = QStringLiteral("COM%1 %2.\r\nPress Open port to connect again.").arg(com).arg(Link().Failure());
    Link().Close();  // the traffic monitor notes why
    SetPortStateText(QStringLiteral("COM%1 port is disconnected!").arg(com));
    View().SetControlText(IDC_BTN_OPENPORT, QStringLiteral("Open port"));
    ShowWarning(text, MB_ICONEXCLAMATION);
}

void CCommEngine::ShowWarning(const QString &text, int icon)
{
    VqMessageBox(View().MessageOwner(), text, QStringLiteral("Warning"), icon);
}

// The box names the drive that went silent, and goes once it answers again: a box left
// up after the line recovered would tell of a fault that is over.
void CCommEngine::WarnTimeout(int slave)
{
    if (m_bPortWanted && !m_bTimeoutShown) {
        // Disarmed before the box: ticks go on inside it.
        m_bTimeoutShown = 1;
        m_nTimeoutRearm = TIMEOUT_REARM;
        ShowTimeoutWarning(slave);
    }
}

void CCommEngine::ShowTimeoutWarning(int slave)
{
    VqMessage box;
    box.owner = View().MessageOwner();
    box.text = QStringLiteral("Communication time out!");
    box.detail = QStringLiteral("No answer from servo ID %1 on COM%2.").arg(slave).arg(Defs().m_nComPort);
    box.caption = QStringLiteral("Warning");
    box.icon = MB_ICONERROR;
    const int answers = m_nAnswers;
    box.dismissWhen = [this, answers] { return m_nAnswers != answers; };
    VqMessageBox(box);
}

void CCommEngine::SetPortStateText(const QString &text)
{
    View().SetControlText(IDC_STATIC_PORTSTATE, text);
}
