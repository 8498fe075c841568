/*
 * Builds and runs the main window: a serial link, either the one passed in or a port the window
 * opens, is wrapped in a traffic tap, and that tap is the link handed to the communication engine
 * and the fast batch runner, with the monitor, trend feed and operation commands layered on the
 * engine. The constructor makes these objects and then calls InitDialog, whose start-up checks may
 * end the window so that exec() returns at once. The 20 ms tick timer drives the engine, which
 * writes back through the ICommView methods at the end. Texts for monitor controls are routed to
 * CMonitorPanel once it exists. The destructor takes things down in an order where each object
 * goes before what it holds a reference to.
 */
#include "gui/mainwnd/CQuorvantDlg.h"
#include "core/line/CCommEngine.h"
#include "core/line/CFastBatchRunner.h"
#include "core/line/CPortLink.h"
#include "core/line/CTrafficTap.h"
#include "gui/compare/CCompareDlg.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CStationFiles.h"
#include "core/series/CTransferMode.h"
#include "gui/diag/CDiagActions.h"
#include "gui/settings/CSettingsActions.h"
#include "core/series/CMonitor.h"
#include "core/series/COperationCommands.h"
#include "gui/look/CVqWindowPlace.h"
#include "gui/look/TplCQuorvantDlg.h"
#include "gui/mainwnd/CMainWindowKeys.h"
#include "core/base/VqMessageBox.h"
#include "gui/transfer/CTransferActions.h"
#include "core/record/CTrendFeed.h"
#include "gui/trend/CTrendWnd.h"
#include "gui/mainwnd/CMonitorPanel.h"
#include "gui/mainwnd/CWindowEnd.h"

#include <QContextMenuEvent>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The line is drawn 3 px wide in paintEvent, from x = -2 to 8 px short of the frame's width.
constexpr int LINE_Y = 30;  // the white line under the small buttons

}  // namespace

CQuorvantDlg::CQuorvantDlg(CDefinitionTables &defs, const QString &programDir, QWidget *parent,
                           ISerialLink *link)
    : CVqDialog(TPL_QUORVANT, parent), m_defs(defs)
{
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    m_strAppDir = programDir;
    // With no link given, the window owns a CPortLink in m_pOwnLink. Member order destroys it
    // after the tap that wraps it.
    if (!link) {
        m_pOwnLink = std::make_unique<CPortLink>(programDir);
        link = m_pOwnLink.get();
    }
    m_pTrafficLog = std::make_unique<CTrafficLog>();
    m_pTap = std::make_unique<CTrafficTap>(*link, *m_pTrafficLog);
    // The engine gives up on a request on its 101st tick, 100 ticks after sending it.
    m_pTap->SetTimeoutMs(TIMEOUT_TICKS * ENGINE_TICK_MS);
    // From here on the tap is the link: the engine and the runner both send through it, so the
    // traffic log sees every frame.
    m_pLink = m_pTap.get();
    m_pEngine = std::make_unique<CCommEngine>(defs, *m_pLink, *this);
    // Transfers as fast as the line allows, when chosen in Communication.
    m_pRunner = std::make_unique<CFastBatchRunner>(*m_pLink, m_pTap.get());
    m_pEngine->SetBatchRunner(m_pRunner.get());
    m_pMonitor = std::make_unique<CMonitor>(*m_pEngine);
    // The engine gets the monitor registered here, and the destructor clears it again before the
    // monitor is reset.
    m_pEngine->SetMonitor(m_pMonitor.get());
    m_pTrendFeed = std::make_unique<CTrendFeed>(*m_pMonitor, defs);
    m_pCommands = std::make_unique<COperationCommands>(*m_pEngine);
    m_pEnd = std::make_unique<CWindowEnd>(*this);

    // The controls are looked up before InitDialog, which reads and writes them.
    m_listParam = Ctl<QTreeWidget>(IDC_LIST_PARAM);
    m_treeGroup = Ctl<QTreeWidget>(IDC_TREE_GROUP);
    m_btnOpenPort = Ctl<QPushButton>(IDC_BTN_OPENPORT);
    m_btnConfig = Ctl<QPushButton>(IDC_BTN_CONFIG);
    m_staticPortState = Ctl<QLabel>(IDC_STATIC_PORTSTATE);
    m_staticPortInfo = Ctl<QLabel>(IDC_STATIC_PORTINFO);
    m_staticSeries = Ctl<QLabel>(IDC_STATIC_SERIES);

    // The ticks go on under a message box shown by a tick step, as the engine's steps
    // expect: each changes its flags before it shows a box.
    connect(&m_timer, &CTickTimer::Tick, this, [this] { m_pEngine->OnTimer(); });

    // Runs last, once every object it uses exists. A failed check sets m_bEnded instead of
    // throwing.
    InitDialog();
}

