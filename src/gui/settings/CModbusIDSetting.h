#pragma once
#include "gui/look/CVqDialog.h"

// The servo ID dialog: the slave address (1..255) of the active servo. Typing a value
// outside that range puts 1 back at once; OK takes the whole text as a decimal number.
// Escape and the close box leave the ID unchanged.
class CModbusIDSetting : public CVqDialog
{
    Q_OBJECT
public:
    CModbusIDSetting(int &servoId, QWidget *parent = nullptr);

    int m_nId = 0;

    // The whole text as a decimal integer, blanks around it allowed.
    static bool ParseWholeInt(const QString &text, int *value);

private:
    void OnTextChanged(const QString &text);
    void OnOk();

    int &m_nServoId;
};
