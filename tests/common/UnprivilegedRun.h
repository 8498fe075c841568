#pragma once
#include <QString>
#include <QStringList>

// Root may open and write whatever it likes, so a test of what an ordinary user meets (a
// read-only program folder, a serial device without permission) runs its test function
// again in a child process as the user "nobody". A test function starts with
//
//     if (UnprivilegedRun::NeedsChild()) {
//         UNPRIVILEGED_RUN("myTestFunction");
//         return;
//     }
//
// and the rest of the function is the test proper, run directly when the tests do not
// run as root, and in the child otherwise. The child is a copy of the executable in a
// folder of its own under /tmp, with TMPDIR=/tmp and HOME=/tmp: it reaches nothing of the
// build folder, so what it needs from there the parent hands over through the environment.
namespace UnprivilegedRun {

// True when this process runs as root and is not already the child.
bool NeedsChild();

// Runs this test executable as nobody with only testFunction (and dataTag, when given).
// Returns 0 when the child passed, 77 when privileges could not be dropped here, any
// other value when it failed; *output gets what it printed.
int Run(const QString &testFunction, QString *output);

}  // namespace UnprivilegedRun

#define UNPRIVILEGED_RUN(function)                                                            \
    do {                                                                                      \
        QString childOutput_;                                                                 \
        const int childCode_ = UnprivilegedRun::Run(QStringLiteral(function), &childOutput_); \
        if (childCode_ == 77)                                                                 \
            QSKIP(qPrintable(QStringLiteral("cannot become an unprivileged user here: ") + childOutput_)); \
        QVERIFY2(childCode_ == 0, qPrintable(childOutput_));                                  \
    } while (false)
