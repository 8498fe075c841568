#pragma once
#include "res/CVqDialog.h"
#include <QTimer>

struct CDefinitionTables;
class CCommEngine;
class QProgressBar;

// Progress of downloading all parameters. It only watches the batch: every 20 ms it shows
// the write replies received and closes with accept() once the batch has ended. Cancel,
// Enter, Escape and the close box reject; the caller ends the batch.
class CDownloadParameter : public CVqDialog
{
    Q_OBJECT
public:
    CDownloadParameter(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent = nullptr);

    QProgressBar *Progress() const { return m_progress; }

public slots:
    void OnTimerTick();

protected:
    void done(int result) override;

private:
    CCommEngine &m_engine;
    QProgressBar *m_progress = nullptr;
    QTimer m_timer;
    bool m_bClosed = false;
};
