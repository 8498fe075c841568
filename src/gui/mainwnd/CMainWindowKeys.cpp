/*
 * Binds keyboard shortcuts to the main window's buttons from one table pairing a button id with a
 * key. KeyOf scans the table for an id. Give looks each id up in the dialog, adds tool tips to the
 * Open port and Config buttons, and passes the key to CVqKeys::Give.
 */
#include "gui/mainwnd/CMainWindowKeys.h"
#include "core/base/ResourceIds.h"
#include "gui/look/CVqDialog.h"
#include "gui/look/CVqKeys.h"
#include <QPushButton>

namespace {

struct BUTTON_KEY {
    int nId;
    QKeyCombination key;
};

// Ctrl+C would copy elsewhere: Compare takes Ctrl+Shift+C.
const BUTTON_KEY KEYS[] = {
    {IDC_BTN_SAVE, Qt::CTRL | Qt::Key_S},
    {IDC_BTN_LOAD, Qt::CTRL | Qt::Key_L},
    {IDC_BTN_ID, Qt::CTRL | Qt::Key_I},
    {IDC_BTN_READALL, Qt::CTRL | Qt::Key_R},
    {IDC_BTN_DOWNLOAD, Qt::CTRL | Qt::Key_D},
    {IDC_BTN_COMPARE, Qt::CTRL | Qt::SHIFT | Qt::Key_C},
    {IDC_BTN_TREND, Qt::CTRL | Qt::Key_T},
    {IDC_BTN_TRAFFIC, Qt::CTRL | Qt::Key_M},
    {IDC_BTN_SCAN, Qt::CTRL | Qt::Key_B},
    {IDC_BTN_SET, QKeyCombination(Qt::Key_F4)},
    {IDC_BTN_ENABLE, QKeyCombination(Qt::Key_F5)},
    {IDC_BTN_FORWARD, QKeyCombination(Qt::Key_F6)},
    {IDC_BTN_REVERSE, QKeyCombination(Qt::Key_F7)},
    {IDC_BTN_STOP, QKeyCombination(Qt::Key_F8)},
    {IDC_BTN_OPENPORT, Qt::CTRL | Qt::Key_O},
    {IDC_BTN_CONFIG, Qt::CTRL | Qt::SHIFT | Qt::Key_O},
};

}  // namespace

QKeySequence CMainWindowKeys::KeyOf(int buttonId)
{
    // Linear scan: the first entry with the id wins, and an id not in the table gives an empty
    // sequence.
    for (const BUTTON_KEY &k : KEYS) {
        if (k.nId == buttonId)
            return QKeySequence(k.key);
    }
    return QKeySequence();
}

void CMainWindowKeys::Give(CVqDialog &wnd)
{
    for (const BUTTON_KEY &k : KEYS) {
        // When Ctl gives no push button for the id, the entry is skipped.
        if (auto *button = wnd.Ctl<QPushButton>(k.nId)) {
            // Open port's text turns to "Close port": its tip says both.
            if (k.nId == IDC_BTN_OPENPORT)
                button->setToolTip(QStringLiteral("Open or close the serial port"));
            else if (k.nId == IDC_BTN_CONFIG)
                button->setToolTip(QStringLiteral("The serial port and its line settings"));
            CVqKeys::Give(button, QKeySequence(k.key));
        }
    }
}
