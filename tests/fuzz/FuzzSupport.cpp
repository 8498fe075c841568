#include "FuzzSupport.h"
#include "res/VqMessageBox.h"
#include <QCoreApplication>

// Every target runs with an application object (program folder, child processes) and
// answers message boxes silently: a box is an outcome here, not a finding.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    VqSetMessageHandler([](const VqMessage &) { return 1; });
    return 0;
}
