#pragma once
#include "res/CVqDialog.h"
#include <QTimer>

struct CDefinitionTables;
class CCommEngine;
class QProgressBar;

// Progress of reading all parameters. It only watches the batch: every 20 ms it shows the
// replies received and, once the batch has ended, counts the parameter set and closes
// with accept(). Cancel, Enter, Escape and the close box reject; the caller ends the batch.
class CUpateParameterDlg : public CVqDialog
{
    Q_OBJECT
public:
    CUpateParameterDlg(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent = nullptr);

    QProgressBar *Progress() const { return m_progress; }

public slots:
    void OnTimerTick();

protected:
    void done(int result) override;

private:
    CDefinitionTables &m_defs;
    CCommEngine &m_engine;
    QProgressBar *m_progress = nullptr;
    QTimer m_timer;
    bool m_bClosed = false;
};
