/*
 * Dialog layout for changing one parameter: its code on top, a frame with the value field and the
 * default, the hex value and name beneath, a read-only scrolling box for the setting range, then
 * OK and Cancel.
 */
#pragma once
#include "gui/look/DialogTemplate.h"
#include "core/base/ResourceIds.h"

// Template 150: one parameter, its value field and its setting range.
inline constexpr DlgControl TPL_PARAM_MODIFY_CONTROLS[] = {
    {IDC_MOD_CODE, CtlKind::Static, "P0.00", 85, 8, 62, 17, ST_CENTER},
    {IDC_STATIC, CtlKind::GroupBox, nullptr, 7, 26, 225, 27, ST_NONE},
    {IDC_MOD_LBL_VALUE, CtlKind::Static, "Value:", 7, 37, 38, 11, ST_RIGHT},
    {IDC_MOD_VALUE, CtlKind::Edit, nullptr, 50, 35, 69, 14, ST_BORDER},
    {IDC_MOD_LBL_DEFAULT, CtlKind::Static, "Default:", 121, 37, 49, 14, ST_RIGHT},
    {IDC_MOD_DEFAULT, CtlKind::Static, "655.36KW", 175, 37, 57, 11, ST_NOWRAP},
    {IDC_MOD_LBL_HEX, CtlKind::Static, "HexValue:", 7, 56, 34, 8, ST_NONE},
    {IDC_MOD_HEX, CtlKind::Static, "0x00", 51, 56, 40, 11, ST_CLIENTEDGE},
    {IDC_MOD_ATTR, CtlKind::Static, "\xE2\x98\x85", 209, 60, 19, 18, ST_NONE},
    {IDC_STATIC, CtlKind::Static, "Name:", 7, 67, 32, 11, ST_NONE},
    {IDC_MOD_NAME, CtlKind::Static, "256789", 51, 67, 139, 10, ST_NOWRAP},
    {IDC_STATIC, CtlKind::Static, "Setting Range:", 7, 79, 51, 11, ST_NONE},
    {IDC_MOD_RANGE, CtlKind::Edit, nullptr, 7, 92, 225, 95,
     ST_MULTILINE | ST_READONLY | ST_VSCROLL | ST_STATICEDGE},
    {IDOK, CtlKind::DefButton, "OK", 41, 191, 50, 14, ST_NONE},
    {IDCANCEL, CtlKind::Button, "Cancel", 155, 191, 50, 14, ST_NONE},
};

// MS Shell Dlg at 10 points over 239x212 units. The frame, the default text and the range box all
// end at x 232, leaving the same 7 units on the right as on the left.
inline constexpr DlgTemplate TPL_PARAM_MODIFY = MakeTemplate(
    IDD_PARAM_MODIFY, "Parameter Modify", "MS Shell Dlg", 10, 239, 212, TPL_PARAM_MODIFY_CONTROLS);

// The lowest controls, OK and Cancel, end at 191+14=205 of 212 down.
static_assert(ControlsInside(TPL_PARAM_MODIFY), "a control leaves the Parameter Modify dialog");
