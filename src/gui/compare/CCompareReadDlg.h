#pragma once
#include "gui/transfer/CBatchProgressDlg.h"

// Progress of reading every parameter of the drive into the engine's shadow table for a
// comparison; the list keeps its values.
class CCompareReadDlg : public CBatchProgressDlg
{
    Q_OBJECT
public:
    CCompareReadDlg(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent = nullptr);
};
