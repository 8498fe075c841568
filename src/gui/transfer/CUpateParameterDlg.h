#pragma once
#include "gui/transfer/CBatchProgressDlg.h"

// Progress of reading all parameters; a read-all that ends by itself counts one
// parameter set.
class CUpateParameterDlg : public CBatchProgressDlg
{
    Q_OBJECT
public:
    CUpateParameterDlg(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent = nullptr);

protected:
    void OnBatchEnded() override;
};
