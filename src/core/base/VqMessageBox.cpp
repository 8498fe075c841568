/*
 * Sends every message box through one replaceable handler kept in a function-local static. With no
 * handler set, the box is printed to standard error and answered 1.
 */
#include "core/base/VqMessageBox.h"
#include <cstdio>

namespace {
VqMessageHandler &Handler()
{
    static VqMessageHandler handler;
    return handler;
}
}

int VqMessageBox(QObject *owner, const QString &text, const QString &caption, int icon, int buttons)
{
    VqMessage msg;
    msg.owner = owner;
    msg.text = text;
    msg.caption = caption;
    msg.icon = icon;
    msg.buttons = buttons;
    return VqMessageBox(msg);
}

int VqMessageBox(const VqMessage &msg)
{
    // Copy first: a handler may run a nested event loop in which another box replaces it.
    VqMessageHandler handler = Handler();
    if (handler)
        return handler(msg);
    // The detail is added after a space only when it is not empty.
    std::fprintf(stderr, "[%s] %s%s%s\n", qPrintable(msg.caption), qPrintable(msg.text),
                 msg.detail.isEmpty() ? "" : " ", qPrintable(msg.detail));
    return 1;
}

VqMessageHandler VqSetMessageHandler(VqMessageHandler handler)
{
    // Moving the handler out leaves the slot empty until the new one is assigned. The old handler
    // is returned so it can be put back.
    VqMessageHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}
