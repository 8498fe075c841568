#pragma once
#include <QString>

struct CDefinitionTables;
class CCommEngine;
class QWidget;

// The main window's "Config", "ID" and About commands: each opens its dialog modally and
// shows the outcome in the main window through the engine's view.
class CSettingsActions
{
public:
    CSettingsActions(CDefinitionTables &defs, CCommEngine &engine, QWidget *owner, const QString &programDir);

    void OnCommConfig();
    void OnServoId();
    void OnAbout();

    // The line settings change only while the port is closed: false after "Please close
    // port!" while it is open.
    bool PortClosed();
    // A drive found on the bus, taken as Config and ID take their values: the port and
    // line settings ("19200,E,8,1") in force and saved in Init/Config.bin, then the servo
    // ID. False, with the ID left as it was, after a box: the port is open, or the
    // settings are none the Config dialog offers, or the file could not be written.
    bool UseFoundDrive(int com, const QString &settings, int id);
    // The servo ID in force, as the ID dialog's OK sets it, and shown.
    void SetServoId(int id);

private:
    void ShowPortSettings();

    CDefinitionTables &m_defs;
    CCommEngine &m_engine;
    QWidget *m_owner;
    QString m_strProgramDir;
};