CQuorvantDlg::~CQuorvantDlg()
{
    // The timer is stopped first, so no tick reaches the engine while its parts are being
    // destroyed.
    m_timer.Stop();
    // A transfer on the runner's thread gives the line back first.
    if (m_pEngine->m_bLineLent)
        m_pEngine->CancelBatch();
    m_pEngine->SetBatchRunner(nullptr);
    m_pRunner.reset();
    // The tool windows hold references to the engine, the trend feed and the settings actions, so
    // they go first. m_pDiag is reset before m_pSettings because it was built on it.
    m_pCompare.reset();
    m_pTrendWnd.reset();
    m_pDiag.reset();
    // The engine lets go of the link before the link goes.
    m_pTransfer.reset();
    m_pSettings.reset();
    m_pEngine->SetMonitor(nullptr);
    m_pCommands.reset();
    m_pTrendFeed.reset();
    m_pMonitor.reset();
    // The engine is reset here, and member order then destroys m_pTap and m_pOwnLink only
    // afterwards.
    m_pEngine.reset();
}

int CQuorvantDlg::exec()
{
    // A start-up check ended the window, so it is never shown.
    if (m_bEnded)
        return QDialog::Rejected;
    const QString key = QStringLiteral("MainWindow");
    // The geometry saved under this key on the last close is restored, and it is saved again when
    // exec() returns.
    CVqWindowPlace::Restore(this, key, nullptr);
    const int result = CVqDialog::exec();
    CVqWindowPlace::Save(this, key);
    return result;
}

QString CQuorvantDlg::AboutEntryText()
{
    return QStringLiteral("About Velquist");
}

