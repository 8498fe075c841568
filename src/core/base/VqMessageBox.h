#pragma once
#include <QString>
#include <functional>

class QObject;

// Every message box of the tool goes through VqMessageBox. The GUI installs a handler
// that shows a real box; tests install a scripted answerer that records each box and
// fails on one it did not expect. Without a handler the box is printed to stderr and
// answered with IDOK, so the engine runs headless.
enum VqIcon : int {
    MB_ICONNONE = 0,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum VqButtons : int { MB_OK = 0, MB_YESNO = 4 };
enum VqAnswer : int { IDYES = 6, IDNO = 7 };

struct VqMessage {
    QObject *owner = nullptr;
    QString text;
    QString caption;
    int icon = MB_ICONNONE;
    int buttons = MB_OK;
    // A second paragraph under the text, in the box's smaller print; empty for none.
    QString detail;
    // Asked while the box is open: once it holds, the box closes by itself (answered
    // IDOK), as when what it warns of is over. Null for a box only the user closes.
    std::function<bool()> dismissWhen;
};

using VqMessageHandler = std::function<int(const VqMessage &)>;

// Shows one message box and returns the answer (IDOK = 1 for a plain OK box).
int VqMessageBox(QObject *owner, const QString &text, const QString &caption, int icon,
                 int buttons = MB_OK);

// The same with everything a box can have.
int VqMessageBox(const VqMessage &message);

// Installs a handler and returns the one it replaces.
VqMessageHandler VqSetMessageHandler(VqMessageHandler handler);
