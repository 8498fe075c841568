/*
 * Dialog layout in dialog units for the progress box shown while the drive's parameters are read
 * for a comparison. MakeTemplate counts its three controls.
 */
#pragma once
#include "gui/look/DialogTemplate.h"
#include "core/base/ResourceIds.h"

constexpr int IDD_COMPARE_READ = 156;

// Progress of reading the drive's parameters for a comparison. Button 1 stops the read.
inline constexpr DlgControl TPL_COMPARE_READ_CONTROLS[] = {
    {IDC_BATCH_PROGRESS, CtlKind::ProgressBar, nullptr, 7, 7, 180, 9, ST_NONE},
    {IDC_STATIC, CtlKind::Static,
     "Reading all parameters of the drive to compare them with the list, please wait a moment.",
     7, 18, 180, 18, ST_NONE},
    {IDOK, CtlKind::DefButton, "Cancel", 76, 38, 39, 12, ST_NONE},
};

inline constexpr DlgTemplate TPL_COMPARE_READ = MakeTemplate(
    IDD_COMPARE_READ, "Read Drive", "Tahoma", 12, 194, 57, TPL_COMPARE_READ_CONTROLS);

// Fails the build if a control passes 194x57. The button ends at 76+39=115 across and 38+12=50
// down.
static_assert(ControlsInside(TPL_COMPARE_READ), "a control leaves the Read Drive dialog");
