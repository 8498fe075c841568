#pragma once
#include "core/line/CTrafficLog.h"
#include <QTimer>
#include <QWidget>
#include <memory>

class CFaultFilter;
class CFrameMeaning;
class CTrafficModel;
class CTrafficTap;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
struct CDefinitionTables;

// The traffic monitor: every frame on the line and what it means, the replies that were
// not used and why, time-outs, and the counters over them. It records from the moment it
// is first opened, from every link whose tap writes into its log (the main window's and a
// bus scan's). It stays open beside the main window; closing it only hides it, and the
// recording goes on.
class CTrafficWnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr int REFRESH_MS = 200;

    // tap: the main window's, whose time-outs the window notes while the line is quiet.
    CTrafficWnd(CTrafficLog &log, CTrafficTap *tap, const CDefinitionTables &defs, const QString &programDir,
                QWidget *parent = nullptr);
    ~CTrafficWnd() override;

    // Shows the window (beside its parent the first time) and brings it to the front.
    void ShowBeside();

    // Takes in what the log has gathered since the last time and shows the counters;
    // the window's timer calls it while the window is shown.
    void Refresh();
    void SetPaused(bool paused);
    bool IsPaused() const { return m_bPaused; }
    void OnClear();
    void OnSave();

    CTrafficModel &Model() { return *m_pModel; }
    // The rows the list shows: every frame, or with "Errors only" the faults.
    int ShownRows() const;
    const TRAFFIC_FRAME &ShownFrame(int row) const;
    QString ShownText(int row, int column) const;
    const CFrameMeaning &Meaning() const { return *m_pMeaning; }
    QTableView *View() const { return m_pView; }
    QPushButton *PauseButton() const { return m_pPause; }
    QPushButton *ClearButton() const { return m_pClear; }
    QPushButton *SaveButton() const { return m_pSave; }
    QCheckBox *FaultsOnlyBox() const { return m_pFaultsOnly; }
    QLabel *StatusLabel() const { return m_pStatus; }
    // The counter's value as shown: CNT_REQUESTS, ...
    enum Counter { CNT_REQUESTS, CNT_REPLIES, CNT_TIMEOUTS, CNT_CRC, CNT_REJECTED, CNT_EXCEPTIONS, CNT_MEAN, CNT_MAX,
                   CNT_COUNT };
    QLabel *CounterLabel(int counter) const { return m_pCounter[counter]; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *BuildCounters();
    void ShowFaultsOnly(bool on);
    int SourceRow(int row) const;
    void ShowCounters(const TRAFFIC_COUNTERS &c);
    void UpdateStatus();
    QString ProposedPath() const;

    CTrafficLog &m_log;
    CTrafficTap *m_pTap;
    QString m_strProgramDir;
    std::unique_ptr<CFrameMeaning> m_pMeaning;
    CTrafficModel *m_pModel = nullptr;
    CFaultFilter *m_pFilter = nullptr;
    QTableView *m_pView = nullptr;
    QLabel *m_pCounter[CNT_COUNT] = {};
    QPushButton *m_pPause = nullptr;
    QPushButton *m_pClear = nullptr;
    QPushButton *m_pSave = nullptr;
    QCheckBox *m_pFaultsOnly = nullptr;
    QLabel *m_pStatus = nullptr;
    QTimer m_timer;
    TRAFFIC_COUNTERS m_Shown;  // the counters as shown (held still by a pause)
    quint64 m_nNextSeq = 0;   // the first frame of the log not yet in the list
    qint64 m_nMissed = 0;     // frames the log let go before the list took them (a long pause)
    bool m_bPaused = false;
    bool m_bPlaced = false;
};
