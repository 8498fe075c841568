#include "app/CQuorvantApp.h"
#include "res/CVqMessageBoxGui.h"
#include <QApplication>

int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    VqInstallGuiMessageHandler();
    CQuorvantApp app;
    app.InitInstance();
    return 0;
}
