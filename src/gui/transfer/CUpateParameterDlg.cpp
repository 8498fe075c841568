/*
 * Watches the engine's read-all flag. A read-all that ends without Cancel counts one more
 * parameter set, which save and download require.
 */
#include "gui/transfer/CUpateParameterDlg.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "gui/look/TplCUpateParameterDlg.h"

CUpateParameterDlg::CUpateParameterDlg(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent)
    : CBatchProgressDlg(TPL_UPDATE_PARAM, defs, engine, engine.m_bReadAll, parent)
{
}

void CUpateParameterDlg::OnBatchEnded()
{
    ++m_defs.m_nParamSetCount;
}