void CQuorvantDlg::InitDialog()
{
    AddSystemMenuEntry();

    m_strVersion = QStringLiteral("version:%1.%2.%3.%4")
                       .arg(VQ_VERSION_MAJOR)
                       .arg(VQ_VERSION_MINOR)
                       .arg(VQ_VERSION_PATCH)
                       .arg(VQ_VERSION_TWEAK);
    setWindowTitle(m_defs.m_strTitle + QStringLiteral("  ") + m_strVersion);

    // Any result other than STATION_OK ends the window before the port or the lists are touched.
    if (CStationFiles::Check(this, m_strAppDir, QDate::currentDate(), [this] { hide(); })
        != CStationFiles::STATION_OK) {
        m_bEnded = true;
        return;
    }

    if (!SerialLayerPresent()) {
        VqMessageBox(this, QStringLiteral("MSCOMM32.OCX is lost, Please install this file!"),
                     QStringLiteral("Warning"), MB_ICONWARNING);
        m_bEnded = true;
        return;
    }

    // The transfer mode is read before the link takes its settings, and the port is left closed
    // whatever state the link was in.
    m_defs.m_bFastTransfers = CTransferMode::ReadFast(m_strAppDir);
    m_pLink->SetSettings(m_defs.m_strCommSettings);
    if (m_pLink->IsOpen())
        m_pLink->Close();

    // For example, port 3 gives "COM3 port is close!". A port number of 0 or below gives the
    // invalid text.
    SetControlText(IDC_STATIC_PORTSTATE, m_defs.m_nComPort > 0
                                             ? QStringLiteral("COM%1 port is close!").arg(m_defs.m_nComPort)
                                             : QStringLiteral("COM port is invalid!"));
    // The \r\n becomes \n in SetControlText, because this control is a label.
    SetControlText(IDC_STATIC_PORTINFO, QStringLiteral("Serial Port information:\r\nCOM%1 ").arg(m_defs.m_nComPort)
                                            + m_defs.m_strCommSettings);
    SetControlText(IDC_STATIC_SERIES, m_defs.m_strSeriesCaption);

    CCommEngine &e = *m_pEngine;
    // The engine's port flags start at closed, matching the button text set next.
    e.m_bPortOpen = e.m_bPortWanted = e.m_bPortValid = e.m_bInvalidShown = 0;
    e.m_nLinkTicks = 0;
    SetControlText(IDC_BTN_OPENPORT, QStringLiteral("Open Port"));

    // BuildParamList sets the selected group to 0 and the list's columns, and FillParamList needs
    // both. m_bListReady lets later tree changes refill the list.
    BuildGroupTree();
    BuildParamList();
    FillParamList();
    m_bListReady = 1;

    // This creates the monitor panel, so the texts set by InitComm and the monitor's Reset below
    // reach the panel rather than the bare labels.
    ApplyColours();

    e.InitComm();
    m_pMonitor->Reset();

    const struct { int id; const char *text; } hints[] = {
        {IDC_BTN_SAVE, "Save the all parameter to your computer."},
        {IDC_BTN_LOAD, "Load the all parameter from your computer."},
        {IDC_BTN_ID, "Set the inverter address (ID)."},
        {IDC_BTN_READALL, "Read the all parameter form the current inverter."},
        {IDC_BTN_DOWNLOAD, "Download the all parameter to the current inverter."},
    };
    for (const auto &h : hints)
        Ctl(h.id)->setToolTip(QString::fromUtf8(h.text));

    // The event filter is installed only on the children that exist at this point, so controls
    // made later do not get it.
    ConnectControls();
    ConnectActionButtons();
    CMainWindowKeys::Give(*this);

    // The timer starts only after everything it drives is wired.
    m_timer.Start(ENGINE_TICK_MS);

    // setChecked emits no clicked signal, so the servo choice is sent explicitly.
    Ctl<QRadioButton>(IDC_RADIO_ACTIVE)->setChecked(true);
    m_pCommands->OnActiveServo();
    // The textChanged connection passes this to OnSpeedChange whenever the text actually changes.
    SetControlText(IDC_EDIT_SPEED, QStringLiteral("0"));
}

// On Linux the serial layer is the Qt SerialPort library, bound when the program loads;
// what remains to see is that the window has a serial link to drive.
bool CQuorvantDlg::SerialLayerPresent() const
{
    // This is true whenever the constructor has set a link.
    return m_pLink != nullptr;
}

void CQuorvantDlg::AddSystemMenuEntry()
{
#ifdef Q_OS_WIN
    const QString text = AboutEntryText();
    if (text.isEmpty())
        return;
    // winId() creates the native window if it does not exist yet, so the system menu can be had
    // before the window is shown.
    if (HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE)) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, reinterpret_cast<const wchar_t *>(text.utf16()));
    }
#endif
}

#ifdef Q_OS_WIN
bool CQuorvantDlg::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    const MSG *msg = static_cast<const MSG *>(message);
    // The low four bits of a WM_SYSCOMMAND wParam are the system's own, so they are masked off
    // before the command is compared.
    if (msg->message == WM_SYSCOMMAND && int(msg->wParam & 0xFFF0) == IDM_ABOUTBOX) {
        OnSysCommand(int(msg->wParam));
        *result = 0;
        return true;
    }
    return CVqDialog::nativeEvent(eventType, message, result);
}
#endif

