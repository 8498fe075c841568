/*
 * Adds a label and two grouped radio buttons beneath a template dialog. Their positions are given
 * in dialog units, converted with the base units of the dialog's font, and the dialog's size is
 * fixed to hold them. Fast and SetFast read and set which button is checked, and the button group
 * keeps only one checked.
 */
#include "gui/settings/CTransferChoice.h"
#include "gui/look/CVqDialog.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>

namespace {
// In dialog units, below the template's last row.
constexpr int LEFT = 38, INDENT = 8, WIDTH = 160, LINE = 10, STEP = 11, BOTTOM_MARGIN = 4;
}  // namespace

CTransferChoice::CTransferChoice(CVqDialog &dlg, bool fast)
{
    const DlgTemplate &tpl = dlg.Template();
    const QSize base = CVqDialog::BaseUnits(dlg.font());
    // Rows start at the template's height: the label sits at tpl.h, and the buttons one and two
    // steps lower, at tpl.h+11 and tpl.h+22 units.
    const int top = tpl.h;
    m_pLabel = new QLabel(QStringLiteral("Transfers:"), &dlg);
    m_pLabel->setGeometry(CVqDialog::ToPixels(LEFT, top, WIDTH, LINE, base));
    m_pPaced = new QRadioButton(QStringLiteral("paced (one request every 40 ms)"), &dlg);
    m_pPaced->setGeometry(CVqDialog::ToPixels(LEFT + INDENT, top + STEP, WIDTH - INDENT, LINE, base));
    m_pFast = new QRadioButton(QStringLiteral("as fast as the line allows"), &dlg);
    m_pFast->setGeometry(CVqDialog::ToPixels(LEFT + INDENT, top + 2 * STEP, WIDTH - INDENT, LINE, base));
    m_pPaced->setToolTip(QStringLiteral("Read all, download and read-back at the window's pace, as always"));
    m_pFast->setToolTip(QStringLiteral("Read all, download and read-back with the next request as soon as the answer "
                                       "is in; parameters read in blocks"));
    auto *group = new QButtonGroup(&dlg);
    group->addButton(m_pPaced);
    group->addButton(m_pFast);
    SetFast(fast);
    // The height adds three steps and a margin, tpl.h + 3*11 + 4 = tpl.h + 37 units, while the
    // width stays the template's.
    const QRect all = CVqDialog::ToPixels(0, 0, tpl.w, top + 3 * STEP + BOTTOM_MARGIN, base);
    dlg.setFixedSize(all.size());
}

bool CTransferChoice::Fast() const
{
    return m_pFast->isChecked();
}

void CTransferChoice::SetFast(bool fast)
{
    (fast ? m_pFast : m_pPaced)->setChecked(true);
}

QList<QWidget *> CTransferChoice::Widgets() const
{
    return {m_pLabel, m_pPaced, m_pFast};
}
