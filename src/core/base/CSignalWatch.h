#pragma once
#include <QObject>

class QSocketNotifier;

// Turns the signals that end a program from outside (SIGTERM at logout or from kill,
// SIGINT from Ctrl+C, SIGHUP when the terminal goes) into a Qt signal on the thread that
// made the watch, so the program can put its things away before it ends. The handler only
// writes the signal's number into a socket pair; a QSocketNotifier reads it in the event
// loop (the self-pipe way: nothing else may be done in a signal handler). One watch at a
// time; the handlers it replaced come back when it goes. Without POSIX signals (Windows)
// it never fires.
class CSignalWatch : public QObject
{
    Q_OBJECT
public:
    explicit CSignalWatch(QObject *parent = nullptr);
    ~CSignalWatch() override;

    // False when the handlers could not be set up (another watch exists, no socket pair).
    bool IsWatching() const { return m_pNotifier != nullptr; }

signals:
    void Signalled(int signalNumber);

private:
    void OnReadable();

    QSocketNotifier *m_pNotifier = nullptr;
};
