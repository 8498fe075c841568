/*
 * Watches the engine's download-all flag; the dialog closes once the download batch clears it.
 */
#include "gui/transfer/CDownloadParameter.h"
#include "core/line/CCommEngine.h"
#include "gui/look/TplCDownloadParameter.h"

CDownloadParameter::CDownloadParameter(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent)
    : CBatchProgressDlg(TPL_DOWNLOAD_PARAM, defs, engine, engine.m_bDownloadAll, parent)
{
}
