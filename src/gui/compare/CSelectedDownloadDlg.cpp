/*
 * Builds the progress dialog for downloading the checked rows, tied to the engine's download-all
 * flag.
 */
#include "gui/compare/CSelectedDownloadDlg.h"
#include "core/line/CCommEngine.h"
#include "gui/look/TplCSelectedDownloadDlg.h"

#include <QProgressBar>

CSelectedDownloadDlg::CSelectedDownloadDlg(CDefinitionTables &defs, CCommEngine &engine, int rows, QWidget *parent)
    : CBatchProgressDlg(TPL_SELECTED_DOWNLOAD, defs, engine, engine.m_bDownloadAll, parent)
{
    // The bar's end is the number of rows passed in.
    Progress()->setRange(0, rows);
}
