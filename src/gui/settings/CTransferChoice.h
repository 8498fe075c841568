#pragma once
#include <QList>

class CVqDialog;
class QLabel;
class QRadioButton;
class QWidget;

// The Communication dialog's choice of how transfers go (CTransferMode): "Transfers:"
// with "paced (one request every 40 ms)" and "as fast as the line allows". It sits beneath
// the dialog's template controls, laid out in the dialog's units and font as they are,
// and the dialog grows by its height.
class CTransferChoice
{
public:
    CTransferChoice(CVqDialog &dlg, bool fast);

    bool Fast() const;
    void SetFast(bool fast);
    QRadioButton *PacedButton() const { return m_pPaced; }
    QRadioButton *FastButton() const { return m_pFast; }
    // Every control of the choice, for the texts-fit check.
    QList<QWidget *> Widgets() const;

private:
    QLabel *m_pLabel = nullptr;
    QRadioButton *m_pPaced = nullptr;
    QRadioButton *m_pFast = nullptr;
};
