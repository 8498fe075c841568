/*
 * Dialog layout for the progress box of a download of all parameters: a bar, a two-line notice and
 * one button with the OK id but a Cancel label.
 */
#pragma once
#include "gui/look/DialogTemplate.h"
#include "core/base/ResourceIds.h"

// Template 153: progress of downloading all parameters. Button 1 cancels the download.
inline constexpr DlgControl TPL_DOWNLOAD_PARAM_CONTROLS[] = {
    {IDC_BATCH_PROGRESS, CtlKind::ProgressBar, nullptr, 7, 7, 180, 9, ST_NONE},
    {IDC_STATIC, CtlKind::Static,
     "All the parameters are being downloaded, it takes a few seconds, please wait a moment.",
     7, 18, 180, 18, ST_NONE},
    {IDOK, CtlKind::DefButton, "Cancel", 76, 38, 39, 12, ST_NONE},
};

inline constexpr DlgTemplate TPL_DOWNLOAD_PARAM = MakeTemplate(
    IDD_DOWNLOAD_PARAM, "Download Parameter", "Tahoma", 12, 194, 57, TPL_DOWNLOAD_PARAM_CONTROLS);

// Checked at compile time: the bar's right edge, 7+180=187, stays within the 194 units of width.
static_assert(ControlsInside(TPL_DOWNLOAD_PARAM), "a control leaves the Download Parameter dialog");
