/*
 * Reads back downloaded rows under a progress dialog. Run starts the engine's shadow read for the
 * rows flagged in mask before the dialog opens. The bar counts up to rows.
 */
#include "transfer/CReadBackDlg.h"
#include "comm/CCommEngine.h"
#include "res/TplCReadBackDlg.h"

#include <QProgressBar>

CReadBackDlg::CReadBackDlg(CDefinitionTables &defs, CCommEngine &engine, int rows, QWidget *parent)
    : CBatchProgressDlg(TPL_READ_BACK, defs, engine, engine.m_bReadAll, parent)
{
    Progress()->setRange(0, rows);
}

bool CReadBackDlg::Run(CDefinitionTables &defs, CCommEngine &engine, const quint8 *mask, int rows, QWidget *owner)
{
    engine.StartShadowReadBatch(mask);
    CReadBackDlg dlg(defs, engine, rows, owner);
    if (dlg.exec() == QDialog::Accepted)
        return true;
    // Anything but accept ends the batch here.
    engine.CancelBatch();
    return false;
}
