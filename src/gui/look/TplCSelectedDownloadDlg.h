/*
 * Dialog layout for the progress box shown while only the checked rows of a comparison are
 * downloaded. The OK id carries the Cancel label.
 */
#pragma once
#include "gui/look/DialogTemplate.h"
#include "core/base/ResourceIds.h"

// Dialog id 157, defined beside its table.
constexpr int IDD_SELECTED_DOWNLOAD = 157;

// Progress of downloading the checked rows of a comparison. Button 1 stops the download.
inline constexpr DlgControl TPL_SELECTED_DOWNLOAD_CONTROLS[] = {
    {IDC_BATCH_PROGRESS, CtlKind::ProgressBar, nullptr, 7, 7, 180, 9, ST_NONE},
    {IDC_STATIC, CtlKind::Static,
     "The checked parameters are being downloaded, please wait a moment.",
     7, 18, 180, 18, ST_NONE},
    {IDOK, CtlKind::DefButton, "Cancel", 76, 38, 39, 12, ST_NONE},
};

inline constexpr DlgTemplate TPL_SELECTED_DOWNLOAD = MakeTemplate(
    IDD_SELECTED_DOWNLOAD, "Download Selected", "Tahoma", 12, 194, 57, TPL_SELECTED_DOWNLOAD_CONTROLS);

// Checked against 194x57: the notice ends at 18+18=36 down and the button at 38+12=50.
static_assert(ControlsInside(TPL_SELECTED_DOWNLOAD), "a control leaves the Download Selected dialog");
