// velquist-cli: the command-line tool beside velquist, for scripts and production lines.
#include "cli/CCliApp.h"
#include "cli/CCliConsole.h"
#include "cli/CCliInterrupt.h"
#include <QCoreApplication>
#include <cstring>

int main(int argc, char **argv)
{
    // Before anything is loaded: SIGINT and SIGTERM end every wait from here on.
    CCliInterrupt::Install();
    // The version and the help need nothing of the program's: answered at once.
    if (argc == 2 && (std::strcmp(argv[1], "-V") == 0 || std::strcmp(argv[1], "--version") == 0
                      || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        CCliConsole console;
        return CCliApp(QString(), console).Run({QString::fromLocal8Bit(argv[1])});
    }
    QCoreApplication app(argc, argv);
    CCliConsole console;
    CCliApp cli(QString(), console);
    return cli.Run(app.arguments().mid(1));
}
