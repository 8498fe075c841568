#pragma once
#include "core/base/CTickTimer.h"
#include "gui/look/CVqDialog.h"
#include <QFont>

struct CDefinitionTables;
class CCommEngine;
class QLineEdit;

// Inspects and changes one parameter, the row in the engine's m_nCurParam. The value
// field follows the row's current value every 20 ms (a fresh read may arrive while the
// dialog is open); every change of the text is checked; OK hands one write over to the
// scheduler.
class CParameterModifyDlg : public CVqDialog
{
    Q_OBJECT
public:
    CParameterModifyDlg(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent = nullptr);

    static constexpr int TICK_MS = 20;

    bool IsReadOnly() const { return m_bReadOnly; }
    const QString &RangeText() const { return m_strRange; }

public slots:
    // The 20 ms tick: shows the row's value when it differs from what was shown last.
    void OnTimerTick();
    // Checks the value field's text against the row's decimals and maximum.
    void OnValueChanged();
    void OnOK();

protected:
    void done(int result) override;

private:
    CDefinitionTables &m_defs;
    CCommEngine &m_engine;
    int m_nRow = -1;

    QString m_strRange;
    bool m_bReadOnly = false;
    bool m_bSelArmed = false;
    qint32 m_nValue = 0;
    bool m_bValueValid = false;  // a valid value has been parsed since the dialog opened
    int m_nDecimals = 0, m_nMin = 0, m_nMax = 0;
    QString m_strWidth;
    qint32 m_nShown = 0;
    bool m_bShown = false;

    QLineEdit *m_editValue = nullptr;
    QFont m_font20, m_font15, m_font12;
    CTickTimer m_timer;
};
