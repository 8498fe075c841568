/*
 * Runs the bus-scan window. The controls are turned into a SCAN_PLAN by Plan, which ShowEstimate
 * uses for its request count and longest-duration text and which OnStart hands to the CScanJob.
 * The job's progress, found and finished signals move the bar, add rows and write the status line.
 * m_bScanning stays set from a successful start until OnFinished. OnUse passes the selected row's
 * stored port, settings and ID to the UseFn. The choices are restored at construction and saved in
 * done, and both reject and the destructor cancel the job and wait for it.
 */
#include "gui/diag/CBusScanWnd.h"
#include "core/line/CBusScanner.h"
#include "core/line/CComPortMap.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CSeriesLookup.h"
#include "core/series/CMonitor.h"
#include "gui/look/CVqDialog.h"
#include "gui/look/CVqKeys.h"
#include "gui/look/CVqSettings.h"
#include "core/base/VqMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace {

// Found rows keep the port, line settings and ID as data on their port column, so OnUse never
// parses the shown text.
constexpr int ROLE_COM = Qt::UserRole;
constexpr int ROLE_SETTINGS = Qt::UserRole + 1;
constexpr int ROLE_ID = Qt::UserRole + 2;
// Same order as PARITY_TEXTS and m_ParityBoxes; the index loops below rely on this and on there
// being three.
const char PARITIES[] = {'N', 'E', 'O'};
const char *const PARITY_TEXTS[] = {"None", "Even", "Odd"};

// Uses the C locale, so counts read the same whatever the user's locale is.
QString Number(qint64 n)
{
    return QLocale::c().toString(n);
}

// Rounds up to whole seconds: 1 ms gives "1 s", 59001 ms gives 60 s, shown as "1 min 0 s", and 0
// ms gives "0 s".
QString DurationText(qint64 ms)
{
    const qint64 s = (ms + 999) / 1000;
    return s >= 60 ? QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60) : QStringLiteral("%1 s").arg(s);
}

// For example, "port" becomes "BusScan/port".
QString Key(const char *name)
{
    return QString::fromLatin1(CBusScanWnd::SETTINGS_KEY) + u'/' + QLatin1String(name);
}

QString DrivesText(int n)
{
    return n == 0 ? QStringLiteral("no drive found") : n == 1 ? QStringLiteral("1 drive found")
                                                              : QStringLiteral("%1 drives found").arg(n);
}

}  // namespace

