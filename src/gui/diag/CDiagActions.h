#pragma once
#include <QString>
#include <functional>
#include <memory>

class ILineSettings;
class CTrafficLog;
class CTrafficTap;
class CTrafficWnd;
class QWidget;
struct CDefinitionTables;

// The main window's "M" and "B": the traffic monitor, made when first opened and kept,
// and the bus scan, which like Config needs the port closed and takes a found drive as
// Config and ID take their values.
class CDiagActions
{
public:
    CDiagActions(CDefinitionTables &defs, ILineSettings &settings, CTrafficLog &log, CTrafficTap &tap,
                 const QString &programDir, QWidget *owner);
    ~CDiagActions();

    // The main window's port: whether it is open, and closing it (true once it is closed).
    void SetPortControl(std::function<bool()> isOpen, std::function<bool()> close)
    {
        m_IsPortOpen = std::move(isOpen);
        m_ClosePort = std::move(close);
    }

    void OnTrafficMonitor();
    // With the port open, offers to close it first.
    void OnBusScan();

    // The monitor, once opened.
    CTrafficWnd *TrafficWnd() const { return m_pTrafficWnd.get(); }

private:
    CDefinitionTables &m_defs;
    ILineSettings &m_settings;
    CTrafficLog &m_log;
    CTrafficTap &m_tap;
    QString m_strProgramDir;
    QWidget *m_owner;
    std::function<bool()> m_IsPortOpen;
    std::function<bool()> m_ClosePort;
    std::unique_ptr<CTrafficWnd> m_pTrafficWnd;
};
