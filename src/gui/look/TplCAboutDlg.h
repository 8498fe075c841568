#pragma once
#include "gui/look/DialogTemplate.h"
#include "core/base/ResourceIds.h"

// Template 100: About box. Caption and both texts are set when the box opens.
inline constexpr DlgControl TPL_ABOUT_CONTROLS[] = {
    {IDC_ABOUT_VERSION, CtlKind::Static, nullptr, 31, 18, 114, 22, ST_NONE},
    {IDC_ABOUT_NOTICE, CtlKind::Static, nullptr, 29, 42, 114, 11, ST_NOWRAP},
    {IDOK, CtlKind::DefButton, "OK", 126, 59, 50, 14, ST_NONE},
};

inline constexpr DlgTemplate TPL_ABOUT =
    MakeTemplate(IDD_ABOUT, nullptr, "Arial", 10, 183, 80, TPL_ABOUT_CONTROLS);

static_assert(ControlsInside(TPL_ABOUT), "a control leaves the About box");
