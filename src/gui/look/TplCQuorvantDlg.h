/*
 * Layout of the main window in dialog units: one-letter buttons along the top, the group tree and
 * parameter list beneath, the Monitor and Run information frames to their right, and a strip along
 * the bottom with frames for servo selection, speed, operation commands, the serial port and help.
 * The main window's code finds controls by these ids. CMainWindowKeys gives the top and bottom
 * buttons their keys and tool tips. CMonitorPanel takes over the five readouts and the two run
 * fields and blanks the texts the table gives them until a freshness is set. The macro is joined
 * to the Help text by literal concatenation, so changing it changes the text shown.
 */
#pragma once
#include "gui/look/DialogTemplate.h"
#include "core/base/ResourceIds.h"

// The address the Help notice of the main window gives for questions.
#define VQ_SUPPORT_EMAIL "support@velquist.example"

// Template 102: the main window. Its caption is set at start-up.
inline constexpr DlgControl TPL_QUORVANT_CONTROLS[] = {
    {IDC_BTN_SAVE, CtlKind::Button, "S", 8, 1, 15, 14, ST_NONE},
    {IDC_BTN_LOAD, CtlKind::Button, "L", 23, 1, 15, 14, ST_NONE},
    {IDC_BTN_ID, CtlKind::Button, "ID", 38, 1, 15, 14, ST_NONE},
    {IDC_BTN_READALL, CtlKind::Button, "R", 53, 1, 15, 14, ST_NONE},
    {IDC_BTN_DOWNLOAD, CtlKind::Button, "D", 68, 1, 15, 14, ST_NONE},
    {IDC_BTN_COMPARE, CtlKind::Button, "C", 83, 1, 15, 14, ST_NONE},
    {IDC_BTN_TREND, CtlKind::Button, "T", 98, 1, 15, 14, ST_NONE},
    {IDC_BTN_TRAFFIC, CtlKind::Button, "M", 113, 1, 15, 14, ST_NONE},
    {IDC_BTN_SCAN, CtlKind::Button, "B", 128, 1, 15, 14, ST_NONE},
    {IDC_COMM, CtlKind::Placeholder, nullptr, 395, 0, 22, 22, ST_HIDDEN},
    {IDC_STATIC_SERIES, CtlKind::Static, "Information...", 532, 2, 151, 14, ST_CENTER},
    {IDC_TREE_GROUP, CtlKind::TreeView, nullptr, 8, 21, 110, 280, ST_NONE},
    {IDC_LIST_PARAM, CtlKind::ListView, nullptr, 120, 21, 408, 280, ST_STATICEDGE},

    {IDC_STATIC, CtlKind::GroupBox, "Monitor", 532, 19, 152, 188, ST_NONE},
    {IDC_LBL_SPEED, CtlKind::Static, "Speed:", 544, 39, 54, 15, ST_RIGHT},
    {IDC_LBL_VOLTAGE, CtlKind::Static, "DC_Voltage:", 544, 61, 54, 15, ST_RIGHT},
    {IDC_LBL_CURRENT, CtlKind::Static, "Current:", 544, 84, 54, 15, ST_RIGHT},
    {IDC_MON_SPEED, CtlKind::Static, "0.00", 604, 39, 66, 15, ST_STATICEDGE},
    {IDC_MON_VOLTAGE, CtlKind::Static, "0.0V", 604, 59, 66, 15, ST_STATICEDGE},
    {IDC_MON_CURRENT, CtlKind::Static, "0.0A", 604, 84, 66, 15, ST_STATICEDGE},
    {IDC_LBL_GIVEN, CtlKind::Static, "Given:", 544, 104, 54, 12, ST_RIGHT},
    {IDC_LBL_FEEDBACK, CtlKind::Static, "Feedback:", 543, 127, 54, 15, ST_RIGHT},
    {IDC_MON_GIVEN, CtlKind::Static, "0", 604, 104, 66, 15, ST_STATICEDGE},
    {IDC_MON_FEEDBACK, CtlKind::Static, "0", 604, 127, 66, 15, ST_STATICEDGE},

    {IDC_STATIC, CtlKind::GroupBox, "Run information", 532, 212, 152, 88, ST_NONE},
    {IDC_RUN_STATE, CtlKind::Static, "Stop", 541, 230, 131, 21, ST_CENTER},
    {IDC_RUN_INFO, CtlKind::Static,
     "Motor switchover fault during running, PID feedback lost during running", 537, 261, 135, 31,
     ST_CENTER},

    {IDC_STATIC, CtlKind::GroupBox, "", 8, 304, 676, 96, ST_NONE},
    {IDC_STATIC, CtlKind::GroupBox, "Servo Select", 16, 310, 78, 82, ST_NONE},
    {IDC_RADIO_ACTIVE, CtlKind::RadioButton, "Active Servo", 28, 337, 55, 10, ST_NONE},
    {IDC_RADIO_ALL, CtlKind::RadioButton, "All Servo", 28, 358, 43, 10, ST_NONE},

    {IDC_STATIC, CtlKind::GroupBox, "Speed Setting", 102, 310, 78, 82, ST_NONE},
    {IDC_EDIT_SPEED, CtlKind::Edit, "", 114, 334, 54, 13, ST_CENTER | ST_BORDER},
    {IDC_BTN_SET, CtlKind::Button, "Set", 115, 360, 53, 17, ST_NONE},

    {IDC_STATIC, CtlKind::GroupBox, "Operation", 188, 310, 234, 82, ST_NONE},
    {IDC_STATIC_TARGET, CtlKind::Static, "Command active.", 203, 322, 197, 14, ST_NONE},
    {IDC_BTN_ENABLE, CtlKind::Button, "Servo Enable", 203, 342, 59, 17, ST_NONE},
    {IDC_BTN_STOP, CtlKind::Button, "Servo Stop", 203, 366, 59, 17, ST_NONE},
    {IDC_BTN_FORWARD, CtlKind::Button, "Forward Run", 276, 342, 59, 17, ST_NONE},
    {IDC_BTN_REVERSE, CtlKind::Button, "Reverse Run", 276, 366, 59, 17, ST_NONE},

    {IDC_STATIC, CtlKind::GroupBox, "Serial Port", 430, 310, 122, 82, ST_NONE},
    {IDC_STATIC_PORTINFO, CtlKind::Static, "RS485 not connect...\r\nRS485 not connect...", 442, 323, 100, 17, ST_NONE},
    {IDC_STATIC_PORTSTATE, CtlKind::Static, "RS485 not connect...", 442, 347, 91, 11, ST_NONE},
    {IDC_BTN_CONFIG, CtlKind::Button, "Config", 439, 367, 49, 17, ST_NONE},
    {IDC_BTN_OPENPORT, CtlKind::Button, "Open port", 497, 367, 47, 17, ST_NONE},

    {IDC_STATIC, CtlKind::GroupBox, "Help", 560, 310, 117, 82, ST_NONE},
    {IDC_STATIC, CtlKind::Static,
     "This software is only applied to our company's servo. if you have any questions, please "
     "send mail to: " VQ_SUPPORT_EMAIL,
     571, 323, 100, 60, ST_NONE},
};

// No caption in the table, Tahoma at 9 points, and a client area of 691x407. The top buttons step
// by 15 units from x 8, so the ninth spans 128 to 143. The tree covers 8 to 118 and the list 120
// to 528, two units apart, with the right column starting at 532.
inline constexpr DlgTemplate TPL_QUORVANT =
    MakeTemplate(IDD_QUORVANT, nullptr, "Tahoma", 9, 691, 407, TPL_QUORVANT_CONTROLS);

// Fails the build if any control passes an edge. The furthest reach is 684 across (Monitor frame
// 532+152, bottom frame 8+676) and 400 down (304+96), leaving 7 units on each side.
static_assert(ControlsInside(TPL_QUORVANT), "a control leaves the main window");
