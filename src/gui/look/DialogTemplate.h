#pragma once
// Dialog templates as data: each dialog's controls in one constexpr table, in dialog
// units, as the dialog editor laid them out. CVqDialog turns a table into widgets.

enum class CtlKind { Static, Button, DefButton, Edit, GroupBox, ListBox, ProgressBar,
                     TreeView, ListView, RadioButton, ComboBox, Placeholder };

enum CtlStyle : unsigned {
    ST_NONE = 0,
    ST_CENTER = 1u << 0,      // centred text
    ST_RIGHT = 1u << 1,       // right-aligned text
    ST_BORDER = 1u << 2,      // thin border
    ST_MULTILINE = 1u << 3,   // edit: several lines
    ST_READONLY = 1u << 4,    // edit: read-only
    ST_VSCROLL = 1u << 5,     // vertical scroll bar
    ST_STATICEDGE = 1u << 6,  // sunken static edge
    ST_CLIENTEDGE = 1u << 7,  // sunken client edge
    ST_NOWRAP = 1u << 8,      // static: no word wrap
    ST_HIDDEN = 1u << 9,      // not visible at run time
};

struct DlgControl {
    int id;            // control id, IDC_STATIC (-1) for labels and frames without one
    CtlKind kind;
    const char *text;  // UTF-8; nullptr for none
    int x, y, w, h;    // dialog units
    unsigned style;
};

struct DlgTemplate {
    int id;
    const char *caption;  // UTF-8; nullptr when set at run time
    const char *fontFamily;
    int pointSize;
    int w, h;             // client size in dialog units
    const DlgControl *controls;
    int count;
};

template <int N>
constexpr DlgTemplate MakeTemplate(int id, const char *caption, const char *font, int pt, int w,
                                   int h, const DlgControl (&controls)[N])
{
    return DlgTemplate{id, caption, font, pt, w, h, controls, N};
}

// True when every control of the template lies inside the dialog's client area.
// Returns the first offending control's index in *bad, or -1.
constexpr bool ControlsInside(const DlgTemplate &t, int *bad = nullptr)
{
    for (int i = 0; i < t.count; ++i) {
        const DlgControl &c = t.controls[i];
        if (c.x < 0 || c.y < 0 || c.x + c.w > t.w || c.y + c.h > t.h) {
            if (bad) *bad = i;
            return false;
        }
    }
    if (bad) *bad = -1;
    return true;
}
