/*
 * Shows a batch's progress by polling. Each tick copies the engine's reply count into the bar and
 * closes the dialog once the watched flag reads 0. done() stops the polling.
 */
#include "gui/transfer/CBatchProgressDlg.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "core/base/ResourceIds.h"

#include <QProgressBar>
#include <QPushButton>

CBatchProgressDlg::CBatchProgressDlg(const DlgTemplate &tpl, CDefinitionTables &defs, CCommEngine &engine,
                                     const int &batchRunning, QWidget *parent)
    : CVqDialog(tpl, parent), m_defs(defs), m_engine(engine), m_bBatchRunning(batchRunning)
{
    m_progress = Ctl<QProgressBar>(IDC_BATCH_PROGRESS);
    // The bar spans the series' parameter count; a subclass that reads fewer rows sets its own
    // range after this.
    m_progress->setRange(0, defs.m_nParamCount);
    m_progress->setValue(0);
    // Button 1 is labelled Cancel: it stops the batch.
    connect(Ctl<QPushButton>(IDOK), &QPushButton::clicked, this, &CBatchProgressDlg::reject);

    connect(&m_timer, &CTickTimer::Tick, this, &CBatchProgressDlg::OnTimerTick);
    m_timer.Start(TICK_MS);
}

void CBatchProgressDlg::OnTimerTick()
{
    // A tick that arrives after done() has run leaves the closed dialog alone.
    if (m_bClosed)
        return;
    m_progress->setValue(m_engine.m_nBatchProgress);
    if (!m_bBatchRunning) {
        // A batch that ended because Cancel asked it to stop closes with the cancel code, so
        // OnBatchEnded does not run.
        if (m_bStopping) {
            CVqDialog::reject();
            return;
        }
        OnBatchEnded();
        accept();
    }
}

void CBatchProgressDlg::reject()
{
    // The runner's batch is only asked to stop, and only once; later presses do nothing. The next
    // tick that sees the flag at 0 closes the dialog.
    if (m_bBatchRunning && m_engine.m_bRunnerBatch) {
        if (!m_bStopping) {
            m_bStopping = true;
            m_engine.StopBatch();
        }
        return;
    }
    CVqDialog::reject();
}

void CBatchProgressDlg::done(int result)
{
    // Set before the timer stops, so any later tick returns at once.
    m_bClosed = true;
    m_timer.Stop();
    CVqDialog::done(result);
}
