/*
 * Dialog layout in which a servo ID is typed into one bordered edit field beside its right-aligned
 * label, inside a frame.
 */
#pragma once
#include "gui/look/DialogTemplate.h"
#include "core/base/ResourceIds.h"

// Template 152: servo ID. No Cancel button: Escape and the close box cancel.
inline constexpr DlgControl TPL_SERVO_ID_CONTROLS[] = {
    {IDC_STATIC, CtlKind::GroupBox, nullptr, 7, 3, 130, 50, ST_NONE},
    {IDC_STATIC, CtlKind::Static, "Servo ID:", 17, 25, 47, 13, ST_RIGHT},
    {IDC_EDIT_SERVOID, CtlKind::Edit, nullptr, 72, 24, 46, 12, ST_BORDER},
    {IDOK, CtlKind::DefButton, "OK", 48, 60, 49, 11, ST_NONE},
};

inline constexpr DlgTemplate TPL_SERVO_ID =
    MakeTemplate(IDD_SERVO_ID, "Servo ID Setting", "Tahoma", 12, 144, 78, TPL_SERVO_ID_CONTROLS);

// The frame ends at 7+130=137 across and OK at 60+11=71 down, both within 144 by 78.
static_assert(ControlsInside(TPL_SERVO_ID), "a control leaves the servo ID dialog");