// The window's background offers the tool windows and, where the platform gives the
// window no system menu of ours, the About entry.
void CQuorvantDlg::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is built anew on each right click, so an entry's enabled state follows its button
    // at that moment.
    QMenu menu(this);
    for (const ToolEntry &tool : m_ToolEntries) {
        QAction *action = menu.addAction(tool.strText);
        action->setShortcut(CMainWindowKeys::KeyOf(tool.nButtonId));
        action->setEnabled(Ctl(tool.nButtonId)->isEnabled());
        connect(action, &QAction::triggered, this, tool.open);
    }
    const QString text = AboutEntryText();
    if (!text.isEmpty()) {
        // The separator appears only when there are tool entries to set the About entry apart
        // from.
        if (!m_ToolEntries.empty())
            menu.addSeparator();
        QAction *about = menu.addAction(text);
        about->setData(IDM_ABOUTBOX);
        connect(about, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    }
    // An empty menu, with no tools and no About text, is not shown.
    if (!menu.isEmpty())
        menu.exec(event->globalPos());
}

// The button click and the menu entry run the same callable. The order of calls gives the menu its
// order.
void CQuorvantDlg::AddToolEntry(int buttonId, const QString &text, std::function<void()> open)
{
    auto *button = Ctl<QPushButton>(buttonId);
    button->setToolTip(text);
    connect(button, &QPushButton::clicked, this, open);
    m_ToolEntries.push_back({buttonId, text, std::move(open)});
}

void CQuorvantDlg::OnSysCommand(int nID)
{
    // This uses the same mask as nativeEvent, so a wParam forwarded from there matches.
    if ((nID & 0xFFF0) != IDM_ABOUTBOX)
        return;
    // If the settings actions are not made yet, the title is set but no box opens.
    m_defs.m_strAboutTitle = QStringLiteral("About Velquist");
    if (m_pSettings)
        m_pSettings->OnAbout();
}

void CQuorvantDlg::ApplyColours()
{
    for (int id : {IDC_LBL_SPEED, IDC_LBL_VOLTAGE, IDC_LBL_CURRENT, IDC_LBL_GIVEN, IDC_LBL_FEEDBACK,
                   IDC_STATIC_SERIES}) {
        QWidget *w = Ctl(id);
        w->setFont(TemplateFont("Arial", 12));
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        w->setPalette(pal);
    }
    // Labels and readouts share their lines.
    for (int id : {IDC_LBL_SPEED, IDC_LBL_VOLTAGE, IDC_LBL_CURRENT, IDC_LBL_GIVEN, IDC_LBL_FEEDBACK})
        qobject_cast<QLabel *>(Ctl(id))->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The readouts and the run information.
    m_pPanel = std::make_unique<CMonitorPanel>(*this);
}

