#pragma once
#include "core/record/CTrendMarks.h"
#include "core/record/TrendTypes.h"
#include <QTimer>
#include <QWidget>
#include <memory>

class CMonitor;
class CTrendFeed;
class CTrendPlot;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
struct CDefinitionTables;

// The Trend window: the monitor values over time as the poll cycle reads them, chosen by
// check boxes, over a time window of 10 s to 10 min; paused and scrolled back through the
// history; a cursor that reads the values at a time; alarms and run-state changes marked;
// recorded to a CSV file and saved as a picture. It stays open beside the main window;
// closing it only hides it, and the history and a recording go on.
class CTrendWnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr int REFRESH_MS = 200;
    static const qint64 WINDOW_MS[];  // the time windows offered, shortest first
    static const int WINDOW_COUNT;

    CTrendWnd(CMonitor &monitor, const CDefinitionTables &defs, const QString &programDir,
              QWidget *parent = nullptr);
    ~CTrendWnd() override;

    // Shows the window (beside its parent the first time) and brings it to the front.
    void ShowBeside();

    CTrendFeed &Feed() { return *m_pFeed; }
    CTrendPlot *Plot() const { return m_pPlot; }
    QCheckBox *ChannelBox(int channel) const { return m_pCheck[channel]; }
    QLabel *Readout(int channel) const { return m_pReadout[channel]; }
    QComboBox *WindowChoice() const { return m_pWindow; }
    QPushButton *PauseButton() const { return m_pPause; }
    QPushButton *RecordButton() const { return m_pRecord; }
    QPushButton *PictureButton() const { return m_pPicture; }
    QScrollBar *ScrollBar() const { return m_pScroll; }
    QLabel *CursorLabel() const { return m_pCursorTime; }
    QLabel *StateLabel() const { return m_pState; }
    QLabel *AlarmLabel() const { return m_pAlarm; }
    QLabel *RecordLabel() const { return m_pRecordInfo; }

    bool IsPaused() const { return m_bPaused; }
    qint64 ViewEnd() const { return m_nViewEndMs; }
    qint64 WindowMs() const;
    qint64 CursorTime() const { return m_nCursorMs; }

    // Draws the window anew from the history; its timer calls it while the window is shown
    // and follows the values.
    void Refresh();
    void SetPaused(bool paused);
    void SetCursorTime(qint64 ms);
    void OnRecord();
    void OnSavePicture();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *BuildChannelPanel();
    void MoveView(qint64 endMs);
    void UpdateScrollBar(qint64 now);
    void UpdateReadouts();
    void UpdateRecordInfo();
    QString ProposedPath(const QString &suffix) const;

    std::unique_ptr<CTrendFeed> m_pFeed;
    CTrendMarks m_Marks;
    QString m_strProgramDir;
    CTrendPlot *m_pPlot = nullptr;
    QCheckBox *m_pCheck[TREND_CHANNELS] = {};
    QLabel *m_pReadout[TREND_CHANNELS] = {};
    QComboBox *m_pWindow = nullptr;
    QPushButton *m_pPause = nullptr;
    QPushButton *m_pRecord = nullptr;
    QPushButton *m_pPicture = nullptr;
    QScrollBar *m_pScroll = nullptr;
    QLabel *m_pReadoutTitle = nullptr;
    QLabel *m_pCursorTime = nullptr;
    QLabel *m_pState = nullptr;
    QLabel *m_pAlarm = nullptr;
    QLabel *m_pRecordInfo = nullptr;
    QTimer m_timer;
    bool m_bPaused = false;
    bool m_bPlaced = false;     // placed beside the main window once
    bool m_bRecording = false;  // as last shown; a recording that stopped by itself is told once
    bool m_bScrolling = false;  // the scroll bar is being set, not moved by the user
    qint64 m_nViewEndMs = 0;
    qint64 m_nCursorMs = -1;
    qint64 m_nFirstMs = 0;      // time at the scroll bar's start
};
