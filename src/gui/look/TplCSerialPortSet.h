/*
 * Dialog layout of the communication settings: five right-aligned labels with combo boxes for baud
 * rate, data bits, stop bits, parity and port inside one frame, two buttons at its foot, and below
 * the frame an information line, the chosen network port's address and the button for making one.
 */
#pragma once
#include "gui/look/DialogTemplate.h"
#include "core/base/ResourceIds.h"

// Template 135: serial port settings.
inline constexpr DlgControl TPL_SERIAL_SET_CONTROLS[] = {
    {IDC_GRP_SERIAL, CtlKind::GroupBox, "Serial Port", 24, 14, 161, 163, ST_NONE},
    {IDC_LBL_BAUD, CtlKind::Static, "Band Rate:", 39, 32, 57, 15, ST_RIGHT},
    {IDC_LBL_DATABITS, CtlKind::Static, "Data Bits:", 38, 57, 58, 15, ST_RIGHT},
    {IDC_LBL_STOPBITS, CtlKind::Static, "Stop Bits:", 39, 82, 57, 14, ST_RIGHT},
    {IDC_LBL_PARITY, CtlKind::Static, "Parity:", 40, 106, 56, 13, ST_RIGHT},
    {IDC_LBL_PORT, CtlKind::Static, "Port Number:", 24, 129, 72, 12, ST_RIGHT},
    {IDC_CB_BAUD, CtlKind::ComboBox, nullptr, 116, 30, 40, 13, ST_VSCROLL},
    {IDC_CB_DATABITS, CtlKind::ComboBox, nullptr, 116, 55, 26, 13, ST_VSCROLL},
    {IDC_CB_STOPBITS, CtlKind::ComboBox, nullptr, 116, 80, 35, 12, ST_VSCROLL},
    {IDC_CB_PARITY, CtlKind::ComboBox, nullptr, 116, 105, 35, 12, ST_VSCROLL},
    {IDC_CB_PORT, CtlKind::ComboBox, nullptr, 116, 130, 42, 12, ST_VSCROLL},
    {IDOK, CtlKind::Button, "OK", 114, 153, 53, 15, ST_NONE},
    {IDCANCEL, CtlKind::Button, "Reflash Port", 31, 153, 70, 15, ST_NONE},
    {IDC_SERIAL_INFO, CtlKind::Static, nullptr, 38, 182, 123, 23, ST_NONE},
    // Network ports (device servers, gateways) kept under COM numbers: the chosen one's
    // address, and the way to make one.
    {IDC_NET_ADDRESS, CtlKind::Static, nullptr, 24, 207, 170, 10, ST_NOWRAP},
    {IDC_BTN_ADD_NET, CtlKind::Button, "Add network port...", 31, 220, 136, 15, ST_NONE},
};

// MS Shell Dlg at 8 points over 210x241. Every label ends at x 96 (39+57, 24+72) and every combo
// box starts at 116, leaving 20 units between them.
inline constexpr DlgTemplate TPL_SERIAL_SET =
    MakeTemplate(IDD_SERIAL_SET, "Communication", "MS Shell Dlg", 8, 210, 241, TPL_SERIAL_SET_CONTROLS);

// The frame ends at y 177 and the information line starts at 182. The Add button ends lowest, at
// 220+15=235 of 241, and the address line is widest at 24+170=194.
static_assert(ControlsInside(TPL_SERIAL_SET), "a control leaves the serial settings dialog");
