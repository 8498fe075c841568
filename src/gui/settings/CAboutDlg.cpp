/*
 * Builds the About box from its template: the caption comes from the definition tables, the
 * version text from the program's version info, and the notice from RightsNotice. OK accepts the
 * dialog.
 */
#include "gui/settings/CAboutDlg.h"
#include "core/series/CDefinitionTables.h"
#include "core/base/CVersionInfo.h"
#include "gui/look/TplCAboutDlg.h"

#include <QPushButton>

CAboutDlg::CAboutDlg(const CDefinitionTables &defs, QWidget *parent) : CVqDialog(TPL_ABOUT, parent)
{
    setWindowTitle(defs.m_strAboutTitle);
    // m_strVersion keeps the text with its \r\n breaks; only the label's copy below is converted.
    m_strVersion = CVersionInfo::Program().AboutText();
    // A label breaks lines at \n only.
    SetCtlText(IDC_ABOUT_VERSION, QString(m_strVersion).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    SetCtlText(IDC_ABOUT_NOTICE, RightsNotice());
    connect(Ctl<QPushButton>(IDOK), &QPushButton::clicked, this, &QDialog::accept);
}

QString CAboutDlg::RightsNotice()
{
    return QString::fromUtf8("\u00A9 2016 Velquist. All rights reserved.");
}
