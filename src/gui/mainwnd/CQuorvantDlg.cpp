#include "gui/mainwnd/CQuorvantDlg.h"
#include "core/line/CCommEngine.h"
#include "core/line/CPortLink.h"
#include "core/line/CTrafficTap.h"
#include "gui/compare/CCompareDlg.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CStationFiles.h"
#include "gui/diag/CDiagActions.h"
#include "gui/settings/CSettingsActions.h"
#include "core/series/CMonitor.h"
#include "core/series/COperationCommands.h"
#include "core/series/CValueFormat.h"
#include "core/series/CWriteRule.h"
#include "gui/look/CVqWindowPlace.h"
#include "gui/look/TplCQuorvantDlg.h"
#include "gui/mainwnd/CMainWindowKeys.h"
#include "core/base/VqMessageBox.h"
#include "gui/transfer/CTransferActions.h"
#include "core/record/CTrendFeed.h"
#include "gui/trend/CTrendWnd.h"

#include <QContextMenuEvent>
#include <QDate>
#include <QHeaderView>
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

const QColor READOUT_RED(224, 0, 0);
constexpr int LINE_Y = 30;  // the white line under the small buttons
constexpr int RUN_STATE_POINTS = 20;
constexpr int RUN_INFO_POINTS = 12;

struct ListColumn {
    int width;
    Qt::Alignment align;
};
const ListColumn LIST_COLUMNS[] = {
    {25, Qt::AlignHCenter}, {80, Qt::AlignHCenter}, {200, Qt::AlignLeft},
    {70, Qt::AlignHCenter}, {70, Qt::AlignHCenter}, {300, Qt::AlignLeft},
};
constexpr int COL_VALUE = 4;

}  // namespace

CQuorvantDlg::CQuorvantDlg(CDefinitionTables &defs, const QString &programDir, QWidget *parent,
                           ISerialLink *link)
    : CVqDialog(TPL_QUORVANT, parent), m_defs(defs)
{
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    m_strAppDir = programDir;
    if (!link) {
        m_pOwnLink = std::make_unique<CPortLink>(programDir);
        link = m_pOwnLink.get();
    }
    m_pTrafficLog = std::make_unique<CTrafficLog>();
    m_pTap = std::make_unique<CTrafficTap>(*link, *m_pTrafficLog);
    // The engine gives up on a request on its 101st tick, 100 ticks after sending it.
    m_pTap->SetTimeoutMs(TIMEOUT_TICKS * ENGINE_TICK_MS);
    m_pLink = m_pTap.get();
    m_pEngine = std::make_unique<CCommEngine>(defs, *m_pLink, *this);
    m_pMonitor = std::make_unique<CMonitor>(*m_pEngine);
    m_pEngine->SetMonitor(m_pMonitor.get());
    m_pTrendFeed = std::make_unique<CTrendFeed>(*m_pMonitor, defs);
    m_pCommands = std::make_unique<COperationCommands>(*m_pEngine);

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

    InitDialog();
}

CQuorvantDlg::~CQuorvantDlg()
{
    m_timer.Stop();
    m_pTrendWnd.reset();
    m_pDiag.reset();
    // The engine lets go of the link before the link goes.
    m_pTransfer.reset();
    m_pSettings.reset();
    m_pEngine->SetMonitor(nullptr);
    m_pCommands.reset();
    m_pTrendFeed.reset();
    m_pMonitor.reset();
    m_pEngine.reset();
}

int CQuorvantDlg::exec()
{
    if (m_bEnded)
        return QDialog::Rejected;
    const QString key = QStringLiteral("MainWindow");
    CVqWindowPlace::Restore(this, key, nullptr);
    const int result = CVqDialog::exec();
    CVqWindowPlace::Save(this, key);
    return result;
}

QString CQuorvantDlg::AboutEntryText()
{
    return QStringLiteral("About Ferlane");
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

    m_pLink->SetSettings(m_defs.m_strCommSettings);
    if (m_pLink->IsOpen())
        m_pLink->Close();

    SetControlText(IDC_STATIC_PORTSTATE, m_defs.m_nComPort > 0
                                             ? QStringLiteral("COM%1 port is close!").arg(m_defs.m_nComPort)
                                             : QStringLiteral("COM port is invalid!"));
    SetControlText(IDC_STATIC_PORTINFO, QStringLiteral("Serial Port information:\r\nCOM%1 ").arg(m_defs.m_nComPort)
                                            + m_defs.m_strCommSettings);
    SetControlText(IDC_STATIC_SERIES, m_defs.m_strSeriesCaption);

    CCommEngine &e = *m_pEngine;
    e.m_bPortOpen = e.m_bPortWanted = e.m_bPortValid = e.m_bInvalidShown = 0;
    e.m_nLinkTicks = 0;
    SetControlText(IDC_BTN_OPENPORT, QStringLiteral("Open Port"));

    BuildGroupTree();
    BuildParamList();
    FillParamList();
    m_bListReady = 1;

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

    ConnectControls();
    ConnectActionButtons();
    CMainWindowKeys::Give(*this);

    m_timer.Start(ENGINE_TICK_MS);

    Ctl<QRadioButton>(IDC_RADIO_ACTIVE)->setChecked(true);
    m_pCommands->OnActiveServo();
    SetControlText(IDC_EDIT_SPEED, QStringLiteral("0"));
}

