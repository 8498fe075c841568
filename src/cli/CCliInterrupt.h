#pragma once
#include <atomic>

// SIGINT and SIGTERM in velquist-cli. The first one sets the cancel flag, which every
// wait of the commands looks at (the fast master every 10 ms, the monitor between
// readings), and makes a pipe readable, which the waits for a file (a FIFO, standard
// input) poll beside the file: the command then ends at once, prints what it has done
// and its summary lines, and exits 130. A second signal ends the program at once.
class CCliInterrupt
{
public:
    // Installs the handlers (main).
    static void Install();
    // What a signal does: sets the flag and wakes the waits. Safe in a signal handler.
    static void Raise();
    // Clears the flag and drains the pipe (tests run commands one after the other).
    static void Reset();
    static std::atomic_bool &Flag();
    static bool Raised() { return Flag().load(); }
    // The end of the pipe that is readable once raised; -1 where there is none.
    static int WakeFd();
};
