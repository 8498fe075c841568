/*
 * Dialog layout for the progress box shown while the parameters just written are read back. The OK
 * id carries the Cancel label.
 */
#pragma once
#include "gui/look/DialogTemplate.h"
#include "core/base/ResourceIds.h"

// Dialog id 155, defined beside its table.
constexpr int IDD_READ_BACK = 155;

// Progress of reading back the parameters just downloaded. Button 1 stops the check.
inline constexpr DlgControl TPL_READ_BACK_CONTROLS[] = {
    {IDC_BATCH_PROGRESS, CtlKind::ProgressBar, nullptr, 7, 7, 180, 9, ST_NONE},
    {IDC_STATIC, CtlKind::Static,
     "Reading back the parameters written, to check that the drive holds them. Please wait a moment.",
     7, 18, 180, 18, ST_NONE},
    {IDOK, CtlKind::DefButton, "Cancel", 76, 38, 39, 12, ST_NONE},
};

inline constexpr DlgTemplate TPL_READ_BACK = MakeTemplate(
    IDD_READ_BACK, "Check Download", "Tahoma", 12, 194, 57, TPL_READ_BACK_CONTROLS);

// Checked against 194x57, the same size as the compare and download progress boxes.
static_assert(ControlsInside(TPL_READ_BACK), "a control leaves the Check Download dialog");
