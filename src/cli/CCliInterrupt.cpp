#include "cli/CCliInterrupt.h"
#include <QtGlobal>
#include <csignal>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

int g_nWake[2] = {-1, -1};

void MakePipe()
{
#ifdef Q_OS_UNIX
    if (g_nWake[0] < 0 && ::pipe2(g_nWake, O_CLOEXEC | O_NONBLOCK) != 0)
        g_nWake[0] = g_nWake[1] = -1;
#endif
}

#ifdef Q_OS_UNIX
void OnSignal(int sig)
{
    CCliInterrupt::Raise();
    // A second signal ends the program at once, as it would without a handler.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
}
#else
void OnSignal(int sig)
{
    CCliInterrupt::Raise();
    std::signal(sig, SIG_DFL);
}
#endif

}  // namespace

std::atomic_bool &CCliInterrupt::Flag()
{
    static std::atomic_bool flag{false};
    return flag;
}

void CCliInterrupt::Install()
{
    MakePipe();
#ifdef Q_OS_UNIX
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // Calls the signal arrives in go on (a write to standard output is not cut short);
    // the waits end by the flag and the pipe, and poll is never restarted.
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM})
        ::sigaction(s, &sa, nullptr);
#else
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
#endif
}

void CCliInterrupt::Raise()
{
    Flag().store(true);
#ifdef Q_OS_UNIX
    if (g_nWake[1] >= 0) {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = ::write(g_nWake[1], &c, 1);
    }
#endif
}

void CCliInterrupt::Reset()
{
    MakePipe();
    Flag().store(false);
#ifdef Q_OS_UNIX
    char buf[64];
    while (g_nWake[0] >= 0 && ::read(g_nWake[0], buf, sizeof buf) > 0) {
    }
#endif
}

int CCliInterrupt::WakeFd()
{
    MakePipe();
    return g_nWake[0];
}
