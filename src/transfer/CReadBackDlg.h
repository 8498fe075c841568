#pragma once
#include "transfer/CBatchProgressDlg.h"

// Progress of reading back the rows a download wrote, into the engine's shadow table:
// the list keeps the values that were sent.
class CReadBackDlg : public CBatchProgressDlg
{
    Q_OBJECT
public:
    CReadBackDlg(CDefinitionTables &defs, CCommEngine &engine, int rows, QWidget *parent = nullptr);

    // Reads back the rows flagged in mask (PARAM_ROWS flags, rows of them), with this
    // dialog open. False when the user stopped it; the engine's batch replies and shadow
    // table then hold what was read so far.
    static bool Run(CDefinitionTables &defs, CCommEngine &engine, const quint8 *mask, int rows, QWidget *owner);
};