void CQuorvantDlg::ConnectControls()
{
    connect(m_treeGroup, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { OnTreeSelChanged(item); });
    // Both signals are connected because either may fire without the other; the handler only
    // copies the hot row.
    connect(m_listParam, &QTreeWidget::currentItemChanged, this, [this] { OnListItemChanged(); });
    connect(m_listParam, &QTreeWidget::itemSelectionChanged, this, [this] { OnListItemChanged(); });
    // Mouse tracking makes MouseMove arrive with no button held, so m_nHotRow follows the pointer.
    m_listParam->viewport()->setMouseTracking(true);
    m_listParam->viewport()->installEventFilter(this);

    connect(Ctl<QRadioButton>(IDC_RADIO_ACTIVE), &QRadioButton::clicked, this, [this] { m_pCommands->OnActiveServo(); });
    connect(Ctl<QRadioButton>(IDC_RADIO_ALL), &QRadioButton::clicked, this, [this] { m_pCommands->OnAllServo(); });
    connect(Ctl<QLineEdit>(IDC_EDIT_SPEED), &QLineEdit::textChanged, this,
            [this](const QString &text) { m_pCommands->OnSpeedChange(text); });
    connect(Ctl<QPushButton>(IDC_BTN_SET), &QPushButton::clicked, this, [this] { OnSpeedSet(); });

    const struct { int id; int codeRow; } operations[] = {
        {IDC_BTN_ENABLE, OP_CODE_ENABLE}, {IDC_BTN_FORWARD, OP_CODE_FORWARD},
        {IDC_BTN_REVERSE, OP_CODE_REVERSE}, {IDC_BTN_STOP, OP_CODE_STOP}};
    // Without a command register the series takes no operation commands.
    const bool commands = COperationCommands::HasCommandRegister(m_defs);
    for (const auto &op : operations) {
        auto *button = Ctl<QPushButton>(op.id);
        button->setEnabled(commands);
        // codeRow is copied into the lambda, since op goes out of scope.
        const int codeRow = op.codeRow;
        connect(button, &QPushButton::clicked, this, [this, codeRow] { m_pCommands->OnOperation(codeRow); });
    }

    connect(m_btnOpenPort, &QPushButton::clicked, this, [this] { m_pEngine->OnOpenPort(); });

    // Enter is looked at before any control acts on it.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

// The buttons and the list double click whose work is done by the transfer and settings
// dialogs.
void CQuorvantDlg::ConnectActionButtons()
{
    // Both are built on the engine, and the tool entries below run after them.
    m_pTransfer = std::make_unique<CTransferActions>(m_defs, *m_pEngine, this);
    m_pSettings = std::make_unique<CSettingsActions>(m_defs, *m_pEngine, this, m_strAppDir);
    auto on = [this](int id, auto handler) {
        connect(Ctl<QPushButton>(id), &QPushButton::clicked, this, handler);
    };
    on(IDC_BTN_SAVE, [this] { m_pTransfer->OnSaveFile(); });
    on(IDC_BTN_LOAD, [this] { m_pTransfer->OnLoadFile(); });
    on(IDC_BTN_READALL, [this] { m_pTransfer->OnReadAll(); });
    on(IDC_BTN_DOWNLOAD, [this] { m_pTransfer->OnDownload(); });
    on(IDC_BTN_CONFIG, [this] { m_pSettings->OnCommConfig(); });
    on(IDC_BTN_ID, [this] { m_pSettings->OnServoId(); });
    connect(m_listParam, &QTreeWidget::itemDoubleClicked, this, [this] { m_pTransfer->OnParamDblClk(); });
    // The Compare window is made on the first click and kept, so later clicks only show it again.
    AddToolEntry(IDC_BTN_COMPARE, QStringLiteral("Compare"), [this] {
        if (!m_pCompare)
            m_pCompare = std::make_unique<CCompareDlg>(m_defs, *m_pEngine, this);
        m_pCompare->ShowBeside();
    });
    AddToolEntry(IDC_BTN_TREND, QStringLiteral("Trend"), [this] {
        if (!m_pTrendWnd) {
            m_pTrendWnd = std::make_unique<CTrendWnd>(*m_pTrendFeed, m_strAppDir, this);
            m_pTrendWnd->SetDriveText([this] { return DriveText(); });
        }
        m_pTrendWnd->ShowBeside();
    });
    // The diagnostics take references to the settings actions, the log and the tap, all of which
    // already exist here.
    m_pDiag = std::make_unique<CDiagActions>(m_defs, *m_pSettings, *m_pTrafficLog, *m_pTap, m_strAppDir, this);
    // The bus scan offers to close an open port, as Open port closes it.
    m_pDiag->SetPortControl([this] { return m_pEngine->m_bPortWanted != 0; }, [this] {
        m_pEngine->OnOpenPort();
        return m_pEngine->m_bPortWanted == 0;
    });
    AddToolEntry(IDC_BTN_TRAFFIC, QStringLiteral("Traffic monitor"), [this] { m_pDiag->OnTrafficMonitor(); });
    AddToolEntry(IDC_BTN_SCAN, QStringLiteral("Bus scan"), [this] { m_pDiag->OnBusScan(); });
}

// For a saved trend picture: "HMR400 Series Servo on COM1 (115200,N,8,1), servo ID 1".
QString CQuorvantDlg::DriveText() const
{
    // lastIndexOf gives -1 when a colon kind is absent, so qMax takes the later of the ASCII and
    // full-width colons. With neither present, mid(0) keeps the whole caption. For example, with
    // the caption shown, port 1, settings "115200,N,8,1" and ID 1, the result is the text in the
    // comment above; an empty series drops " on ".
    const QString &caption = m_defs.m_strSeriesCaption;  // "Servo Type：HMR400 Series Servo"
    const QString series = caption.mid(qMax(caption.lastIndexOf(u':'), caption.lastIndexOf(QChar(0xFF1A))) + 1).trimmed();
    return (series.isEmpty() ? QString() : series + QStringLiteral(" on "))
        + QStringLiteral("COM%1 (%2), servo ID %3").arg(m_defs.m_nComPort).arg(m_defs.m_strCommSettings).arg(m_pEngine->m_nServoId);
}

void CQuorvantDlg::OnSpeedSet()
{
    m_pCommands->OnSpeedSet(CtlText(IDC_EDIT_SPEED));
}

// The filter watches every child; it updates the hot row for the list's viewport and swallows
// Enter for all of them.
bool CQuorvantDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_listParam->viewport()) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick) {
            const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
            const QModelIndex index = m_listParam->indexAt(pos);
            // A point below the last row gives an invalid index, so the hot row becomes -1.
            m_nHotRow = index.isValid() ? index.row() : -1;
        } else if (event->type() == QEvent::Leave) {
            m_nHotRow = -1;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter sends the speed from the speed field and never closes the window; it
            // presses no button, not even the one with the focus.
            if (watched == Ctl(IDC_EDIT_SPEED))
                OnSpeedSet();
            // Returning true stops the key here, before the control or the dialog's default-button
            // handling sees it.
            return true;
        }
    }
    return CVqDialog::eventFilter(watched, event);
}