// On Linux the serial layer is the Qt SerialPort library, bound when the program loads;
// what remains to see is that the window has a serial link to drive.
bool CQuorvantDlg::SerialLayerPresent() const
{
    return m_pLink != nullptr;
}

void CQuorvantDlg::AddSystemMenuEntry()
{
#ifdef Q_OS_WIN
    const QString text = AboutEntryText();
    if (text.isEmpty())
        return;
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
    QMenu menu(this);
    for (const ToolEntry &tool : m_ToolEntries) {
        QAction *action = menu.addAction(tool.strText);
        action->setShortcut(CMainWindowKeys::KeyOf(tool.nButtonId));
        action->setEnabled(Ctl(tool.nButtonId)->isEnabled());
        connect(action, &QAction::triggered, this, tool.open);
    }
    const QString text = AboutEntryText();
    if (!text.isEmpty()) {
        if (!m_ToolEntries.empty())
            menu.addSeparator();
        QAction *about = menu.addAction(text);
        about->setData(IDM_ABOUTBOX);
        connect(about, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    }
    if (!menu.isEmpty())
        menu.exec(event->globalPos());
}

void CQuorvantDlg::AddToolEntry(int buttonId, const QString &text, std::function<void()> open)
{
    auto *button = Ctl<QPushButton>(buttonId);
    button->setToolTip(text);
    connect(button, &QPushButton::clicked, this, open);
    m_ToolEntries.push_back({buttonId, text, std::move(open)});
}

void CQuorvantDlg::OnSysCommand(int nID)
{
    if ((nID & 0xFFF0) != IDM_ABOUTBOX)
        return;
    m_defs.m_strAboutTitle = QStringLiteral("About Velquist");
    if (m_pSettings)
        m_pSettings->OnAbout();
}

void CQuorvantDlg::ApplyColours()
{
    auto colour = [this](int id, int points, const QColor &text) {
        QWidget *w = Ctl(id);
        w->setFont(TemplateFont("Arial", points));
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, text);
        w->setPalette(pal);
    };
    for (int id : {IDC_LBL_SPEED, IDC_LBL_VOLTAGE, IDC_LBL_CURRENT, IDC_LBL_GIVEN, IDC_LBL_FEEDBACK,
                   IDC_RUN_INFO, IDC_STATIC_SERIES})
        colour(id, 12, Qt::black);
    // Labels and readouts share their lines.
    for (int id : {IDC_LBL_SPEED, IDC_LBL_VOLTAGE, IDC_LBL_CURRENT, IDC_LBL_GIVEN, IDC_LBL_FEEDBACK})
        qobject_cast<QLabel *>(Ctl(id))->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    colour(IDC_RUN_STATE, RUN_STATE_POINTS, READOUT_RED);
    FitFont(IDC_RUN_INFO, RUN_INFO_POINTS, CtlText(IDC_RUN_INFO));
    for (int id : {IDC_MON_SPEED, IDC_MON_VOLTAGE, IDC_MON_CURRENT, IDC_MON_GIVEN, IDC_MON_FEEDBACK}) {
        colour(id, 15, READOUT_RED);
        QWidget *w = Ctl(id);
        qobject_cast<QLabel *>(w)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, Qt::white);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
}

void CQuorvantDlg::ConnectControls()
{
    connect(m_treeGroup, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { OnTreeSelChanged(item); });
    connect(m_listParam, &QTreeWidget::currentItemChanged, this, [this] { OnListItemChanged(); });
    connect(m_listParam, &QTreeWidget::itemSelectionChanged, this, [this] { OnListItemChanged(); });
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
    AddToolEntry(IDC_BTN_COMPARE, QStringLiteral("Compare"), [this] {
        CCompareDlg dlg(m_defs, *m_pEngine, this);
        CVqWindowPlace::Exec(&dlg, QStringLiteral("Compare"), this);
    });
    AddToolEntry(IDC_BTN_TREND, QStringLiteral("Trend"), [this] {
        if (!m_pTrendWnd) {
            m_pTrendWnd = std::make_unique<CTrendWnd>(*m_pTrendFeed, m_strAppDir, this);
            m_pTrendWnd->SetDriveText([this] { return DriveText(); });
        }
        m_pTrendWnd->ShowBeside();
    });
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
    const QString &caption = m_defs.m_strSeriesCaption;  // "Servo Type：HMR400 Series Servo"
    const QString series = caption.mid(qMax(caption.lastIndexOf(u':'), caption.lastIndexOf(QChar(0xFF1A))) + 1).trimmed();
    return (series.isEmpty() ? QString() : series + QStringLiteral(" on "))
        + QStringLiteral("COM%1 (%2), servo ID %3").arg(m_defs.m_nComPort).arg(m_defs.m_strCommSettings).arg(m_pEngine->m_nServoId);
}

