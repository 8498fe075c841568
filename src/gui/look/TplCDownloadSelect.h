/*
 * Yes/no confirmation before every parameter is downloaded. The OK id answers yes and the Cancel
 * id answers no.
 */
#pragma once
#include "gui/look/DialogTemplate.h"
#include "core/base/ResourceIds.h"

// Template 154: confirmation before a download.
inline constexpr DlgControl TPL_DOWNLOAD_SELECT_CONTROLS[] = {
    {IDC_STATIC, CtlKind::Static,
     " Do you want to download the all parameters to the current inverter?", 20, 19, 116, 27, ST_NONE},
    {IDOK, CtlKind::DefButton, "YES", 14, 57, 50, 11, ST_NONE},
    {IDCANCEL, CtlKind::Button, "NO", 85, 57, 50, 11, ST_NONE},
};

inline constexpr DlgTemplate TPL_DOWNLOAD_SELECT = MakeTemplate(
    IDD_DOWNLOAD_SELECT, "DownLoad Select", "Tahoma", 12, 150, 75, TPL_DOWNLOAD_SELECT_CONTROLS);

// The NO button ends at 85+50=135 of 150 across, and both buttons at 57+11=68 of 75 down.
static_assert(ControlsInside(TPL_DOWNLOAD_SELECT), "a control leaves the DownLoad Select dialog");
