#pragma once
#include "gui/transfer/CBatchProgressDlg.h"

// Progress of downloading the checked rows of a comparison.
class CSelectedDownloadDlg : public CBatchProgressDlg
{
    Q_OBJECT
public:
    CSelectedDownloadDlg(CDefinitionTables &defs, CCommEngine &engine, int rows, QWidget *parent = nullptr);
};
