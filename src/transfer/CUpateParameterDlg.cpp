#include "transfer/CUpateParameterDlg.h"
#include "comm/CCommEngine.h"
#include "definitions/CDefinitionTables.h"
#include "res/ResourceIds.h"
#include "res/TplCUpateParameterDlg.h"

#include <QProgressBar>
#include <QPushButton>

CUpateParameterDlg::CUpateParameterDlg(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent)
    : CVqDialog(TPL_UPDATE_PARAM, parent), m_defs(defs), m_engine(engine)
{
    m_progress = Ctl<QProgressBar>(IDC_BATCH_PROGRESS);
    m_progress->setRange(0, defs.m_nParamCount);
    m_progress->setValue(0);
    // Button 1 is labelled Cancel: it stops the read.
    connect(Ctl<QPushButton>(IDOK), &QPushButton::clicked, this, &CUpateParameterDlg::reject);

    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &CUpateParameterDlg::OnTimerTick);
    m_timer.start();
}

void CUpateParameterDlg::OnTimerTick()
{
    if (m_bClosed)
        return;
    m_progress->setValue(m_engine.m_nBatchProgress);
    if (!m_engine.m_bReadAll) {
        ++m_defs.m_nParamSetCount;
        accept();
    }
}

void CUpateParameterDlg::done(int result)
{
    m_bClosed = true;
    m_timer.stop();
    CVqDialog::done(result);
}
