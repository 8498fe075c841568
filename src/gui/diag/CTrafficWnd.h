#pragma once
#include "core/line/CTrafficLog.h"
#include <QTimer>
#include <QWidget>
#include <memory>

class CFramePane;
class CFrameMeaning;
class CTrafficFilter;
class CTrafficModel;
class CTrafficTap;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTableView;
class QTreeWidget;
struct CDefinitionTables;

// The traffic monitor: every frame on the line and what it means, the replies that were
// not used and why, time-outs, a bus scan's silences apart from them, and the counters over
// them. The list can be narrowed to one servo ID, one function, a text, or the errors;
// rows are selected and copied as text; the selected frame's bytes are named one field at
// a time below the list. It records from the moment it is first opened, from every link
// whose tap writes into its log (the main window's and a bus scan's), with each frame's
// time of day. It opens beside the main window (or where it was left) and remembers its
// choices; closing it only hides it, and the recording goes on.
class CTrafficWnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr int REFRESH_MS = 200;
    static constexpr int TEXT_FILTER_DELAY_MS = 250;  // typing pauses this long before the list follows
    static constexpr const char *SETTINGS_KEY = "Traffic";

    // tap: the main window's, whose time-outs the window notes while the line is quiet.
    CTrafficWnd(CTrafficLog &log, CTrafficTap *tap, const CDefinitionTables &defs, const QString &programDir,
                QWidget *parent = nullptr);
    ~CTrafficWnd() override;

    // Shows the window (where it was left, else beside its parent, the first time) and
    // brings it to the front.
    void ShowBeside();

    // Takes in what the log has gathered since the last time and shows the counters;
    // the window's timer calls it while the window is shown.
    void Refresh();
    void SetPaused(bool paused);
    bool IsPaused() const { return m_bPaused; }
    void OnClear();
    void OnSave();
    // The filters as the controls have them, now (a typed text otherwise waits a moment).
    void ApplyFilters();
    // Copies the selected rows as text, one line a frame with the columns between tabs, as
    // "Save as text" writes them; returns what was copied.
    QString CopyRows();
    // The right-click menu of a row of the list (row -1: none).
    std::unique_ptr<QMenu> RowMenu(int row);

    CTrafficModel &Model() { return *m_pModel; }
    // The rows the list shows: every frame, or those the filters let through.
    int ShownRows() const;
    const TRAFFIC_FRAME &ShownFrame(int row) const;
    QString ShownText(int row, int column) const;
    const CFrameMeaning &Meaning() const { return *m_pMeaning; }
    QTableView *View() const { return m_pView; }
    QTreeWidget *FieldTree() const;
    QLabel *FieldTitle() const;
    QSplitter *Splitter() const { return m_pSplitter; }
    QPushButton *PauseButton() const { return m_pPause; }
    QPushButton *ClearButton() const { return m_pClear; }
    QPushButton *SaveButton() const { return m_pSave; }
    QCheckBox *FaultsOnlyBox() const { return m_pFaultsOnly; }
    QSpinBox *IdFilter() const { return m_pIdFilter; }
    QComboBox *FunctionFilter() const { return m_pFunctionFilter; }
    QLineEdit *TextFilter() const { return m_pTextFilter; }
    QLabel *StatusLabel() const { return m_pStatus; }
    // The counter's value as shown: CNT_REQUESTS, ...
    enum Counter { CNT_REQUESTS, CNT_REPLIES, CNT_TIMEOUTS, CNT_CRC, CNT_REJECTED, CNT_EXCEPTIONS, CNT_SILENCES,
                   CNT_RECONNECTS, CNT_MEAN, CNT_MAX, CNT_COUNT };
    QLabel *CounterLabel(int counter) const { return m_pCounter[counter]; }

    // Shares the list's width out: the short columns keep theirs, the frame, meaning and
    // result take the rest in the proportions they have.
    void ShareWidth();
    void SaveChoices() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *BuildCounters();
    QWidget *BuildFilters();
    void GiveKeys();
    void RestoreChoices();
    // Shows the model itself, or through the filter when one narrows the list.
    void ShowThroughFilter();
    int SourceRow(int row) const;
    void ShowFields();
    void ShowCounters(const TRAFFIC_COUNTERS &c);
    void UpdateStatus();
    QString ProposedPath() const;
    QList<int> SelectedRows() const;

    CTrafficLog &m_log;
    CTrafficTap *m_pTap;
    QString m_strProgramDir;
    std::unique_ptr<CFrameMeaning> m_pMeaning;
    CTrafficModel *m_pModel = nullptr;
    CTrafficFilter *m_pFilter = nullptr;
    QTableView *m_pView = nullptr;
    QSplitter *m_pSplitter = nullptr;
    CFramePane *m_pPane = nullptr;
    QLabel *m_pCounter[CNT_COUNT] = {};
    QPushButton *m_pPause = nullptr;
    QPushButton *m_pClear = nullptr;
    QPushButton *m_pSave = nullptr;
    QCheckBox *m_pFaultsOnly = nullptr;
    QSpinBox *m_pIdFilter = nullptr;
    QComboBox *m_pFunctionFilter = nullptr;
    QLineEdit *m_pTextFilter = nullptr;
    QLabel *m_pStatus = nullptr;
    QTimer m_timer;
    QTimer m_TextTimer;         // a typed filter text is applied once the typing pauses
    TRAFFIC_COUNTERS m_Shown;   // the counters as shown (held still by a pause)
    quint64 m_nNextSeq = 0;     // the first frame of the log not yet in the list
    qint64 m_nMissed = 0;       // frames the log let go before the list took them (a long pause)
    bool m_bPaused = false;
    bool m_bPlaced = false;
    bool m_bSharing = false;    // the columns are being sized by ShareWidth
};