void CQuorvantDlg::OnSpeedSet()
{
    m_pCommands->OnSpeedSet(CtlText(IDC_EDIT_SPEED));
}

bool CQuorvantDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_listParam->viewport()) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick) {
            const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
            const QModelIndex index = m_listParam->indexAt(pos);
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
            return true;
        }
    }
    return CVqDialog::eventFilter(watched, event);
}

void CQuorvantDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    CVqDialog::keyPressEvent(event);
}

// Closing (the close box, Escape) would cut a read-all or download short.
void CQuorvantDlg::reject()
{
    if (m_pEngine->m_bBulkBusy) {
        VqMessageBox(this, QString::fromUtf8("测试过程中，请耐心等待或选择结束测试！"),
                     QString::fromUtf8("提示"), MB_ICONWARNING);
        return;
    }
    CVqDialog::reject();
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
    // A label breaks its lines at \n alone.
    if (qobject_cast<QLabel *>(Ctl(id)))
        SetCtlText(id, QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    else
        SetCtlText(id, text);
    if (id == IDC_RUN_STATE)
        FitFont(IDC_RUN_STATE, RUN_STATE_POINTS, text);
    else if (id == IDC_RUN_INFO)
        FitFont(IDC_RUN_INFO, RUN_INFO_POINTS, text);
}

// The run-state word is large, but an alarm's description can be a sentence, and the
// run information's first text (the template's) runs to three lines: the font shrinks
// until the whole text fits the control.
void CQuorvantDlg::FitFont(int id, int points, const QString &text)
{
    // The blanked phase of a blinking word keeps the font; a text seen last time keeps it too.
    if (text.isEmpty() || text == m_FittedText.value(id))
        return;
    m_FittedText.insert(id, text);
    QWidget *w = Ctl(id);
    QFont f = TemplateFont("Arial", points);
    const QRect box = w->contentsRect();
    while (f.pixelSize() > 9) {
        const QRect need = QFontMetrics(f).boundingRect(box, Qt::AlignHCenter | Qt::TextWordWrap, text);
        if (need.width() <= box.width() && need.height() <= box.height())
            break;
        f.setPixelSize(f.pixelSize() - 1);
    }
    w->setFont(f);
}

void CQuorvantDlg::EnableControl(int id, bool enable)
{
    if (QWidget *w = Ctl(id))
        w->setEnabled(enable);
}

// ---- group tree and parameter list -----------------------------------------------------

void CQuorvantDlg::BuildGroupTree()
{
    m_treeGroup->clear();
    m_treeGroup->setColumnCount(1);
    m_treeGroup->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_treeGroup->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_treeGroup->header()->setStretchLastSection(false);
    auto *root = new QTreeWidgetItem(QStringList{QStringLiteral("Default Servo@1")});
    m_treeGroup->addTopLevelItem(root);
    for (int i = 0; i < qMin(m_defs.m_nGroupCount, GROUP_MAX); ++i)
        root->addChild(new QTreeWidgetItem(QStringList{m_defs.m_Group[i].strName}));
    root->setExpanded(true);
    m_treeGroup->setCurrentItem(root);
}

void CQuorvantDlg::BuildParamList()
{
    QHeaderView *header = m_listParam->header();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    m_listParam->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listParam->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listParam->setUniformRowHeights(true);
    // Grid lines between the cells; an item style sheet drops the selection colours, so
    // they are given again.
    m_listParam->setStyleSheet(QStringLiteral(
        "QTreeView::item { border-right: 1px solid #d4d4d4; border-bottom: 1px solid #d4d4d4; }"
        "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));

    const QString *title = m_defs.m_ParamText[0];
    const QStringList titles = {QStringLiteral("  "), title[PT_CODE], title[PT_NAME], title[PT_DEFAULT],
                                QStringLiteral("Value"), title[PT_RANGE]};
    m_listParam->setColumnCount(int(titles.size()));
    auto *headerItem = new QTreeWidgetItem(titles);
    for (int c = 0; c < int(titles.size()); ++c)
        headerItem->setTextAlignment(c, LIST_COLUMNS[c].align | Qt::AlignVCenter);
    m_listParam->setHeaderItem(headerItem);
    for (int c = 0; c < int(titles.size()); ++c)
        m_listParam->setColumnWidth(c, LIST_COLUMNS[c].width);
    // A 32-bit default or value shows whole in the list's font.
    const int number = m_listParam->fontMetrics().horizontalAdvance(QStringLiteral("-2147483648.0")) + 8;
    for (int c : {3, COL_VALUE})
        m_listParam->setColumnWidth(c, qMax(LIST_COLUMNS[c].width, number));

    m_defs.m_nSelGroup = 0;
    m_defs.m_nSelRow = -1;
    CCommEngine &e = *m_pEngine;
    e.m_bWritePending = 0;
    e.m_nWriteValue = 0;
    e.m_bReadAll = 0;
    e.m_bDownloadAll = 0;
    m_defs.m_nParamSetCount = 0;
    e.m_bServoRunning = 0;
}

void CQuorvantDlg::SetListRow(int k, int row)
{
    QTreeWidgetItem *item = m_listParam->topLevelItem(k);
    const QString *t = m_defs.m_ParamText[row];
    // A list row is one line high: a multi-line setting range is shown on one line here,
    // whole in its tooltip and in the edit dialog.
    QString range = t[PT_RANGE];
    range.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\n', QLatin1String("; "));
    // A row without a mark stores "NULL" for it; the list shows nothing there.
    const QString mark = t[PT_ATTR] == TextNull() ? QString() : t[PT_ATTR];
    const QString texts[] = {mark, t[PT_CODE], t[PT_NAME], t[PT_DEFAULT], QString(), range};
    for (int c = 0; c < 6; ++c) {
        item->setText(c, texts[c]);
        item->setTextAlignment(c, LIST_COLUMNS[c].align | Qt::AlignVCenter);
    }
    item->setToolTip(5, t[PT_RANGE]);
    SetListValue(item, row);
}

// The value as it is, in red with the reason as its tooltip when the row cannot take it
// (a file's value, or one the drive itself reports): a download does not write it.
void CQuorvantDlg::SetListValue(QTreeWidgetItem *item, int row)
{
    item->setText(COL_VALUE, CValueFormat::FormatParamValue(m_defs, row));
    WRITE_VERDICT verdict;
    if (m_defs.m_nParamSetCount > 0 && m_defs.RegisterCount(row) > 0)
        verdict = CWriteRule(m_defs).CheckValue(row, m_defs.m_ParamValue[row]);
    item->setForeground(COL_VALUE, verdict.Allowed() ? QBrush() : QBrush(READOUT_RED));
    item->setToolTip(COL_VALUE, verdict.Allowed() ? QString()
                                                  : verdict.strDetail + QStringLiteral(": a download does not write it."));
}

void CQuorvantDlg::FillParamList()
{
    m_bFilling = true;
    m_listParam->clear();
    const int g = m_defs.m_nSelGroup;
    if (g >= 0 && g < GROUP_MAX) {
        const SECTION_RANGE &grp = m_defs.m_Group[g];
        const int first = qMax(grp.nFirst, 0);
        const int last = qMin(grp.nLast, PARAM_ROWS - 1);
        QList<QTreeWidgetItem *> items;
        for (int r = first; r <= last; ++r)
            items.append(new QTreeWidgetItem());
        m_listParam->addTopLevelItems(items);
        for (int r = first, k = 0; r <= last; ++r, ++k)
            SetListRow(k, r);
    }
    m_bFilling = false;
}

void CQuorvantDlg::RefreshValues(int start, int count)
{
    const int g = m_defs.m_nSelGroup;
    if (count < 0 || g < 0 || g >= GROUP_MAX)
        return;
    const int first = m_defs.m_Group[g].nFirst;
    const int n = qMin(m_defs.m_Group[g].nLast - first + 1, m_listParam->topLevelItemCount());
    auto rewrite = [&](int k) {
        const int row = first + k;
        if (row >= 0 && row < PARAM_ROWS)
            SetListValue(m_listParam->topLevelItem(k), row);
    };
    if (count == 0) {
        for (int k = 0; k < n; ++k)
            rewrite(k);
        return;
    }
    if (start < 0)
        return;
    for (int k = 0; k < count && start + k < n; ++k)
        rewrite(start + k);
}

void CQuorvantDlg::OnTreeSelChanged(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString text = item->text(0);
    int found = 0;
    for (int i = 0; i < qMin(m_defs.m_nGroupCount, GROUP_MAX); ++i) {
        if (m_defs.m_Group[i].strName == text) {
            found = i;
            break;
        }
    }
    m_defs.m_nSelGroup = found;
    if (m_bListReady)
        FillParamList();
}

void CQuorvantDlg::OnListItemChanged()
{
    if (m_bFilling)
        return;
    // The row the user pointed at, whatever row the change names.
    m_defs.m_nSelRow = m_nHotRow;
}
