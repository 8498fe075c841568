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
};

using VqMessageHandler = std::function<int(const VqMessage &)>;

// Shows one message box and returns the answer (IDOK = 1 for a plain OK box).
int VqMessageBox(QObject *owner, const QString &text, const QString &caption, int icon,
                 int buttons = MB_OK);

// Installs a handler and returns the one it replaces.
VqMessageHandler VqSetMessageHandler(VqMessageHandler handler);
