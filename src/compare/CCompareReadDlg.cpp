/*
 * Sets up a batch progress dialog on the compare-read template and hands it the engine's
 * m_bReadAll.
 */
#include "compare/CCompareReadDlg.h"
#include "comm/CCommEngine.h"
#include "compare/TplCCompareReadDlg.h"

CCompareReadDlg::CCompareReadDlg(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent)
    : CBatchProgressDlg(TPL_COMPARE_READ, defs, engine, engine.m_bReadAll, parent)
{
}
