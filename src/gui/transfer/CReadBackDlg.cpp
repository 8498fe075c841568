/*
 * Reads back a download's answered rows into the shadow table, under a progress dialog sized to
 * that row count. It then passes the write replies, the read replies and the shadow values to
 * CReadBackCheck for a verdict on each row.
 */
#include "gui/transfer/CReadBackDlg.h"
#include "core/line/CCommEngine.h"
#include "gui/look/TplCReadBackDlg.h"

#include <QProgressBar>
#include <vector>

CReadBackDlg::CReadBackDlg(CDefinitionTables &defs, CCommEngine &engine, int rows, QWidget *parent)
    : CBatchProgressDlg(TPL_READ_BACK, defs, engine, engine.m_bReadAll, parent)
{
    Progress()->setRange(0, rows);
}

QVector<READBACK_ROW> CReadBackDlg::Check(CDefinitionTables &defs, CCommEngine &engine, const QVector<int> &rows,
                                          const int *sent, bool readBack, QWidget *owner)
{
    // The read-back replaces the batch replies; the writes' are kept for the verdict.
    const std::vector<quint8> writes(engine.m_BatchReply, engine.m_BatchReply + PARAM_ROWS);
    std::vector<quint8> mask(PARAM_ROWS);
    const int toRead = readBack ? CReadBackCheck::ReadBackMask(writes.data(), mask.data()) : 0;
    if (toRead > 0) {
        engine.StartShadowReadBatch(mask.data());
        CReadBackDlg dlg(defs, engine, toRead, owner);
        // A stopped read-back still reaches Evaluate, using whatever replies arrived before the
        // stop.
        if (dlg.exec() != QDialog::Accepted)
            engine.CancelBatch();
    }
    // nullptr when nothing was read back.
    return CReadBackCheck::Evaluate(defs, rows, sent, writes.data(), toRead > 0 ? engine.m_BatchReply : nullptr,
                                    engine.m_ShadowValue);
}
