#pragma once
#include "CSimLineTiming.h"
#include "CSimFaultInjector.h"
#include <QByteArray>
#include <QString>
#include <chrono>
#include <deque>

struct _modbus;
class CSimRegisters;
class CSimDrive;
class CSimArrivalLog;

// How the simulated drive misbehaves when told to.
struct SimFaults {
    bool bSilent = false;              // hears nothing, answers nothing
    int nLateMs = 0;                   // answers this long after the request
    bool bCorruptCrc = false;          // spoils the CRC of every answer
    bool bOtherSlave = false;          // answers with another slave address
    int nException = 0;                // answers every request with this exception code
    bool bStandardExceptions = false;  // 5-byte exception frames instead of the series' 8
    int nRefuseWrite = -1;             // writes to this register get exception 03
    // On a network connection:
    bool bOtherTransaction = false;    // Modbus TCP: answers with another transaction identifier
    bool bHalfFrame = false;           // sends the first half of each answer, then nothing more of it
    int nHangupAfter = -1;             // closes the connection after this many more requests
};

// The drive's end of the line: a pseudo-terminal whose other side is linked as
// Init/SerialComm/COM<n> in the program folder, with a libmodbus RTU server on it.
//
// libmodbus reads and checks each request (framing, CRC, slave address) straight from
// the pty's master side, with a context whose socket is that descriptor. Answers are
// built by a second libmodbus context whose socket is a pipe: modbus_reply and friends
// write the finished frame (CRC appended) into the pipe, the line takes it back out, lets
// the fault switches change it, and puts it on the pty when it is due.
class CSimLine
{
public:
    using Clock = std::chrono::steady_clock;

    CSimLine(CSimRegisters &regs, CSimDrive &drive);
    ~CSimLine();
    CSimLine(const CSimLine &) = delete;
    CSimLine &operator=(const CSimLine &) = delete;

    // Opens the pty, links it as COM<com> under programDir and prepares the server for
    // slave id (1..247). Returns an empty text on success, otherwise what went wrong.
    QString Open(const QString &programDir, int com, int slave, int baud);
    // Removes the link (if it still is ours) and closes the pty.
    void Close();

    // Serves a network connection instead of a pty (servo-sim --listen): RTU frames over
    // the stream, or Modbus TCP (libmodbus reads and builds the MBAP frames).
    QString OpenStream(int slave, int baud, bool modbusTcp);
    // The connection to serve from now on (a new one replaces the last); -1: none.
    void Attach(int fd);
    // The connection to close: after nHangupAfter requests. Taken by the listener.
    bool HangupDue() const { return m_bHangupDue; }
    void Detach();

    int MasterFd() const { return m_nMaster; }
    QString PtyPath() const { return m_strPty; }
    QString LinkPath() const { return m_strLink; }

    // The master side is readable: take one request and answer it.
    void OnReadable();
    // Puts due answers on the line; returns ms until the next one is due, or -1.
    int FlushDue(Clock::time_point now);

    SimFaults m_Faults;
    CSimLineTiming m_Timing;  // off unless --line-timing
    CSimFaultInjector *m_pInjector = nullptr;  // spoils answers at random when set
    long m_nFrames = 0;  // requests the drive took in (answered or broadcast)
    CSimArrivalLog *m_pArrivals = nullptr;  // when set, notes when each request arrived

private:
    QString MakeLink(const QString &folder, int com);
    void NewReceiver();
    void Answer(const unsigned char *req, int len);
    int ExceptionFor(const unsigned char *req, int len) const;
    bool RefusesWrite(const unsigned char *req) const;
    QByteArray TakeSent();
    QByteArray Reframe(const QByteArray &frame, int slave);
    void Queue(QByteArray frame, CSimFaultInjector::Kind fault = CSimFaultInjector::NONE);

    void NewSender();

    CSimRegisters &m_regs;
    CSimDrive &m_drive;
    bool m_bStream = false;   // a network connection, not a pty
    bool m_bTcp = false;      // Modbus TCP framing
    int m_nOff = 0;           // where the slave address (unit identifier) sits in a request
    bool m_bHangupDue = false;
    _modbus *m_pRx = nullptr;  // reads requests from the pty
    _modbus *m_pTx = nullptr;  // builds answers into the pipe
    int m_nMaster = -1;
    int m_nSlaveKeep = -1;  // our own hold on the slave side, so the line never hangs up
    int m_Pipe[2] = {-1, -1};
    int m_nSlave = 1;
    int m_nBaud = 115200;
    QString m_strPty;
    QString m_strLink;
    QString m_strMarker;
    struct Pending {
        Clock::time_point due;
        QByteArray frame;
    };
    std::deque<Pending> m_Pending;
};
