#pragma once
#include "core/line/ILineSettings.h"
#include <QString>

struct CDefinitionTables;
class CCommEngine;
class QWidget;

// The main window's "Config", "ID" and About commands: each opens its dialog modally and
// shows the outcome in the main window through the engine's view.
class CSettingsActions : public ILineSettings
{
public:
    CSettingsActions(CDefinitionTables &defs, CCommEngine &engine, QWidget *owner, const QString &programDir);

    void OnCommConfig();
    void OnServoId();
    void OnAbout();

    bool PortClosed() override;
    bool UseFoundDrive(int com, const QString &settings, int id) override;
    // The servo ID in force, as the ID dialog's OK sets it, and shown.
    void SetServoId(int id);

private:
    void ShowPortSettings();

    CDefinitionTables &m_defs;
    CCommEngine &m_engine;
    QWidget *m_owner;
    QString m_strProgramDir;
};
