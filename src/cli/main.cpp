// velquist-cli: the command-line tool beside velquist, for scripts and production lines.
#include "cli/CCliApp.h"
#include "cli/CCliConsole.h"
#include <QCoreApplication>
#include <csignal>

namespace {

// The first Ctrl+C asks the commands to stop between two requests; a second one ends
// the program at once.
void OnInterrupt(int sig)
{
    CCliApp::CancelFlag().store(true);
    std::signal(sig, SIG_DFL);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    CCliConsole console;
    CCliApp cli(QString(), console);
    return cli.Run(app.arguments().mid(1));
}
