/*
 * Runs the startup dialog, where a servo series is chosen and its workbook loaded. Choosing a row
 * selects that series in the definition tables and sets the workbook path. Start begins the load
 * through m_Load, and each timer tick, while m_defs.m_bLoading is set, advances the progress bar
 * and runs one Step. A finished load ends the dialog with Rejected, and a failed one returns the
 * controls to idle. Return, Enter and Escape never press the buttons.
 */
#include "gui/startup/CTestCtlInit.h"
#include "core/series/CProgramFolders.h"
#include "core/series/CServoSeries.h"
#include "core/base/ResourceIds.h"
#include "gui/look/TplCTestCtlInit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

CTestCtlInit::CTestCtlInit(CDefinitionTables &defs, const QString &programDir, QWidget *parent)
    : CVqDialog(TPL_TESTCTLINIT, parent), m_defs(defs), m_Load(defs, this)
{
    m_progress = Ctl<QProgressBar>(IDC_INIT_PROGRESS);
    m_btnStart = Ctl<QPushButton>(IDOK);
    m_listSeries = Ctl<QListWidget>(IDC_INIT_SERIES_LIST);
    m_staticSeries = Ctl<QLabel>(IDC_INIT_SERIES_STATIC);

    // Flags, progress and series code start at zero, so no earlier load is seen as running or
    // done.
    m_defs.m_bLoading = 0;
    setWindowTitle(m_defs.m_strTitle);
    m_nProgress = 0;
    m_defs.m_nSeriesCode = 0;
    m_defs.m_bLoaded = 0;

    // The selected series in blue on white; the label keeps the dialog's light blue.
    QPalette pal = m_staticSeries->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    pal.setColor(QPalette::Window, QColor(255, 255, 255));
    m_staticSeries->setPalette(pal);
    m_staticSeries->setAutoFillBackground(true);

    m_progress->setRange(0, PROGRESS_MAX);
    m_progress->setValue(0);

    const CProgramFolders folders(programDir);
    m_strAppDir = folders.ProgramDir();
    m_strConfigPath = folders.ConfigPath();

    for (const SERVO_SERIES &series : CServoSeries::All())
        m_listSeries->addItem(series.strName);
    m_listSeries->setFocus();
    // OnSelChange is called directly because the signal is connected only afterwards; the first
    // series is thus in the tables at once.
    m_listSeries->setCurrentRow(0);
    OnSelChange(0);
    connect(m_listSeries, &QListWidget::currentRowChanged, this, &CTestCtlInit::OnSelChange);

    m_defs.m_nComPort = 0;

    connect(m_btnStart, &QPushButton::clicked, this, &CTestCtlInit::OnStart);
    connect(Ctl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CTestCtlInit::reject);

    connect(&m_timer, &CTickTimer::Tick, this, &CTestCtlInit::OnTimer);
    // The timer runs from construction on, but OnTimer ignores ticks until m_bLoading is set.
    m_timer.Start(TICK_MS);
}

CTestCtlInit::~CTestCtlInit()
{
    m_timer.Stop();
}

void CTestCtlInit::OnSelChange(int row)
{
    if (row < 0 || row >= CServoSeries::All().size())
        return;  // nothing selected: nothing changes
    const SERVO_SERIES &series = CServoSeries::All().at(row);
    CServoSeries::Select(series, m_defs);
    m_strWorkbookPath = CProgramFolders(m_strAppDir).WorkbookPath(series.strWorkbook);
    m_staticSeries->setText(m_listSeries->item(row)->text());
}

void CTestCtlInit::OnStart()
{
    m_nProgress = 0;
    m_progress->setValue(0);
    m_listSeries->setEnabled(false);
    m_btnStart->setEnabled(false);
    // If BeginLoad refuses, the controls come back at once; otherwise the timer drives the load.
    if (!m_Load.BeginLoad(m_strWorkbookPath, m_strConfigPath))
        BackToIdle();
}

void CTestCtlInit::BackToIdle()
{
    m_nProgress = 0;
    m_progress->setValue(0);
    m_btnStart->setEnabled(true);
    m_listSeries->setEnabled(true);
    // Zeroing the load step makes the next Start begin from the first step.
    m_Load.m_nLoadStep = 0;
}

void CTestCtlInit::OnTimer()
{
    if (!m_defs.m_bLoading)
        return;
    // The bar counts ticks since Start, not rows: full after 500 ticks even while the
    // load goes on, and from then on Start may begin the load anew.
    if (m_nProgress < PROGRESS_MAX)
        ++m_nProgress;
    if (m_nProgress >= PROGRESS_MAX)
        m_btnStart->setEnabled(true);
    m_progress->setValue(m_nProgress);

    // Each tick runs one step of the load; any other result keeps the timer going.
    switch (m_Load.Step()) {
    case CLoadSequence::LOAD_DONE:
        m_timer.Stop();
        done(QDialog::Rejected);
        break;
    case CLoadSequence::LOAD_FAILED:
        BackToIdle();
        break;
    default:
        break;
    }
}

void CTestCtlInit::reject()
{
    // Exit or the close box closes the load and stops the timer before the dialog closes.
    m_Load.Close();
    m_timer.Stop();
    QDialog::reject();
}

// Enter on a focused Start or Exit presses neither.
bool CTestCtlInit::eventFilter(QObject *watched, QEvent *event)
{
    if (IsEnterKey(event))
        return true;
    return CVqDialog::eventFilter(watched, event);
}

void CTestCtlInit::keyPressEvent(QKeyEvent *event)
{
    // Neither key may press Start or Exit.
    switch (event->key()) {
    // Escape is swallowed too, so the dialog can be left only through Exit or the close box.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        CVqDialog::keyPressEvent(event);
    }
}
