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
    const VqMessage msg{owner, text, caption, icon, buttons};
    // Copy first: a handler may run a nested event loop in which another box replaces it.
    VqMessageHandler handler = Handler();
    if (handler)
        return handler(msg);
    std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(text));
    return 1;
}

VqMessageHandler VqSetMessageHandler(VqMessageHandler handler)
{
    VqMessageHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}
