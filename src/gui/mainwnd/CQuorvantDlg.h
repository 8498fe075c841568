#pragma once
#include "core/line/CommTypes.h"
#include "core/base/CTickTimer.h"
#include "gui/look/CVqDialog.h"
#include <functional>
#include <memory>
#include <vector>

class CCommEngine;
class CCompareDlg;
class CFastBatchRunner;
class CDiagActions;
class CMonitor;
class CMonitorPanel;
class CWindowEnd;
class COperationCommands;
class CSettingsActions;
class CTrafficLog;
class CTrendFeed;
class CTrafficTap;
class CTransferActions;
class CTrendWnd;
class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;
class QLabel;
struct CDefinitionTables;

constexpr int IDM_ABOUTBOX = 0x0010;  // command of the About entry
constexpr int ENGINE_TICK_MS = 20;

// The main window: group tree and parameter list, Monitor and Run information panels,
// servo selection, speed set-point, operation commands, serial port and the transfer
// buttons. It owns the serial link, the communication engine that its 20 ms timer drives,
// and the monitor; it is the engine's view.
class CQuorvantDlg : public CVqDialog, public ICommView
{
    Q_OBJECT
public:
    // link: the serial link to use; without one the window opens its own serial port.
    CQuorvantDlg(CDefinitionTables &defs, const QString &programDir, QWidget *parent = nullptr,
                 ISerialLink *link = nullptr);
    ~CQuorvantDlg() override;

    // False when a start-up check ended the window; exec() then returns at once.
    bool IsInitialised() const { return !m_bEnded; }
    int exec() override;

    // ICommView
    void SetControlText(int id, const QString &text) override;
    void ShowFreshness(int id, int freshness, const QString &why) override;
    void EnableControl(int id, bool enable) override;
    void RefreshValues(int start, int count) override;
    QObject *MessageOwner() override { return this; }

    // Tree and list
    void BuildGroupTree();
    void BuildParamList();
    void FillParamList();

    void OnSpeedSet();
    // A tool window beyond the parameter work: its small button in the top row (with the
    // text as tooltip) and an entry of the same text in the right-click menu open it.
    void AddToolEntry(int buttonId, const QString &text, std::function<void()> open);

    // A system command; the About entry opens the About box.
    void OnSysCommand(int nID);
    // The text of the About entry; empty leaves the entry out.
    static QString AboutEntryText();

    CCommEngine &Engine() { return *m_pEngine; }
    CMonitor &Monitor() { return *m_pMonitor; }
    COperationCommands &Commands() { return *m_pCommands; }
    CTickTimer &TickTimer() { return m_timer; }
    // The traffic monitor's log.
    CTrafficLog &TrafficLog() { return *m_pTrafficLog; }
    // The trend's history, kept from the window's start: it fills from the first Open port.
    CTrendFeed &TrendFeed() { return *m_pTrendFeed; }
    CDiagActions &Diag() { return *m_pDiag; }
    CMonitorPanel &Panel() { return *m_pPanel; }
    // The Trend and Compare windows, once opened.
    CTrendWnd *TrendWindow() const { return m_pTrendWnd.get(); }
    CCompareDlg *CompareWindow() const { return m_pCompare.get(); }
    CFastBatchRunner &Runner() { return *m_pRunner; }
    // Ends the program now (a signal of the system): see CWindowEnd.
    void EndNow();

    QTreeWidget *m_listParam = nullptr;
    QTreeWidget *m_treeGroup = nullptr;
    QPushButton *m_btnOpenPort = nullptr;
    QPushButton *m_btnConfig = nullptr;
    QLabel *m_staticPortState = nullptr;
    QLabel *m_staticPortInfo = nullptr;
    QLabel *m_staticSeries = nullptr;
    QString m_strAppDir;
    QString m_strVersion;
    quint8 m_bListReady = 0;

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
#endif

private:
    void InitDialog();
    void AddSystemMenuEntry();
    bool SerialLayerPresent() const;
    void ApplyColours();
    void ConnectControls();
    void ConnectActionButtons();
    void SetListRow(int k, int row);
    void SetListValue(QTreeWidgetItem *item, int row);
    void OnTreeSelChanged(QTreeWidgetItem *item);
    void OnListItemChanged();
    QString DriveText() const;

    CDefinitionTables &m_defs;
    std::unique_ptr<ISerialLink> m_pOwnLink;
    std::unique_ptr<CTrafficLog> m_pTrafficLog;
    std::unique_ptr<CTrafficTap> m_pTap;  // wraps the link: every frame passes the traffic monitor
    ISerialLink *m_pLink = nullptr;
    std::unique_ptr<CCommEngine> m_pEngine;
    std::unique_ptr<CFastBatchRunner> m_pRunner;  // batches as fast as the line allows
    std::unique_ptr<CMonitor> m_pMonitor;
    std::unique_ptr<CMonitorPanel> m_pPanel;  // how the monitor's controls show its values
    std::unique_ptr<CTrendFeed> m_pTrendFeed;
    std::unique_ptr<COperationCommands> m_pCommands;
    std::unique_ptr<CTransferActions> m_pTransfer;
    std::unique_ptr<CSettingsActions> m_pSettings;
    std::unique_ptr<CTrendWnd> m_pTrendWnd;  // made when first opened; goes before the monitor
    std::unique_ptr<CCompareDlg> m_pCompare;  // made when first opened
    std::unique_ptr<CDiagActions> m_pDiag;
    std::unique_ptr<CWindowEnd> m_pEnd;
    struct ToolEntry {
        int nButtonId;
        QString strText;
        std::function<void()> open;
    };
    std::vector<ToolEntry> m_ToolEntries;  // in the order of their buttons
    CTickTimer m_timer;
    bool m_bEnded = false;
    bool m_bFilling = false;  // the list is being rebuilt: its changes are not the user's
    int m_nHotRow = -1;       // list row under the mouse pointer
};
