#pragma once
#include "gui/look/DialogTemplate.h"
#include "core/base/ResourceIds.h"

// Template 132: the start-up dialog in which the servo series is chosen and loaded.
// The caption is the program title, set at run time.
inline constexpr DlgControl TPL_TESTCTLINIT_CONTROLS[] = {
    {IDC_STATIC, CtlKind::Static, "Servo Type:", 13, 4, 52, 9, ST_NONE},
    {IDC_INIT_SERIES_STATIC, CtlKind::Static, nullptr, 13, 13, 92, 10, ST_BORDER | ST_NOWRAP},
    {IDC_INIT_SERIES_LIST, CtlKind::ListBox, nullptr, 13, 24, 92, 50, ST_VSCROLL | ST_BORDER},
    {IDC_INIT_PROGRESS, CtlKind::ProgressBar, nullptr, 7, 78, 106, 6, ST_BORDER},
    {IDOK, CtlKind::Button, "Start", 7, 88, 49, 11, ST_NONE},
    {IDCANCEL, CtlKind::Button, "Exit", 64, 88, 49, 11, ST_NONE},
};

inline constexpr DlgTemplate TPL_TESTCTLINIT =
    MakeTemplate(IDD_TESTCTLINIT, nullptr, "Tahoma", 16, 120, 106, TPL_TESTCTLINIT_CONTROLS);

static_assert(ControlsInside(TPL_TESTCTLINIT), "a control leaves the start-up dialog");
