#pragma once
#include <QString>

// The simulated drive's network side (servo-sim --listen [ADDR:]PORT): a listening TCP
// socket, bound to 127.0.0.1 unless an address is given, from which one connection at a
// time is served, as a serial device server or a small gateway does. A new connection
// takes the place of the one before. Port 0 takes a free port (Port says which).
class CSimListener
{
public:
    CSimListener() = default;
    ~CSimListener();
    CSimListener(const CSimListener &) = delete;
    CSimListener &operator=(const CSimListener &) = delete;

    // "5020", "127.0.0.1:5020", "[::1]:5020", "0.0.0.0:502". Returns an empty text on
    // success, otherwise what is wrong.
    QString Listen(const QString &where);
    int Fd() const { return m_nFd; }
    // The address and port it listens on, "127.0.0.1:40123".
    QString Where() const;

    // A connection waits: it is accepted, sends at once (TCP_NODELAY) and does not block;
    // -1 when none could be taken.
    int Accept();

private:
    int m_nFd = -1;
    QString m_strHost;
    int m_nPort = 0;
};
