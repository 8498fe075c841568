// velquist-cli: the command-line tool beside velquist, for scripts and production lines.
#include "cli/CCliApp.h"
#include "cli/CCliConsole.h"
#include "cli/CCliInterrupt.h"
#include <QCoreApplication>

int main(int argc, char **argv)
{
    // Before anything is loaded: SIGINT and SIGTERM end every wait from here on.
    CCliInterrupt::Install();
    QCoreApplication app(argc, argv);
    CCliConsole console;
    CCliApp cli(QString(), console);
    return cli.Run(app.arguments().mid(1));
}
