#pragma once
#include <QList>
#include <QString>
#include <chrono>

class QCommandLineOption;
class QCommandLineParser;

// The pace of a real RS-485 line, for the simulated drive. A pseudo-terminal carries a
// frame at once; with line timing on, an answer comes only after the time the request
// and the answer would take on the line at the set baud rate (10 bits a character
// without parity, 11 with), the 3.5-character silences that end each frame and the
// drive's turnaround. As on a real line, a request is not heard when it starts less than
// 3.5 characters after the drive's last answer ended (the two run together), nor when the
// master's port runs at another baud rate or, with --parity given, at odd parity for an
// even or no-parity drive or the other way round (a pseudo-terminal keeps the odd flag of
// the parity, not whether parity is on).
class CSimLineTiming
{
public:
    using Clock = std::chrono::steady_clock;

    // --line-timing, --turnaround-ms, --parity
    static QList<QCommandLineOption> Options();
    // Reads those options for a line at baud. Returns an empty text, or what is wrong.
    QString Configure(const QCommandLineParser &parser, int baud);
    // The termios speed constant of a baud rate, B0 for a rate the pty cannot be set to.
    static unsigned SpeedConstant(int baud);

    // A gateway in front of the line (servo-sim --listen --protocol modbus-tcp) holds a
    // request that comes while the line is busy and puts it on the line once it is free.
    void SetGateway(bool gateway) { m_bGateway = gateway; }

    // A request of requestBytes arrived at `arrived` on the master side masterFd: false
    // when the drive cannot have heard it. Remembered for the answer's time.
    bool Heard(int masterFd, Clock::time_point arrived, int requestBytes);
    // When an answer of answerBytes to the last request heard is due, lateMs later still;
    // without line timing, lateMs from now.
    Clock::time_point Due(int answerBytes, int lateMs);

    // Waits for due when it is less than a poll's resolution away; true once it is here.
    static bool ReachDue(Clock::time_point due, Clock::time_point *now);
    // Milliseconds to poll before ReachDue takes over.
    static int PollMs(Clock::time_point due, Clock::time_point now);

private:
    bool m_bOn = false;
    bool m_bGateway = false;
    int m_nBaud = 115200;
    char m_cParity = 0;  // N, E or O when --parity was given
    std::chrono::nanoseconds m_CharTime{0};
    std::chrono::nanoseconds m_Quiet{0};
    std::chrono::nanoseconds m_Turnaround{std::chrono::milliseconds(1)};
    Clock::time_point m_tArrived;
    int m_nRequestBytes = 0;
    Clock::time_point m_tLineFree;  // the end of the last answer on the line
};
