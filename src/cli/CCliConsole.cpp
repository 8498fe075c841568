/*
 * Writes to standard output and standard error, or into two byte arrays when it captures, with one
 * mutex around every public write so lines from the bus threads never interleave. While jobs
 * report progress and standard error is a terminal, one progress bar is kept on the last line of
 * standard error. It is wiped before any other output that shares the terminal, and redrawn after
 * lines written to standard output. Trace lines carry the seconds since the console was made.
 */
#include "cli/CCliConsole.h"
#include <QStringList>
#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#define VQ_ISATTY _isatty
#define VQ_FILENO _fileno
#else
#include <unistd.h>
#define VQ_ISATTY ::isatty
#define VQ_FILENO ::fileno
#endif

namespace {
constexpr int BAR_WIDTH = 30;
constexpr int LABEL_WIDTH = 40;  // the bar stays on one line of an 80-column terminal
constexpr auto REDRAW_EVERY = std::chrono::milliseconds(100);
}

// Each stream is checked on its own: a redirected standard output still leaves the bar on a
// terminal's standard error.
CCliConsole::CCliConsole()
    : m_bTerminal(VQ_ISATTY(VQ_FILENO(stderr)) != 0),
      m_bOutTerminal(VQ_ISATTY(VQ_FILENO(stdout)) != 0),
      m_tStart(Clock::now())
{
}

// In capture mode one flag stands for both streams, so a test can see the bar's escape codes in
// the captured error bytes.
CCliConsole::CCliConsole(QByteArray *out, QByteArray *err, bool terminal)
    : m_pOut(out), m_pErr(err), m_bTerminal(terminal), m_bOutTerminal(terminal), m_tStart(Clock::now())
{
}

// Callers hold m_mutex. Each write is flushed at once, so the order of lines across the two
// streams is the order of the calls.
void CCliConsole::Write(bool toErr, const QByteArray &bytes)
{
    QByteArray *capture = toErr ? m_pErr : m_pOut;
    if (capture) {
        *capture += bytes;
        return;
    }
    FILE *f = toErr ? stderr : stdout;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    std::fflush(f);
}

void CCliConsole::WipeBar()
{
    if (!m_bBarShown)
        return;
    // A carriage return, then erase to the end of the line, leaves the cursor at the start of an
    // empty line.
    Write(true, "\r\033[K");
    m_bBarShown = false;
}

void CCliConsole::Out(const QString &line)
{
    OutBlock({line});
}

void CCliConsole::OutBlock(const QStringList &lines)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The bar is wiped only when standard output shares the terminal; it is redrawn only when some
    // job has reported progress.
    if (m_bOutTerminal)
        WipeBar();
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toLocal8Bit() + '\n';
    Write(false, bytes);
    if (m_bOutTerminal && !m_Jobs.isEmpty())
        DrawBar();
}

void CCliConsole::OutRaw(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bOutTerminal)
        WipeBar();
#ifdef Q_OS_WIN
    // A file's own CR LF must not become CR CR LF.
    if (!m_pOut)
        _setmode(_fileno(stdout), _O_BINARY);
#endif
    Write(false, bytes);
}

void CCliConsole::Fail(const QString &text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    WipeBar();
    Write(true, "velquist-cli: " + text.toLocal8Bit() + '\n');
}

void CCliConsole::Trace(Clock::time_point at, const QString &text)
{
    const double seconds = std::chrono::duration<double>(at - m_tStart).count();
    // Example: 1.5 s after start gives "   1.500000", eleven characters wide, so trace lines line
    // up.
    const QByteArray line = QByteArray::number(seconds, 'f', 6).rightJustified(11) + ' ' + text.toLocal8Bit() + '\n';
    std::lock_guard<std::mutex> lock(m_mutex);
    WipeBar();
    Write(true, line);
}

void CCliConsole::Progress(const QString &job, int done, int total, const QString &label)
{
    // Nothing is kept when standard error is not a terminal, so no bar is ever drawn into a log
    // file. Jobs are keyed by port, so a new report replaces that port's last one.
    if (!m_bTerminal)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Jobs[job] = Job{done, total, label};
    m_strLastLabel = label;
    const Clock::time_point now = Clock::now();
    // Redrawn ten times a second at most, and always once a job is complete.
    if (m_bBarShown && now - m_tLastDraw < REDRAW_EVERY && done < total)
        return;
    m_tLastDraw = now;
    DrawBar();
}

void CCliConsole::EndProgress()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    WipeBar();
    m_Jobs.clear();
}

void CCliConsole::DrawBar()
{
    qint64 done = 0, total = 0;
    for (const Job &j : m_Jobs) {
        done += j.nDone;
        total += j.nTotal;
    }
    // Example: jobs at 30/100 and 20/100 add up to 50/200, which gives 7 of 30 cells and 25 %;
    // with no total the bar stays empty at 0 %.
    const int filled = total > 0 ? int(BAR_WIDTH * done / total) : 0;
    const int percent = total > 0 ? int(100 * done / total) : 0;
    QByteArray bar = "\r\033[K[" + QByteArray(filled, '#') + QByteArray(BAR_WIDTH - filled, '.') + "] "
                     + QByteArray::number(percent).rightJustified(3) + "% ";
    // The label is cut to 40 characters so the line fits an 80-column terminal; it is the label of
    // the most recent report from any job.
    bar += m_strLastLabel.left(LABEL_WIDTH).toLocal8Bit();
    Write(true, bar);
    m_bBarShown = true;
}
