#include "transfer/CDownloadParameter.h"
#include "comm/CCommEngine.h"
#include "definitions/CDefinitionTables.h"
#include "res/ResourceIds.h"
#include "res/TplCDownloadParameter.h"

#include <QProgressBar>
#include <QPushButton>

CDownloadParameter::CDownloadParameter(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent)
    : CVqDialog(TPL_DOWNLOAD_PARAM, parent), m_engine(engine)
{
    m_progress = Ctl<QProgressBar>(IDC_BATCH_PROGRESS);
    m_progress->setRange(0, defs.m_nParamCount);
    m_progress->setValue(0);
    // Button 1 is labelled Cancel: it stops the download.
    connect(Ctl<QPushButton>(IDOK), &QPushButton::clicked, this, &CDownloadParameter::reject);

    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &CDownloadParameter::OnTimerTick);
    m_timer.start();
}

void CDownloadParameter::OnTimerTick()
{
    if (m_bClosed)
        return;
    m_progress->setValue(m_engine.m_nBatchProgress);
    if (!m_engine.m_bDownloadAll)
        accept();
}

void CDownloadParameter::done(int result)
{
    m_bClosed = true;
    m_timer.stop();
    CVqDialog::done(result);
}
