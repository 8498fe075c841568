#pragma once
#include "gui/look/CVqDialog.h"

// Asks before a download: YES accepts; NO, Escape and the close box reject.
class CDownloadSelect : public CVqDialog
{
    Q_OBJECT
public:
    explicit CDownloadSelect(QWidget *parent = nullptr);
};
