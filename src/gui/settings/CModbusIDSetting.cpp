/*
 * Edits the servo ID through a reference to the caller's int. The field starts from that value,
 * and every edit is range-checked by OnTextChanged. OnOk parses the whole text and writes the
 * caller's int only on success, so Escape or the close box leaves it untouched.
 */
#include "gui/settings/CModbusIDSetting.h"
#include "core/series/CDefinitionTables.h"
#include "gui/look/TplCModbusIDSetting.h"
#include "core/base/VqMessageBox.h"

#include <QLineEdit>
#include <QPushButton>

CModbusIDSetting::CModbusIDSetting(int &servoId, QWidget *parent)
    : CVqDialog(TPL_SERVO_ID, parent), m_nServoId(servoId)
{
    m_nId = m_nServoId;
    auto *edit = Ctl<QLineEdit>(IDC_EDIT_SERVOID);
    edit->setText(QString::number(m_nId));
    connect(edit, &QLineEdit::textChanged, this, &CModbusIDSetting::OnTextChanged);
    connect(Ctl<QPushButton>(IDOK), &QPushButton::clicked, this, &CModbusIDSetting::OnOk);
}

void CModbusIDSetting::OnTextChanged(const QString &text)
{
    // Any value LeadingInt yields outside 1..255 falls through to the reset below.
    const int n = CDefinitionTables::LeadingInt(text);
    if (n >= 1 && n <= 255)
        return;
    // The field holds a valid ID again before the box opens; "1" passes this test.
    Ctl<QLineEdit>(IDC_EDIT_SERVOID)->setText(QStringLiteral("1"));
    VqMessageBox(this, QStringLiteral("Data is invalid!"), QStringLiteral("Warning"), MB_ICONWARNING);
}

// After trimming, only an optional sign followed by decimal digits passes: " 12 " gives 12, while
// "", "+" and "12a" fail. toInt then rejects digit strings too large for an int.
bool CModbusIDSetting::ParseWholeInt(const QString &text, int *value)
{
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    if (i == t.size())
        return false;
    for (int k = i; k < t.size(); ++k)
        if (t[k] < u'0' || t[k] > u'9')
            return false;
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    if (!ok)
        return false;
    *value = v;
    return true;
}

void CModbusIDSetting::OnOk()
{
    auto *edit = Ctl<QLineEdit>(IDC_EDIT_SERVOID);
    int id = 0;
    // On failure the dialog stays open with the text selected, so typing replaces it at once.
    if (!ParseWholeInt(edit->text(), &id)) {
        VqMessageBox(this, QStringLiteral("Please enter an integer."), QStringLiteral("Warning"), MB_ICONWARNING);
        edit->setFocus();
        edit->selectAll();
        return;
    }
    m_nId = id;
    m_nServoId = m_nId;
    accept();
}
