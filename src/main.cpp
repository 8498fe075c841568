/*
 * Creates the Qt application, installs the fonts and the GUI message handler, then runs the
 * application object's InitInstance.
 */
#include "app/CQuorvantApp.h"
#include "res/CVqFonts.h"
#include "res/CVqMessageBoxGui.h"
#include <QApplication>

int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    CVqFonts::Install();
    VqInstallGuiMessageHandler();
    CQuorvantApp app;
    app.InitInstance();
    return 0;
}