CBusScanWnd::CBusScanWnd(const CDefinitionTables &defs, const QString &dataDir, CTrafficLog *log, UseFn use,
                         QWidget *parent)
    : QDialog(parent), m_defs(defs), m_Marks(defs), m_strDataDir(dataDir), m_use(std::move(use)), m_Job(dataDir, log)
{
    CVqDialog::ApplyToolLook(this, QStringLiteral("Bus scan"));
    setSizeGripEnabled(true);

    // The register every servo ID is probed with; it goes into each plan.
    m_nProbeAddr = CSeriesLookup(defs).ProbeRegister();
    // The scan varies baud rate and parity; data and stop bits are those of Config.
    const QStringList config = defs.m_strCommSettings.split(QLatin1Char(','));
    // Config's settings read as baud, parity, data bits and stop bits; "19200,E,8,1" gives "8" and
    // "1". Any other shape falls back to 8 and 1.
    m_strDataBits = config.size() == 4 ? config[2].trimmed() : QStringLiteral("8");
    m_strStopBits = config.size() == 4 ? config[3].trimmed() : QStringLiteral("1");

    m_pProgress = new QProgressBar(this);
    m_pProgress->setRange(0, 1);
    m_pProgress->setValue(0);
    m_pStatus = new QLabel(this);
    m_pStatus->setWordWrap(true);

    m_pFound = new QTreeWidget(this);
    m_pFound->setRootIsDecorated(false);
    m_pFound->setUniformRowHeights(true);
    m_pFound->setHeaderLabels({QStringLiteral("Port"), QStringLiteral("Line settings"), QStringLiteral("Servo ID"),
                               QStringLiteral("What it reports")});
    // Each column as wide as its heading and its longest text; what the drive reports
    // takes the rest (and its tool tip the whole of it).
    const QFontMetrics metrics(fontMetrics());
    // Sample widest texts for the first three columns, indexed by FC_PORT to FC_ID (0 to 2), each
    // kept at least as wide as its heading, plus 20 pixels.
    const char *const widest[] = {"COM255", "115200,N,8,1.5", "255"};
    for (int c = FC_PORT; c <= FC_ID; ++c)
        m_pFound->setColumnWidth(c, qMax(metrics.horizontalAdvance(QString::fromLatin1(widest[c])),
                                         metrics.horizontalAdvance(m_pFound->headerItem()->text(c)))
                                        + 20);
    // Room for about six rows.
    m_pFound->setMinimumHeight(6 * fontMetrics().height());
    connect(m_pFound, &QTreeWidget::currentItemChanged, this, &CBusScanWnd::UpdateButtons);
    connect(m_pFound, &QTreeWidget::itemDoubleClicked, this, &CBusScanWnd::OnUse);

    m_pStart = new QPushButton(QStringLiteral("Start scan"), this);
    m_pStart->setDefault(true);
    // One button both starts and cancels, chosen by whether a scan is running; UpdateButtons swaps
    // its text.
    connect(m_pStart, &QPushButton::clicked, this, [this] {
        if (IsScanning())
            OnCancel();
        else
            OnStart();
    });
    m_pUse = new QPushButton(QStringLiteral("Use"), this);
    m_pUse->setToolTip(QStringLiteral("Save the drive's port and line settings in Config and make its ID the servo ID"));
    CVqKeys::Give(m_pUse, QKeySequence(Qt::CTRL | Qt::Key_U));
    m_pStart->setToolTip(QStringLiteral("Start the scan, or cancel it"));
    CVqKeys::Give(m_pStart, QKeySequence(Qt::CTRL | Qt::Key_Return));
    connect(m_pUse, &QPushButton::clicked, this, &CBusScanWnd::OnUse);
    m_pClose = new QPushButton(QStringLiteral("Close"), this);
    // Close goes through reject, which stops the scan before the window closes.
    connect(m_pClose, &QPushButton::clicked, this, &CBusScanWnd::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_pStart);
    buttons->addWidget(m_pUse);
    buttons->addStretch(1);
    buttons->addWidget(m_pClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(BuildSettings());
    layout->addWidget(m_pProgress);
    layout->addWidget(m_pStatus);
    layout->addWidget(new QLabel(QStringLiteral("Drives found:"), this));
    layout->addWidget(m_pFound, 1);
    layout->addLayout(buttons);

    // The job reports only through these three signals; each handler updates the shown state.
    connect(&m_Job, &CScanJob::progress, this, &CBusScanWnd::OnProgress);
    connect(&m_Job, &CScanJob::found, this, &CBusScanWnd::OnFound);
    connect(&m_Job, &CScanJob::finished, this, &CBusScanWnd::OnFinished);

    CVqDialog::GiveLabelsRoom(this);
    resize(620, 480);
    // Restored after every control exists and before the buttons and estimate are first set, so
    // both reflect the restored choices.
    RestoreChoices();
    UpdateButtons();
    ShowEstimate();
}

// The job is stopped and waited for before the members its signals reach are destroyed.
CBusScanWnd::~CBusScanWnd()
{
    m_Job.Cancel();
    m_Job.Wait();
}

QWidget *CBusScanWnd::BuildSettings()
{
    auto *box = new QGroupBox(QStringLiteral("Search"), this);
    auto *grid = new QGridLayout(box);

    m_pPort = new QComboBox(box);
    // The ports listed for the data folder, each carrying its COM number as item data; Config's
    // port is preselected, though RestoreChoices may override it with the saved port.
    for (const ComPortEntry &e : CComPortMap(m_strDataDir).Ports()) {
        m_pPort->addItem(QStringLiteral("COM%1").arg(e.nCom), e.nCom);
        m_pPort->setItemData(m_pPort->count() - 1, CComPortMap::ToolTip(e), Qt::ToolTipRole);
        if (e.nCom == m_defs.m_nComPort)
            m_pPort->setCurrentIndex(m_pPort->count() - 1);
    }
    auto *portLabel = new QLabel(QStringLiteral("Port:"), box);
    portLabel->setBuddy(m_pPort);
    grid->addWidget(portLabel, 0, 0);
    grid->addWidget(m_pPort, 0, 1);

    // Servo IDs run from 1 to 255; the default range is 1 to 247.
    auto idBox = [box](int value) {
        auto *spin = new QSpinBox(box);
        spin->setRange(1, 255);
        spin->setValue(value);
        return spin;
    };
    m_pFirstId = idBox(1);
    m_pLastId = idBox(247);
    auto *ids = new QHBoxLayout;
    ids->addWidget(m_pFirstId);
    ids->addWidget(new QLabel(QStringLiteral("to"), box));
    ids->addWidget(m_pLastId);
    ids->addStretch(1);
    grid->addWidget(new QLabel(QStringLiteral("Servo IDs:"), box), 1, 0);
    grid->addLayout(ids, 1, 1);

    auto *bauds = new QHBoxLayout;
    for (int i = 0; i < BAUD_COUNT; ++i) {
        auto *check = new QCheckBox(QString::number(BAUDS[i]), box);
        // The rates drives ship with; the slowest only on request.
        check->setChecked(BAUDS[i] >= 9600);
        bauds->addWidget(check);
        m_BaudBoxes.append(check);
    }
    bauds->addStretch(1);
    grid->addWidget(new QLabel(QStringLiteral("Baud rates:"), box), 2, 0);
    grid->addLayout(bauds, 2, 1);

    auto *parities = new QHBoxLayout;
    for (const char *text : PARITY_TEXTS) {
        auto *check = new QCheckBox(QString::fromLatin1(text), box);
        // All three parities start checked.
        check->setChecked(true);
        parities->addWidget(check);
        m_ParityBoxes.append(check);
    }
    parities->addStretch(1);
    grid->addWidget(new QLabel(QStringLiteral("Parity:"), box), 3, 0);
    grid->addLayout(parities, 3, 1);

    m_pTimeout = new QSpinBox(box);
    // From 10 to 2000 ms in steps of 10; the default is DEFAULT_TIMEOUT_MS (50).
    m_pTimeout->setRange(10, 2000);
    m_pTimeout->setSingleStep(10);
    m_pTimeout->setValue(DEFAULT_TIMEOUT_MS);
    m_pTimeout->setSuffix(QStringLiteral(" ms"));
    m_pTimeout->setToolTip(QStringLiteral("How long each servo ID is given to answer"));
    auto *timeout = new QHBoxLayout;
    timeout->addWidget(m_pTimeout);
    timeout->addWidget(new QLabel(QStringLiteral("Data bits %1 and stop bits %2, as in Config.").arg(m_strDataBits, m_strStopBits),
                                  box),
                       1);
    grid->addWidget(new QLabel(QStringLiteral("Time-out:"), box), 4, 0);
    grid->addLayout(timeout, 4, 1);
    grid->setColumnStretch(1, 1);

    // Any change to a choice recomputes the estimate shown in the status line.
    for (QSpinBox *spin : {m_pFirstId, m_pLastId, m_pTimeout})
        connect(spin, &QSpinBox::valueChanged, this, &CBusScanWnd::ShowEstimate);
    for (QCheckBox *check : m_BaudBoxes + m_ParityBoxes)
        connect(check, &QCheckBox::toggled, this, &CBusScanWnd::ShowEstimate);
    // Over a gateway or a plain device server there are no line settings to try.
    connect(m_pPort, &QComboBox::currentIndexChanged, this, [this] {
        UpdateButtons();
        ShowEstimate();
    });
    return box;
}

// Null for a rate not in BAUDS.
QCheckBox *CBusScanWnd::BaudBox(int baud) const
{
    for (int i = 0; i < BAUD_COUNT; ++i) {
        if (BAUDS[i] == baud)
            return m_BaudBoxes[i];
    }
    return nullptr;
}

// Null for any letter other than 'N', 'E' or 'O'.
QCheckBox *CBusScanWnd::ParityBox(char parity) const
{
    for (int i = 0; i < 3; ++i) {
        if (PARITIES[i] == parity)
            return m_ParityBoxes[i];
    }
    return nullptr;
}

// Fills the plan even when it returns a message. Checks run in this order: a port first; on a
// fixed line only the ID range; otherwise baud rates, then parities, then IDs.
QString CBusScanWnd::Plan(SCAN_PLAN *plan) const
{
    QList<int> bauds;
    for (int i = 0; i < BAUD_COUNT; ++i) {
        if (m_BaudBoxes[i]->isChecked())
            bauds.append(BAUDS[i]);
    }
    QStringList parities;
    for (int i = 0; i < 3; ++i) {
        if (m_ParityBoxes[i]->isChecked())
            parities.append(QString(QLatin1Char(PARITIES[i])));
    }
    // An empty port list gives 0, which is reported as no serial port.
    plan->nCom = m_pPort->currentData().toInt();
    // A gateway or a plain device server keeps its own line settings: the unit
    // identifiers alone are tried, once, at the settings in force.
    const bool fixedLine = plan->nCom > 0 && CScanJob::FixedLine(m_strDataDir, plan->nCom);
    // On a fixed line, Config's settings are used, or "115200,N,8,1" when Config has none.
    plan->settings = fixedLine ? QStringList{m_defs.m_strCommSettings.isEmpty() ? QStringLiteral("115200,N,8,1")
                                                                                : m_defs.m_strCommSettings}
                               : CBusScanner::LineSettings(bauds, parities, m_strDataBits, m_strStopBits);
    plan->ids.clear();
    // A first ID above the last (say 5 to 3) leaves the list empty, which is reported below.
    for (int id = m_pFirstId->value(); id <= m_pLastId->value(); ++id)
        plan->ids.append(id);
    plan->nTimeoutMs = m_pTimeout->value();
    plan->nProbeAddr = m_nProbeAddr;
    // A series without those registers is asked nothing more.
    auto reg = [this](int opRow) {
        const int addr = CSeriesLookup(m_defs).OperationRegister(opRow);
        // Addresses of 0 or below and those at or above CELL_NONE both count as absent and become
        // -1.
        return addr > 0 && addr < CELL_NONE ? addr : -1;
    };
    plan->nStateAddr = reg(OP_RUN_STATE);
    plan->nAlarmAddr = reg(OP_ALARM);
    if (plan->nCom <= 0)
        return QStringLiteral("There is no serial port to scan.");
    if (fixedLine)
        return plan->ids.isEmpty() ? QStringLiteral("The first servo ID is above the last.") : QString();
    if (bauds.isEmpty())
        return QStringLiteral("Please choose at least one baud rate.");
    if (parities.isEmpty())
        return QStringLiteral("Please choose at least one parity.");
    if (plan->ids.isEmpty())
        return QStringLiteral("The first servo ID is above the last.");
    return QString();
}

void CBusScanWnd::ShowEstimate()
{
    // Left alone during a scan so the progress text is not overwritten.
    if (IsScanning())
        return;
    SCAN_PLAN plan;
    const QString missing = Plan(&plan);
    m_pStatus->setText(!missing.isEmpty() ? missing
                                          : QStringLiteral("%1 requests: %2 line settings, %3 IDs each; at most about %4.")
                                                .arg(Number(CScanJob::Requests(plan)))
                                                .arg(plan.settings.size())
                                                .arg(plan.ids.size())
                                                .arg(DurationText(CScanJob::LongestMs(plan))));
}

void CBusScanWnd::OnStart()
{
    SCAN_PLAN plan;
    const QString missing = Plan(&plan);
    // An incomplete plan is shown as a warning and nothing starts.
    if (!missing.isEmpty()) {
        VqMessageBox(this, missing, QStringLiteral("Warning"), MB_ICONWARNING);
        return;
    }
    // Earlier finds are cleared, and the bar is sized to the plan's request count before the job
    // reports.
    m_pFound->clear();
    m_pProgress->setRange(0, CScanJob::Requests(plan));
    m_pProgress->setValue(0);
    // When the job does not start, m_bScanning stays false and the window stays idle.
    if (!m_Job.Start(plan))
        return;
    m_bScanning = true;
    m_pStatus->setText(QStringLiteral("Scanning COM%1...").arg(plan.nCom));
    UpdateButtons();
}

// Start stays disabled until OnFinished calls UpdateButtons, so a second click cannot start a new
// scan while the old one is winding down.
void CBusScanWnd::OnCancel()
{
    if (!IsScanning())
        return;
    m_Job.Cancel();
    m_pStatus->setText(QStringLiteral("Cancelling..."));
    m_pStart->setEnabled(false);
}

// The bar follows the job even after the scan has ended, but the status text changes only during a
// scan, so a late report cannot replace OnFinished's summary.
void CBusScanWnd::OnProgress(int done, int total, const QString &settings, int id)
{
    m_pProgress->setMaximum(total);
    m_pProgress->setValue(done);
    if (!m_bScanning)
        return;
    m_pStatus->setText(QStringLiteral("Tried %1 ID %2 (%3 of %4); %5.")
                           .arg(settings)
                           .arg(id)
                           .arg(Number(done), Number(total), DrivesText(m_pFound->topLevelItemCount())));
}

// A non-empty answer text takes precedence. A state below zero means the run state was not read.
// An alarm below zero adds nothing to the text.
QString CBusScanWnd::AnswerText(const QString &answer, int state, int alarm) const
{
    if (!answer.isEmpty())
        return QStringLiteral("answered with ") + answer;
    if (state < 0)
        return QStringLiteral("answered; its run state could not be read");
    QString text = QStringLiteral("run state ") + m_Marks.StateText(state);
    if (alarm == 0)
        text += QStringLiteral(", no alarm");
    else if (alarm > 0)
        text += QStringLiteral(", alarm ") + m_Marks.AlarmDescription(alarm);
    return text;
}

void CBusScanWnd::OnFound(int com, const QString &settings, int id, const QString &answer, int state, int alarm)
{
    const QString reports = AnswerText(answer, state, alarm);
    auto *item = new QTreeWidgetItem(m_pFound, {QStringLiteral("COM%1").arg(com), settings, QString::number(id), reports});
    item->setToolTip(FC_ANSWER, reports);
    item->setData(FC_PORT, ROLE_COM, com);
    item->setData(FC_PORT, ROLE_SETTINGS, settings);
    item->setData(FC_PORT, ROLE_ID, id);
    // The first drive found becomes current, so Use is ready once the scan ends.
    if (!m_pFound->currentItem())
        m_pFound->setCurrentItem(item);
}

// The status names an error, a cancel or a finished scan. A finished scan capitalises the count,
// so "no drive found" becomes "Done: No drive found."
void CBusScanWnd::OnFinished(bool cancelled, const QString &error)
{
    m_bScanning = false;
    const QString drives = DrivesText(m_pFound->topLevelItemCount());
    if (!error.isEmpty())
        m_pStatus->setText(QStringLiteral("The scan stopped: %1; %2.").arg(error, drives));
    else if (cancelled)
        m_pStatus->setText(QStringLiteral("Cancelled after %1 of %2 requests; %3.")
                               .arg(Number(m_pProgress->value()), Number(m_pProgress->maximum()), drives));
    else
        m_pStatus->setText(QStringLiteral("Done: %1.").arg(drives.left(1).toUpper() + drives.mid(1)));
    // The bar is filled only on a full run; after a cancel it stays where it stopped, matching the
    // counts in the status.
    if (!cancelled && error.isEmpty())
        m_pProgress->setValue(m_pProgress->maximum());
    UpdateButtons();
    // The warning comes after the controls are re-enabled.
    if (!error.isEmpty())
        VqMessageBox(this, QStringLiteral("The scan stopped: %1").arg(error), QStringLiteral("Warning"), MB_ICONWARNING);
}

void CBusScanWnd::UpdateButtons()
{
    const bool scanning = IsScanning();
    CVqKeys::SetText(m_pStart, scanning ? QStringLiteral("Cancel") : QStringLiteral("Start scan"));
    // Re-enables the button that OnCancel disabled.
    m_pStart->setEnabled(true);
    m_pUse->setEnabled(!scanning && m_pFound->currentItem() != nullptr);
    for (QWidget *w : std::initializer_list<QWidget *>{m_pPort, m_pFirstId, m_pLastId, m_pTimeout})
        w->setEnabled(!scanning);
    const int com = m_pPort->currentData().toInt();
    // On a fixed-line port the baud and parity boxes stay disabled, because Plan ignores them
    // there.
    const bool fixedLine = com > 0 && CScanJob::FixedLine(m_strDataDir, com);
    for (QCheckBox *check : m_BaudBoxes + m_ParityBoxes)
        check->setEnabled(!scanning && !fixedLine);
}

// Ignored with no selection or while scanning. When the UseFn is missing or returns false, the
// window stays open without a message; otherwise it informs the user and accepts, which saves the
// choices through done.
void CBusScanWnd::OnUse()
{
    const QTreeWidgetItem *item = m_pFound->currentItem();
    if (!item || IsScanning())
        return;
    const int com = item->data(FC_PORT, ROLE_COM).toInt();
    const QString settings = item->data(FC_PORT, ROLE_SETTINGS).toString();
    const int id = item->data(FC_PORT, ROLE_ID).toInt();
    if (!m_use || !m_use(com, settings, id))
        return;
    VqMessageBox(this,
                 QStringLiteral("COM%1 at %2 is now the port of Config (saved in Init/Config.bin), and servo ID %3 the "
                                "drive the commands go to.\r\nOpen port talks to it.")
                     .arg(com)
                     .arg(settings)
                     .arg(id),
                 QStringLiteral("Bus scan"), MB_ICONINFORMATION);
    accept();
}

// The saved port is applied only if it is still listed. A missing bauds or parities key keeps the
// defaults. Saved values are a space-separated list such as "9600 19200", which checks just those
// two rates, and a string of letters such as "NE".
void CBusScanWnd::RestoreChoices()
{
    const int com = CVqSettings::Value(Key("port"), -1).toInt();
    const int index = m_pPort->findData(com);
    if (index >= 0)
        m_pPort->setCurrentIndex(index);
    m_pFirstId->setValue(CVqSettings::Value(Key("firstId"), m_pFirstId->value()).toInt());
    m_pLastId->setValue(CVqSettings::Value(Key("lastId"), m_pLastId->value()).toInt());
    m_pTimeout->setValue(CVqSettings::Value(Key("timeoutMs"), m_pTimeout->value()).toInt());
    const QVariant bauds = CVqSettings::Value(Key("bauds"));
    if (bauds.isValid()) {
        const QStringList chosen = bauds.toString().split(u' ', Qt::SkipEmptyParts);
        for (int i = 0; i < BAUD_COUNT; ++i)
            m_BaudBoxes[i]->setChecked(chosen.contains(QString::number(BAUDS[i])));
    }
    const QVariant parities = CVqSettings::Value(Key("parities"));
    if (parities.isValid()) {
        for (int i = 0; i < 3; ++i)
            m_ParityBoxes[i]->setChecked(parities.toString().contains(QLatin1Char(PARITIES[i])));
    }
}

// Nothing is written when settings are off. With no port listed, 0 is saved, which matches no item
// when restored.
void CBusScanWnd::SaveChoices() const
{
    if (!CVqSettings::IsOn())
        return;
    QStringList bauds;
    for (int i = 0; i < BAUD_COUNT; ++i) {
        if (m_BaudBoxes[i]->isChecked())
            bauds << QString::number(BAUDS[i]);
    }
    QString parities;
    for (int i = 0; i < 3; ++i) {
        if (m_ParityBoxes[i]->isChecked())
            parities += QLatin1Char(PARITIES[i]);
    }
    CVqSettings::SetValue(Key("port"), m_pPort->currentData().toInt());
    CVqSettings::SetValue(Key("firstId"), m_pFirstId->value());
    CVqSettings::SetValue(Key("lastId"), m_pLastId->value());
    CVqSettings::SetValue(Key("timeoutMs"), m_pTimeout->value());
    CVqSettings::SetValue(Key("bauds"), bauds.join(u' '));
    CVqSettings::SetValue(Key("parities"), parities);
}

// Both accept and reject end here, so every way of closing saves the choices.
void CBusScanWnd::done(int result)
{
    SaveChoices();
    QDialog::done(result);
}

void CBusScanWnd::reject()
{
    // The port is free again once the scan has let go of it.
    m_Job.Cancel();
    // Blocks until the job has ended.
    m_Job.Wait();
    QDialog::reject();
}
