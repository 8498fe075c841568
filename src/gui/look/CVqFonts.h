#pragma once
#include <QStringList>

// The faces the dialog templates were drawn with, where the system lacks them. Texts are
// sized for Tahoma: a wider face in its place clips them ("115200" shows as "11520").
// Tahoma itself comes from a file of its metrics (Debian's fonts-wine), and the face names
// Windows resolves on its own ("MS Shell Dlg", a misspelt "Tohama") are given the face
// Windows would use.
class CVqFonts
{
public:
    // Once per run, after the application object exists; later calls do nothing.
    static void Install();
    // Where a Tahoma of the same metrics is looked for: regular and bold.
    static QStringList TahomaFiles();
};
