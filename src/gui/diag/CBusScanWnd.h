#pragma once
#include "core/line/CScanJob.h"
#include "core/record/CTrendMarks.h"
#include <QDialog>
#include <functional>

class CTrafficLog;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;
struct CDefinitionTables;

// The bus scan: which drives answer on a port, at which line settings and servo IDs. The
// user picks the port, the ID range, the baud rates and parities and the time-out (kept
// for the next scan); the scan runs on its own thread with the fast master, shows its
// progress and each drive as it is found, with its run state and alarm as it reports
// them, and stops within one time-out on Cancel. "Use" takes a found drive's line
// settings and ID as Config and ID take theirs, and says so. The main window's port is
// closed meanwhile: the window is modal to it.
class CBusScanWnd : public QDialog
{
    Q_OBJECT
public:
    // Takes a found drive's port, line settings and ID; false when they were not taken.
    using UseFn = std::function<bool(int com, const QString &settings, int id)>;

    static constexpr int BAUDS[] = {4800, 9600, 19200, 38400, 57600, 115200};  // the baud rates offered
    static constexpr int BAUD_COUNT = int(sizeof(BAUDS) / sizeof(BAUDS[0]));
    static constexpr int DEFAULT_TIMEOUT_MS = 50;
    static constexpr const char *SETTINGS_KEY = "BusScan";
    enum FoundColumn { FC_PORT, FC_SETTINGS, FC_ID, FC_ANSWER, FC_COUNT };

    // dataDir: the data folder (the ports, Init/SerialComm). log: the traffic log the
    // scan's link passes, or null.
    CBusScanWnd(const CDefinitionTables &defs, const QString &dataDir, CTrafficLog *log, UseFn use,
                QWidget *parent = nullptr);
    ~CBusScanWnd() override;

    // The scan the controls ask for; an empty text, or what is missing.
    QString Plan(SCAN_PLAN *plan) const;
    void OnStart();
    void OnCancel();
    void OnUse();
    bool IsScanning() const { return m_Job.IsRunning() || m_bScanning; }

    QComboBox *PortChoice() const { return m_pPort; }
    QSpinBox *FirstId() const { return m_pFirstId; }
    QSpinBox *LastId() const { return m_pLastId; }
    QSpinBox *TimeoutMs() const { return m_pTimeout; }
    QCheckBox *BaudBox(int baud) const;
    QCheckBox *ParityBox(char parity) const;  // 'N', 'E' or 'O'
    QPushButton *StartButton() const { return m_pStart; }
    QPushButton *UseButton() const { return m_pUse; }
    QPushButton *CloseButton() const { return m_pClose; }
    QProgressBar *Progress() const { return m_pProgress; }
    QTreeWidget *FoundList() const { return m_pFound; }
    QLabel *StatusLabel() const { return m_pStatus; }

    // What a drive that answered reports: "run state stop, no alarm".
    QString AnswerText(const QString &answer, int state, int alarm) const;
    // The choices as the next scan takes them back.
    void SaveChoices() const;
    // The scan's news as its job sends them.
    void OnProgress(int done, int total, const QString &settings, int id);
    void OnFound(int com, const QString &settings, int id, const QString &answer, int state, int alarm);
    void OnFinished(bool cancelled, const QString &error);

public slots:
    void reject() override;
    void done(int result) override;

private:
    QWidget *BuildSettings();
    void RestoreChoices();
    void UpdateButtons();
    void ShowEstimate();

    const CDefinitionTables &m_defs;
    CTrendMarks m_Marks;  // the series' names of run states and alarms
    QString m_strDataDir;
    UseFn m_use;
    CScanJob m_Job;
    int m_nProbeAddr = 0;
    QString m_strDataBits, m_strStopBits;  // as in Config: the scan varies baud and parity only
    bool m_bScanning = false;  // from Start until its end is shown
    QComboBox *m_pPort = nullptr;
    QSpinBox *m_pFirstId = nullptr;
    QSpinBox *m_pLastId = nullptr;
    QSpinBox *m_pTimeout = nullptr;
    QList<QCheckBox *> m_BaudBoxes;
    QList<QCheckBox *> m_ParityBoxes;
    QPushButton *m_pStart = nullptr;
    QPushButton *m_pUse = nullptr;
    QPushButton *m_pClose = nullptr;
    QProgressBar *m_pProgress = nullptr;
    QTreeWidget *m_pFound = nullptr;
    QLabel *m_pStatus = nullptr;
};
