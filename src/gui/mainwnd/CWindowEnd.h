#pragma once

class CQuorvantDlg;

// How the main window, and with it the program, ends. A close the user asks for (the
// close box, Escape) is refused while a read-all or download runs, and asked about while
// the port is open: the drive keeps running as it was told. A signal of the system
// (SIGTERM at logout or from kill, SIGINT, SIGHUP) ends it at once. Either way the end is
// orderly: a batch is stopped, a Trend recording is written whole and closed, and the
// port is closed, which releases its lock for the next program.
class CWindowEnd
{
public:
    explicit CWindowEnd(CQuorvantDlg &wnd) : m_wnd(wnd) {}

    // The user asks to close: true when the window may close now.
    bool MayClose();
    // Puts away what must be neither lost nor left behind.
    void PutAway();
    // Ends the program now, from a signal: everything put away, then every event loop of
    // the program left, dialogs and boxes too.
    void EndNow();

    static const char *const QUESTION;

private:
    CQuorvantDlg &m_wnd;
    bool m_bPutAway = false;
};
