#pragma once
#include "gui/transfer/CBatchProgressDlg.h"

// Progress of downloading all parameters.
class CDownloadParameter : public CBatchProgressDlg
{
    Q_OBJECT
public:
    CDownloadParameter(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent = nullptr);
};
