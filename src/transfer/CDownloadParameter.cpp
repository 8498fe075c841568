/*
 * Builds the parameter-download progress dialog on the shared batch dialog, using the download
 * template and the engine's m_bDownloadAll flag.
 */
#include "transfer/CDownloadParameter.h"
#include "comm/CCommEngine.h"
#include "res/TplCDownloadParameter.h"

CDownloadParameter::CDownloadParameter(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent)
    : CBatchProgressDlg(TPL_DOWNLOAD_PARAM, defs, engine, engine.m_bDownloadAll, parent)
{
}
