/*
 * Dialog layout for the progress box of reading all parameters, with a centred one-line notice.
 */
#pragma once
#include "gui/look/DialogTemplate.h"
#include "core/base/ResourceIds.h"

// Template 151: progress of reading all parameters. Button 1 cancels the read.
inline constexpr DlgControl TPL_UPDATE_PARAM_CONTROLS[] = {
    {IDC_BATCH_PROGRESS, CtlKind::ProgressBar, nullptr, 7, 7, 182, 9, ST_NONE},
    {IDC_STATIC, CtlKind::Static, "Reading all parameters! please wait a moment.", 7, 18, 182, 11, ST_CENTER},
    {IDOK, CtlKind::DefButton, "Cancel", 76, 32, 39, 12, ST_NONE},
};

inline constexpr DlgTemplate TPL_UPDATE_PARAM = MakeTemplate(
    IDD_UPDATE_PARAM, "Read Parameter", "Tahoma", 12, 196, 51, TPL_UPDATE_PARAM_CONTROLS);

// Checked against 196x51: the bar and notice end at 7+182=189 across and the button at 32+12=44
// down.
static_assert(ControlsInside(TPL_UPDATE_PARAM), "a control leaves the Read Parameter dialog");
