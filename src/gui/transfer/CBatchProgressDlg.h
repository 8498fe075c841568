#pragma once
#include "core/base/CTickTimer.h"
#include "gui/look/CVqDialog.h"

struct CDefinitionTables;
class CCommEngine;
class QProgressBar;

// Progress of a read-all or download batch. It only watches the batch: every 20 ms it
// shows the replies received and closes with accept() once the batch flag it watches has
// returned to 0. Button 1 (Cancel), Enter, Escape and the close box reject; the caller
// ends the batch. A batch run as fast as the line allows, on a thread of its own, is
// asked to stop and the dialog stays until it has (one request at most): the caller then
// finds everything the batch did.
class CBatchProgressDlg : public CVqDialog
{
    Q_OBJECT
public:
    CBatchProgressDlg(const DlgTemplate &tpl, CDefinitionTables &defs, CCommEngine &engine,
                      const int &batchRunning, QWidget *parent = nullptr);

    static constexpr int TICK_MS = 20;

    QProgressBar *Progress() const { return m_progress; }

public slots:
    void OnTimerTick();
    void reject() override;

protected:
    void done(int result) override;
    // Runs on the tick that sees the batch ended, before the dialog closes.
    virtual void OnBatchEnded() {}

    CDefinitionTables &m_defs;
    CCommEngine &m_engine;

private:
    const int &m_bBatchRunning;
    QProgressBar *m_progress = nullptr;
    CTickTimer m_timer;
    bool m_bClosed = false;
    bool m_bStopping = false;  // Cancel asked a runner's batch to stop
};
