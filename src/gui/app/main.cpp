#include "gui/app/CQuorvantApp.h"
#include "gui/look/CVqFonts.h"
#include "gui/look/CVqMessageBoxGui.h"
#include "gui/look/CVqSettings.h"
#include <QApplication>

int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    // The desktop's menu entry, whose icon the window then carries in task bars.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velquist.Velquist"));
    CVqFonts::Install();
    VqInstallGuiMessageHandler();
    // The windows remember their places and choices in the user's settings.
    CVqSettings::UseUserSettings();
    CQuorvantApp app;
    app.InitInstance();
    return 0;
}
