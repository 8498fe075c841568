/*
 * Builds the version record from compile-time numbers and formats it as two lines for the About
 * box.
 */
#include "core/base/CVersionInfo.h"

namespace {
QString Dotted(const int (&n)[4])
{
    return QStringLiteral("%1.%2.%3.%4").arg(n[0]).arg(n[1]).arg(n[2]).arg(n[3]);
}
}

CVersionInfo CVersionInfo::Program()
{
    CVersionInfo v;
    const int n[4] = {VQ_VERSION_MAJOR, VQ_VERSION_MINOR, VQ_VERSION_PATCH, VQ_VERSION_TWEAK};
    for (int i = 0; i < 4; ++i)
        v.nFile[i] = v.nProduct[i] = n[i];
    return v;
}

QString CVersionInfo::AboutText() const
{
    // The two lines are joined with CR LF, and there is no space after either colon.
    return QStringLiteral("File version:") + Dotted(nFile) + QStringLiteral("\r\nProduct version:")
        + Dotted(nProduct);
}