void CQuorvantDlg::keyPressEvent(QKeyEvent *event)
{
    // An Enter that reaches the dialog itself is accepted and dropped, so the dialog's own
    // handling neither accepts nor closes it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    CVqDialog::keyPressEvent(event);
}

// The close box and Escape.
void CQuorvantDlg::reject()
{
    // CWindowEnd may refuse to close, and then the window stays open. Otherwise it puts things
    // away before the base class closes the window.
    if (!m_pEnd->MayClose())
        return;
    m_pEnd->PutAway();
    CVqDialog::reject();
}

void CQuorvantDlg::EndNow()
{
    m_pEnd->EndNow();
}

void CQuorvantDlg::paintEvent(QPaintEvent *event)
{
    CVqDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(-2, LINE_Y, frameGeometry().width() - 8, LINE_Y);
}

// ---- ICommView ----------------------------------------------------------------------

void CQuorvantDlg::SetControlText(int id, const QString &text)
{
    // Before ApplyColours creates the panel, the panel's controls get their text directly like any
    // other control.
    if (m_pPanel && CMonitorPanel::Owns(id)) {
        m_pPanel->SetText(id, text);
        return;
    }
    // A label breaks its lines at \n alone.
    if (qobject_cast<QLabel *>(Ctl(id)))
        SetCtlText(id, QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    else
        SetCtlText(id, text);
}

void CQuorvantDlg::ShowFreshness(int id, int freshness, const QString &why)
{
    // Before the panel exists, freshness is dropped.
    if (m_pPanel)
        m_pPanel->SetFreshness(id, freshness, why);
}

void CQuorvantDlg::EnableControl(int id, bool enable)
{
    // An id with no control is ignored.
    if (QWidget *w = Ctl(id))
        w->setEnabled(enable);
}
