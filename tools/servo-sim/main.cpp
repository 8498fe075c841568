// servo-sim: a drive of the demo series on a pseudo-terminal, linked into a program
// folder as COM<n>, so that the tool can be tried and tested without hardware.
// The control commands on standard input are listed in CSimControl.h.
#include "CSimArrivalLog.h"
#include "CSimControl.h"
#include "CSimDrive.h"
#include "CSimLine.h"
#include "CSimListener.h"
#include "CSimRegisters.h"
#include "core/series/CProgramFolders.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Self-pipe: the signal handler writes a byte to end [1] so that poll on end [0] wakes at once.
int g_nWake[2] = {-1, -1};
// Set by the handler; the loop checks it on every pass.
volatile std::sig_atomic_t g_bStop = 0;

void OnSignal(int)
{
    g_bStop = 1;
    const char c = 0;
    // The result is ignored: if the non-blocking pipe is full, a wake-up byte is already waiting.
    [[maybe_unused]] const ssize_t n = ::write(g_nWake[1], &c, 1);
}

// Standard output carries only the ready line and the command replies, flushed at once so that a
// controlling process reads each line as it comes.
void Say(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Warnings and errors go to standard error, kept apart from the replies.
void Warn(const QString &line)
{
    std::fprintf(stderr, "servo-sim: %s\n", line.toLocal8Bit().constData());
}

struct Options {
    QString strProgramDir, strWorkbook, strArrivalLog;
    QString strListen;  // [ADDR:]PORT to serve on instead of a pty
    bool bModbusTcp = false;
    int nCom = 1, nSlave = 1, nBaud = 115200, nAlarm = 0;
    unsigned nSeed = 1;
    SimFaults faults;
    CSimLineTiming timing;
    double dFaultRate = 0;
    int nFaultLateMs = 2500;
    QString strFaultKinds;
};

// An absent option leaves *out at its default; a bad one is reported and leaves it unchanged as
// well.
bool IntOption(const QCommandLineParser &p, const QString &name, int lo, int hi, int *out)
{
    if (!p.isSet(name))
        return true;
    bool ok = false;
    // Base 0 follows C prefixes: "0x1F" reads as 31, and a leading 0 means octal, so "010" is 8.
    const int v = p.value(name).toInt(&ok, 0);
    if (!ok || v < lo || v > hi) {
        Warn(QStringLiteral("--%1 takes a number from %2 to %3").arg(name).arg(lo).arg(hi));
        return false;
    }
    *out = v;
    return true;
}

bool ParseOptions(const QCoreApplication &app, Options *o)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Simulated servo drive on a pseudo-terminal, linked as Init/SerialComm/COM<n>.\n"
        "Control commands, one per line on standard input: get, get32, set, alarm, silent,\n"
        "late, corrupt-crc, other-slave, exception, standard-exceptions, frames, faults, quit."));
    p.addHelpOption();
    p.addOptions({
        {QStringLiteral("program-dir"), QStringLiteral("Program folder to link the port into (default: this program's folder)."), QStringLiteral("DIR")},
        {QStringLiteral("com"), QStringLiteral("COM number of the link (default 1)."), QStringLiteral("N")},
        {QStringLiteral("slave"), QStringLiteral("Slave address of the drive, 1..247 (default 1)."), QStringLiteral("ID")},
        {QStringLiteral("baud"), QStringLiteral("Baud rate (default 115200; a pseudo-terminal does not check it)."), QStringLiteral("B")},
        {QStringLiteral("workbook"), QStringLiteral("Series workbook (default <program dir>/Inverter/KL850.dat)."), QStringLiteral("PATH")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the measurement noise."), QStringLiteral("N")},
        {QStringLiteral("alarm"), QStringLiteral("Start with this alarm raised."), QStringLiteral("CODE")},
        {QStringLiteral("silent"), QStringLiteral("Answer nothing.")},
        {QStringLiteral("late"), QStringLiteral("Answer MS milliseconds late."), QStringLiteral("MS")},
        {QStringLiteral("corrupt-crc"), QStringLiteral("Spoil the CRC of every answer.")},
        {QStringLiteral("other-slave"), QStringLiteral("Answer with another slave address.")},
        {QStringLiteral("exception"), QStringLiteral("Answer every request with this exception code."), QStringLiteral("CODE")},
        {QStringLiteral("standard-exceptions"), QStringLiteral("Send 5-byte exception frames instead of the series' 8-byte ones.")},
        {QStringLiteral("arrival-log"), QStringLiteral("Note the arrival of each request in FILE (monotonic time in us, slave, function, register)."), QStringLiteral("FILE")},
        {QStringLiteral("fault-rate"), QStringLiteral("Spoil this share (0..1) of the answers at random, chosen by --seed: bad CRC, other slave, late, garbage before or after, truncated, exception (8 or 5 bytes), silence."), QStringLiteral("P")},
        {QStringLiteral("fault-late"), QStringLiteral("How late a late answer of --fault-rate comes (default 2500 ms, beyond the tool's time-out)."), QStringLiteral("MS")},
        {QStringLiteral("fault-kinds"), QStringLiteral("Spoil answers of --fault-rate only in these ways, comma-separated: ") + CSimFaultInjector::AllNames() + QStringLiteral(" (default all)."), QStringLiteral("LIST")},
    });
    p.addOptions({
        {QStringLiteral("listen"), QStringLiteral("Serve on a TCP port instead of a pseudo-terminal: [ADDR:]PORT, bound to 127.0.0.1 unless ADDR is given; port 0 takes a free one. No COM link is made."), QStringLiteral("ADDR:PORT")},
        {QStringLiteral("protocol"), QStringLiteral("With --listen: rtu (RTU frames over the stream, as a serial device server passes them; the default) or modbus-tcp (a Modbus TCP gateway with the drive behind it; the slave address is the unit identifier)."), QStringLiteral("P")},
    });
    p.addOptions(CSimLineTiming::Options());
    p.process(app);
    o->strProgramDir = p.isSet(QStringLiteral("program-dir")) ? p.value(QStringLiteral("program-dir"))
                                                                : QCoreApplication::applicationDirPath();
    // A relative folder is made absolute against the current directory.
    o->strProgramDir = QDir(o->strProgramDir).absolutePath();
    o->strWorkbook = p.isSet(QStringLiteral("workbook")) ? p.value(QStringLiteral("workbook"))
                                                          : CProgramFolders(o->strProgramDir).WorkbookPath(QStringLiteral("KL850.dat"));
    int seed = 1;
    // The && chain stops at the first bad option, so only that one is reported; later options keep
    // their defaults and ok stays false.
    const bool ok = IntOption(p, QStringLiteral("com"), 1, 255, &o->nCom)
                    && IntOption(p, QStringLiteral("slave"), 1, 247, &o->nSlave)
                    && IntOption(p, QStringLiteral("baud"), 50, 4000000, &o->nBaud)
                    && IntOption(p, QStringLiteral("seed"), 0, 0x7FFFFFFF, &seed)
                    && IntOption(p, QStringLiteral("alarm"), 0, 65535, &o->nAlarm)
                    && IntOption(p, QStringLiteral("late"), 0, 60000, &o->faults.nLateMs)
                    && IntOption(p, QStringLiteral("exception"), 1, 255, &o->faults.nException)
                    && IntOption(p, QStringLiteral("fault-late"), 0, 60000, &o->nFaultLateMs);
    // Absent or unparsable, the rate reads as 0, which leaves random faults off.
    o->dFaultRate = p.value(QStringLiteral("fault-rate")).toDouble();
    if (o->dFaultRate < 0 || o->dFaultRate > 1) {
        Warn(QStringLiteral("--fault-rate takes a share from 0 to 1"));
        return false;
    }
    o->strFaultKinds = p.value(QStringLiteral("fault-kinds"));
    // A throwaway injector only checks the kind list; the injector used later gets the same list
    // again.
    if (const QString bad = CSimFaultInjector(0, 0).SetKinds(o->strFaultKinds); !bad.isEmpty()) {
        Warn(QStringLiteral("--fault-kinds: ") + bad);
        return false;
    }
    o->nSeed = unsigned(seed);
    o->faults.bSilent = p.isSet(QStringLiteral("silent"));
    o->faults.bCorruptCrc = p.isSet(QStringLiteral("corrupt-crc"));
    o->faults.bOtherSlave = p.isSet(QStringLiteral("other-slave"));
    o->faults.bStandardExceptions = p.isSet(QStringLiteral("standard-exceptions"));
    o->strArrivalLog = p.value(QStringLiteral("arrival-log"));
    o->strListen = p.value(QStringLiteral("listen"));
    const QString protocol = p.value(QStringLiteral("protocol")).toLower();
    if (!protocol.isEmpty() && protocol != QLatin1String("rtu") && protocol != QLatin1String("modbus-tcp")) {
        Warn(QStringLiteral("--protocol takes rtu or modbus-tcp"));
        return false;
    }
    o->bModbusTcp = protocol == QLatin1String("modbus-tcp");
    // Line timing is configured only when every numeric option was valid, since it needs the final
    // baud rate; its error is reported like the others.
    const QString timing = ok ? o->timing.Configure(p, o->nBaud) : QString();
    if (!timing.isEmpty())
        Warn(timing);
    return ok && timing.isEmpty();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options opt;
    // Exit code 2 means bad options, 1 a failure once running.
    if (!ParseOptions(app, &opt))
        return 2;

    CSimRegisters regs;
    QStringList warnings;
    const QString error = regs.LoadWorkbook(opt.strWorkbook, &warnings);
    // Warnings are printed even when loading then fails.
    for (const QString &w : warnings)
        Warn(w);
    if (!error.isEmpty()) {
        Warn(error);
        return 1;
    }
    CSimDrive drive(regs, opt.nSeed);
    CSimLine line(regs, drive);
    line.m_Faults = opt.faults;
    // The line keeps its own copies of the fault switches and of the configured timing.
    line.m_Timing = opt.timing;
    CSimArrivalLog arrivals;
    if (!opt.strArrivalLog.isEmpty()) {
        const QString logError = arrivals.Open(opt.strArrivalLog);
        if (!logError.isEmpty()) {
            Warn(logError);
            return 1;
        }
        line.m_pArrivals = &arrivals;
    }
    // The injector uses the same seed as the drive's noise, so one --seed repeats both.
    CSimFaultInjector injector(opt.dFaultRate, opt.nSeed);
    injector.m_nLateMs = opt.nFaultLateMs;
    injector.SetKinds(opt.strFaultKinds);
    // With a rate of 0 the line gets no injector at all.
    if (opt.dFaultRate > 0)
        line.m_pInjector = &injector;
    if (opt.nAlarm)
        drive.RaiseAlarm(opt.nAlarm);

    // The wake pipe exists before any handler is installed, so a signal always has somewhere to
    // write; it is non-blocking so that the handler never waits.
    if (::pipe2(g_nWake, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    // SIGTERM, SIGINT and SIGHUP all request the same orderly stop through g_bStop.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &sa, nullptr);
    // A write to a closed connection or pty then fails with EPIPE instead of killing the
    // simulator.
    std::signal(SIGPIPE, SIG_IGN);

    CSimListener listener;
    if (!opt.strListen.isEmpty()) {
        // The line is prepared first; if that fails, Listen is not tried.
        QString listenError = line.OpenStream(opt.nSlave, opt.nBaud, opt.bModbusTcp);
        if (listenError.isEmpty())
            listenError = listener.Listen(opt.strListen);
        if (!listenError.isEmpty()) {
            Warn(listenError);
            return 1;
        }
        const QString url = QStringLiteral("%1://%2").arg(opt.bModbusTcp ? QStringLiteral("modbus-tcp") : QStringLiteral("socket"),
                                                          listener.Where());
        Warn(QStringLiteral("%1 registers from %2; slave %3 on %4").arg(regs.Count()).arg(opt.strWorkbook).arg(opt.nSlave).arg(url));
        // The ready line tells a controlling process that the simulator now serves; in network
        // mode no COM link is made.
        Say(QStringLiteral("ready %1 %2").arg(url, listener.Where()));
    } else {
        // The link goes where the tool of that program folder looks: an installed copy's is in the user's folder.
        const QString openError = line.Open(CProgramFolders(opt.strProgramDir).DataDir(), opt.nCom, opt.nSlave, opt.nBaud);
        if (!openError.isEmpty()) {
            Warn(openError);
            return 1;
        }
        Warn(QStringLiteral("%1 registers from %2; slave %3 at %4 baud (a pseudo-terminal does not "
                            "enforce the rate); COM%5 -> %6")
                 .arg(regs.Count()).arg(opt.strWorkbook).arg(opt.nSlave).arg(opt.nBaud)
                 .arg(opt.nCom).arg(line.PtyPath()));
        Say(QStringLiteral("ready COM%1 %2").arg(opt.nCom).arg(line.PtyPath()));
    }

    CSimControl control(regs, drive, line);
    using Clock = CSimLine::Clock;
    // The drive model advances one step for each TICK_MS.
    const auto tick = std::chrono::milliseconds(CSimDrive::TICK_MS);
    Clock::time_point nextTick = Clock::now() + tick;
    QByteArray input;
    bool stdinOpen = true;

    // Each pass flushes due answers and waits in poll for the next tick, answer, request,
    // connection, command or signal. It then handles what woke it, flushes again and runs the
    // drive's overdue ticks.
    while (!g_bStop && !control.QuitRequested()) {
        Clock::time_point now = Clock::now();
        // duration_cast truncates, so the +1 keeps poll from waking just before the tick: with 9.6
        // ms left it polls 10 ms, not 9.
        int wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - now).count()) + 1;
        // Answers already due go out before waiting; due is the number of ms to the next one.
        const int due = line.FlushDue(now);
        if (due >= 0)
            wait = std::min(wait, due);
        // poll ignores entries with a negative descriptor: standard input after EOF, and the
        // listener when not in network mode.
        pollfd fds[4] = {{line.MasterFd(), POLLIN, 0}, {g_nWake[0], POLLIN, 0},
                         {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0}, {listener.Fd(), POLLIN, 0}};
        // An overdue tick makes wait negative; a timeout of 0 then only checks the descriptors.
        const int n = ::poll(fds, 4, std::max(wait, 0));
        // A signal interrupts poll with EINTR; the loop then sees g_bStop and ends.
        if (n < 0 && errno != EINTR)
            break;
        // One request is taken per wake-up; a further one leaves the descriptor readable for the
        // next pass.
        if (n > 0 && (fds[0].revents & POLLIN))
            line.OnReadable();
        else if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR)) && listener.Fd() >= 0)
            line.Detach();  // the connection is gone
        // Checked right after the request is handled, so the connection closes just after the
        // request that used up nHangupAfter.
        if (line.HangupDue())
            line.Detach();
        // A new connection replaces the current one inside Attach.
        if (n > 0 && (fds[3].revents & POLLIN)) {
            const int fd = listener.Accept();
            if (fd >= 0)
                line.Attach(fd);
        }
        // POLLHUP counts too, so closed input is read, gives 0 and ends the loop.
        if (n > 0 && (fds[2].revents & (POLLIN | POLLHUP))) {
            char buf[1024];
            const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
            // End of input or a read error on standard input ends the simulator.
            if (got <= 0) {
                stdinOpen = false;
                break;  // the controlling side went away
            }
            input.append(buf, int(got));
            int nl;
            // Only complete lines run; a partial line waits in input for more bytes. Once quit is
            // requested, the remaining lines are left unrun and the loop ends.
            while ((nl = input.indexOf('\n')) >= 0 && !control.QuitRequested()) {
                const QString cmd = QString::fromLocal8Bit(input.left(nl)).trimmed();
                input.remove(0, nl + 1);
                if (!cmd.isEmpty())
                    Say(control.Execute(cmd));
            }
        }
        // Time is read again because input handling may have queued answers due now, which would
        // otherwise wait a whole poll.
        now = Clock::now();
        line.FlushDue(now);
        // After more than 10 ticks of lag the schedule restarts from now, so a single tick runs
        // instead of a burst.
        if (now - nextTick > 10 * tick)
            nextTick = now;  // the machine stalled: resume instead of racing to catch up
        // Runs every tick that has fallen due, so the drive keeps its pace across short delays.
        while (now >= nextTick) {
            drive.Tick();
            nextTick += tick;
        }
    }
    // Reached on a signal, quit, end of input or a poll error; removes the COM link if it is still
    // ours and closes the line.
    line.Close();
    return 0;
}
