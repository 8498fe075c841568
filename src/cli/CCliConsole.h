#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>
#include <chrono>
#include <cstdio>
#include <mutex>

// Standard output and standard error of velquist-cli, shared by the threads of all
// buses: results go to standard output a line at a time; failures, trace lines and the
// progress bar to standard error. The bar is drawn only when standard error is a
// terminal, and is wiped before any other line is written there or to a terminal's
// standard output.
class CCliConsole
{
public:
    using Clock = std::chrono::steady_clock;

    // The process's own streams.
    CCliConsole();
    // Captured streams, for tests; terminal draws the bar into err.
    CCliConsole(QByteArray *out, QByteArray *err, bool terminal = false);

    // One result line on standard output.
    void Out(const QString &line);
    // Several lines at once, not interleaved with other threads' lines.
    void OutBlock(const QStringList &lines);
    // Bytes as they are (a file written to standard output).
    void OutRaw(const QByteArray &bytes);
    // One failure line on standard error: "velquist-cli: <text>".
    void Fail(const QString &text);
    // One trace line on standard error, after the seconds since the start.
    void Trace(Clock::time_point at, const QString &text);

    // Progress of one job (a bus, by its name) on the common bar; jobs are summed.
    void Progress(const QString &job, int done, int total, const QString &label);
    // Wipes the bar; the next Progress draws it again.
    void EndProgress();

    Clock::time_point Start() const { return m_tStart; }

private:
    void Write(bool toErr, const QByteArray &bytes);
    void WipeBar();
    void DrawBar();

    std::mutex m_mutex;
    QByteArray *m_pOut = nullptr;
    QByteArray *m_pErr = nullptr;
    bool m_bTerminal = false;
    bool m_bOutTerminal = false;
    bool m_bBarShown = false;
    Clock::time_point m_tStart;
    Clock::time_point m_tLastDraw;
    struct Job {
        int nDone = 0;
        int nTotal = 0;
        QString strLabel;
    };
    QMap<QString, Job> m_Jobs;
    QString m_strLastLabel;
};
