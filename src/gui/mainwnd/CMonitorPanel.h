#pragma once
#include <QColor>
#include <QHash>
#include <QRect>
#include <QString>

class CVqDialog;
class QLabel;

// How the Monitor and Run information panels of the main window look: the readouts in
// red on white, the run-state word large and red, and the run information beneath it.
// The monitor sets their texts; a text is shown as a live value only while the monitor
// calls it fresh. An older value is greyed, with the reason in its tooltip; with the port
// closed, or nothing read since it opened, the control is empty.
//
// An alarm's description in the run-state field is a sentence: it is shown at the size
// of the run information, wrapped over as many lines as it takes, and the run
// information moves down beneath it.
class CMonitorPanel
{
public:
    explicit CMonitorPanel(CVqDialog &dlg);

    // True for the controls this panel shows.
    static bool Owns(int id);
    // The text the monitor gives a control; shown as the control's freshness allows.
    void SetText(int id, const QString &text);
    void SetFreshness(int id, int freshness, const QString &why);

    int Freshness(int id) const { return m_Fields.value(id).nFreshness; }
    // The text last set, whether shown or not.
    QString LiveText(int id) const { return m_Fields.value(id).strLive; }

    static const QColor READOUT_RED;
    static const QColor STALE_GREY;
    static constexpr int RUN_STATE_POINTS = 20;
    static constexpr int RUN_INFO_POINTS = 12;

private:
    struct FIELD {
        QLabel *pLabel = nullptr;
        QColor colour;           // of a live value
        QString strLive;         // as the monitor set it
        QString strLastShown;    // the last text not empty (the blinking word's)
        int nFreshness = 0;
        QString strWhy;
    };
    void Show(int id);
    // Places the run-state word and the run information for the word's text.
    void LayOutRunInfo(const QString &word);
    void FitRunInfo(const QString &text);

    CVqDialog &m_dlg;
    QHash<int, FIELD> m_Fields;
    QRect m_rcState, m_rcInfo;  // as the template places them
    QRect m_rcRoom;             // inside the Run information frame, below its title
    QString m_strLaidOut;       // the word the run information was laid out for
    QString m_strInfoFitted;
};
