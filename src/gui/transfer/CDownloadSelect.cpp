/*
 * Connects the template's OK and Cancel buttons to accept and reject; the caller acts on the
 * exec() result.
 */
#include "gui/transfer/CDownloadSelect.h"
#include "core/base/ResourceIds.h"
#include "gui/look/TplCDownloadSelect.h"

#include <QPushButton>

CDownloadSelect::CDownloadSelect(QWidget *parent)
    : CVqDialog(TPL_DOWNLOAD_SELECT, parent)
{
    connect(Ctl<QPushButton>(IDOK), &QPushButton::clicked, this, &CDownloadSelect::accept);
    connect(Ctl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CDownloadSelect::reject);
}
