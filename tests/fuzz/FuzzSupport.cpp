#include "FuzzSupport.h"
#include "core/base/VqMessageBox.h"
#include <QCoreApplication>

// Every target runs with an application object (program folder, child processes) and
// answers message boxes silently: a box is an outcome here, not a finding. Qt's warnings
// about a damaged input (a zip seeking past its end) are outcomes too, and printing one
// per input would slow the fuzzer down.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    VqSetMessageHandler([](const VqMessage &) { return 1; });
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
            std::abort();
        }
    });
    return 0;
}
