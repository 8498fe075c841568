#include "gui/look/CVqFonts.h"
#include <QFile>
#include <QFont>
#include <QFontDatabase>

QStringList CVqFonts::TahomaFiles()
{
    return {QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"), QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf")};
}

void CVqFonts::Install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
#ifndef Q_OS_WIN
    if (!QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
        for (const QString &file : TahomaFiles()) {
            if (QFile::exists(file))
                QFontDatabase::addApplicationFont(file);
        }
    }
    // Windows maps the dialog font name to a face of Tahoma's width itself, and a face
    // it does not know (the edit dialog asks for "Tohama") to Arial.
    QFont::insertSubstitution(QStringLiteral("MS Shell Dlg"), QStringLiteral("Tahoma"));
    // Arial's metric twin by name: a substitute must be a face the database holds, and
    // "Arial" is only fontconfig's alias of it.
    QFont::insertSubstitutions(QStringLiteral("Tohama"), {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
#endif
}
