/*
 * Builds the read-all-parameters progress dialog on the shared batch dialog.
 */
#include "transfer/CUpateParameterDlg.h"
#include "comm/CCommEngine.h"
#include "definitions/CDefinitionTables.h"
#include "res/TplCUpateParameterDlg.h"

CUpateParameterDlg::CUpateParameterDlg(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent)
    : CBatchProgressDlg(TPL_UPDATE_PARAM, defs, engine, engine.m_bReadAll, parent)
{
}

void CUpateParameterDlg::OnBatchEnded()
{
    // Each ended batch counts one more parameter set.
    ++m_defs.m_nParamSetCount;
}
