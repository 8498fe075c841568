#pragma once
#include "core/record/TrendTypes.h"
#include <QTimer>
#include <QWidget>
#include <functional>

class CTrendAxisBox;
class CTrendFeed;
class CTrendMarks;
class CTrendPlot;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;

// The Trend window: the monitor values over time as the poll cycle reads them, chosen by
// check boxes, over a time window of 10 s to the 24 h the history keeps; zoomed in time
// and in each value axis, or given ranges of the user's; paused and scrolled back; a cursor
// that reads the values at a time; alarms and run-state changes marked; recorded to a CSV
// file and saved as a titled picture. The history lives in the feed, which the main window
// keeps from its start: the window only shows it. It opens beside the main window (or
// where it was left) and remembers its choices; closing it only hides it, and the history
// and a recording go on.
class CTrendWnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr int REFRESH_MS = 200;
    static constexpr qint64 SHORTEST_MS = 1000;  // the narrowest time window a zoom gives
    static const qint64 WINDOW_MS[];  // the time windows offered, shortest first
    static const int WINDOW_COUNT;
    static const char *const SETTINGS_KEY;  // "Trend"

    CTrendWnd(CTrendFeed &feed, const QString &programDir, QWidget *parent = nullptr);
    ~CTrendWnd() override;

    // The drive the values come from, for the title of a saved picture: "HMR400 Series
    // Servo on COM1 (115200,N,8,1), servo ID 1".
    void SetDriveText(std::function<QString()> text) { m_DriveText = std::move(text); }

    // Shows the window (where it was left, else beside its parent, the first time) and
    // brings it to the front.
    void ShowBeside();

    CTrendFeed &Feed() { return m_feed; }
    CTrendPlot *Plot() const { return m_pPlot; }
    CTrendAxisBox *AxisBox() const { return m_pAxisBox; }
    QCheckBox *ChannelBox(int channel) const { return m_pCheck[channel]; }
    QLabel *Readout(int channel) const { return m_pReadout[channel]; }
    QComboBox *WindowChoice() const { return m_pWindow; }
    QPushButton *PauseButton() const { return m_pPause; }
    QPushButton *RecordButton() const { return m_pRecord; }
    QPushButton *PictureButton() const { return m_pPicture; }
    QScrollBar *ScrollBar() const { return m_pScroll; }
    QLabel *ReadoutTitle() const { return m_pReadoutTitle; }
    QLabel *CursorLabel() const { return m_pCursorTime; }
    QLabel *StateLabel() const { return m_pState; }
    QLabel *AlarmLabel() const { return m_pAlarm; }
    QLabel *RecordLabel() const { return m_pRecordInfo; }

    bool IsPaused() const { return m_bPaused; }
    qint64 ViewEnd() const { return m_nViewEndMs; }
    qint64 WindowMs() const { return m_nWindowMs; }
    qint64 CursorTime() const { return m_nCursorMs; }
    // The cursor's time lies in the stretch shown: the readouts are its values, else the
    // newest ones.
    bool CursorInView() const;

    // Draws the window anew from the history; its timer calls it while the window is shown
    // and follows the values.
    void Refresh();
    void SetPaused(bool paused);
    void SetCursorTime(qint64 ms);
    // Shows the stretch from fromMs to toMs: the time window takes its width (at least
    // SHORTEST_MS), and the view holds unless it reaches the newest values.
    void ZoomTime(qint64 fromMs, qint64 toMs);
    // The next shorter (steps < 0) or longer time window of those offered.
    void StepWindow(int steps);
    void OnRecord();
    void OnSavePicture();
    // The picture's title: the channels shown, the drive and the time shown.
    QString PictureTitle() const;

    // The choices as they are remembered, and taken back at the next start.
    void SaveChoices() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *BuildChannelPanel();
    void GiveKeys();
    void RestoreChoices();
    void SetWindowMs(qint64 ms);
    void MoveView(qint64 endMs);
    void UpdateScrollBar(qint64 now);
    void UpdateReadouts();
    void UpdateRecordInfo();
    // The time one pixel of the plot spans.
    qint64 PixelMs() const;
    QString ProposedPath(const QString &suffix) const;

    CTrendFeed &m_feed;
    const CTrendMarks &m_marks;
    QString m_strProgramDir;
    std::function<QString()> m_DriveText;
    CTrendPlot *m_pPlot = nullptr;
    CTrendAxisBox *m_pAxisBox = nullptr;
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
    bool m_bPlaced = false;     // placed once
    bool m_bRecording = false;  // as last shown; a recording that stopped by itself is told once
    bool m_bScrolling = false;  // the scroll bar is being set, not moved by the user
    qint64 m_nWindowMs = 60000;
    qint64 m_nViewEndMs = 0;
    qint64 m_nCursorMs = -1;
    qint64 m_nFirstMs = 0;      // time at the scroll bar's start
    qint64 m_nDrawnMs = 0;      // when the plot was last drawn
};
