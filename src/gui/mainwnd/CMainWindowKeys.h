#pragma once
#include <QKeySequence>

class CVqDialog;

// The main window's keyboard shortcuts: Ctrl and the letter of each small button of the top
// row (S, L, ID, R, D, C, T, M, B), the function keys for the speed and the operation
// commands, Ctrl+O for Open port and Ctrl+Shift+O for Config. Each button's tool tip names
// its key; the key presses the button as a click does, and only while it is enabled.
class CMainWindowKeys
{
public:
    static void Give(CVqDialog &wnd);
    // The key of a button of the main window; empty for one without.
    static QKeySequence KeyOf(int buttonId);
};
