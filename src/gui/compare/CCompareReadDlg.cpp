/*
 * Builds the progress dialog for a compare read from its template, tied to the engine's read-all
 * flag.
 */
#include "gui/compare/CCompareReadDlg.h"
#include "core/line/CCommEngine.h"
#include "gui/look/TplCCompareReadDlg.h"

CCompareReadDlg::CCompareReadDlg(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent)
    : CBatchProgressDlg(TPL_COMPARE_READ, defs, engine, engine.m_bReadAll, parent)
{
}
