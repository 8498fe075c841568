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

private:
    CDefinitionTables &m_defs;
    CCommEngine &m_engine;
    QWidget *m_owner;
    QString m_strProgramDir;
};
