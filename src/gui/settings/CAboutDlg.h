#pragma once
#include "gui/look/CVqDialog.h"

struct CDefinitionTables;

// The About box: the program's file and product version and the rights notice, under
// the caption the main window put in m_strAboutTitle.
class CAboutDlg : public CVqDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(const CDefinitionTables &defs, QWidget *parent = nullptr);

    QString m_strVersion;  // "File version:...\r\nProduct version:..."

    static QString RightsNotice();
};
