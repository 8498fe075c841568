#pragma once
#include "core/series/CDefinitionTables.h"
#include "core/series/CLoadSequence.h"
#include "core/base/CTickTimer.h"
#include "gui/look/CVqDialog.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

// The start-up dialog: the user picks the servo series and presses Start; the dialog's
// 5 ms timer then runs the definition load one step per tick with a progress bar, and
// the dialog ends itself once the definitions are complete (m_bLoaded = 1). Exit or the
// close box leave it with nothing loaded.
class CTestCtlInit : public CVqDialog
{
    Q_OBJECT
public:
    // programDir: the program's folder; empty for the folder of the executable.
    explicit CTestCtlInit(CDefinitionTables &defs, const QString &programDir = QString(),
                          QWidget *parent = nullptr);
    ~CTestCtlInit() override;

    static constexpr int PROGRESS_MAX = 500;
    static constexpr int TICK_MS = 5;

    int m_nProgress = 0;         // timer ticks since Start, 0..500
    QString m_strAppDir;         // the program's folder
    QString m_strConfigPath;     // <data folder>/Init/Config.bin
    QString m_strWorkbookPath;   // the selected series' workbook

    CLoadSequence &Load() { return m_Load; }
    CTickTimer &Timer() { return m_timer; }

public slots:
    void OnTimer();
    void OnStart();
    // Exit and the close box: release the workbook, then end with the cancel code.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnSelChange(int row);
    void BackToIdle();

    CDefinitionTables &m_defs;
    CLoadSequence m_Load;
    CTickTimer m_timer;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_btnStart = nullptr;
    QListWidget *m_listSeries = nullptr;
    QLabel *m_staticSeries = nullptr;
};
