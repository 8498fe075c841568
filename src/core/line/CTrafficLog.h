#pragma once
#include <QByteArray>
#include <QVector>
#include <QtGlobal>
#include <atomic>
#include <mutex>
#include <vector>

// What an entry of the traffic log is.
enum TrafficKind : quint8 {
    TK_OPENED,    // the port opened; bytes hold its line settings as text
    TK_CLOSED,    // the port closed
    TK_SENT,      // a frame the master wrote
    TK_RECEIVED,  // a frame (or bytes) that arrived, judged against the request in flight
    TK_TIMEOUT,   // a request given up: no byte of a reply came in time
    // Network ports:
    TK_RECONNECTED,  // the port connected again (bytes: the line settings, as TK_OPENED)
    TK_LOST,         // the connection failed or dropped: bytes hold the reason as text
};

// How the tap judged what arrived. Everything past TV_REPLY is a fault on the line.
enum TrafficVerdict : quint8 {
    TV_NONE,            // frames sent, the port's events, and bytes that came before the
                        // first request the recording saw (they may answer one before it)
    TV_REPLY,           // the regular reply to the request in flight
    TV_EXCEPTION,       // the addressed slave's exception reply
    TV_BAD_CRC,
    TV_OTHER_SLAVE,
    TV_OTHER_FUNCTION,
    TV_BAD_BYTE_COUNT,  // a read reply whose byte count is not twice the registers asked
    TV_BAD_ECHO,        // a write reply that does not repeat the request
    TV_BAD_LENGTH,      // a frame the line ended before (or after) the reply's length
    TV_UNEXPECTED,      // bytes that came while no reply was awaited
    TV_LATE,            // the reply to a request already given up
    TV_TIMEOUT,         // TK_TIMEOUT
    TV_SILENCE,         // TK_TIMEOUT of a bus scan: no drive at that ID and setting, as a scan expects
    TV_OTHER_TRANSACTION,  // Modbus TCP: a reply with another transaction or unit, dropped
                           // by the link (bytes: the frame as it came)
    TV_LOST,            // TK_LOST
};

// One entry: a frame each way or an event of the port, as the tap saw it. The bytes are
// shared with the master's own (no copy is made on the line's time).
struct TRAFFIC_FRAME {
    quint64 nSeq = 0;        // the log's running number
    qint64 nTimeNs = 0;      // since the port opened; a received frame: its first byte
    qint64 nClockNs = 0;     // the same moment on VqClock; the log sets it when the tap did not
    qint64 nLatencyNs = -1;  // a reply: from its request leaving to its last byte; a time-out: the time waited
    QByteArray bytes;        // the frame; TK_OPENED: the line settings ("19200,E,8,1")
    QByteArray request;      // a received frame or a time-out: the request in flight, if any
    QByteArray wire;         // a network port's bytes on the socket for the frame, where they
                             // differ from it (a Modbus TCP frame: MBAP header, PDU)
    quint16 nCom = 0;        // COM number of the port; 0 for a device opened by its path
    quint8 byKind = TK_SENT;
    quint8 byVerdict = TV_NONE;

    bool IsFault() const { return byVerdict > TV_REPLY && byVerdict != TV_SILENCE; }
};

// Where the log's times start: the steady clock and the wall clock read together when the
// recording began. A frame's time on the steady clock then gives the time since the
// recording began (the same for every link) and its time of day.
struct TRAFFIC_ORIGIN {
    qint64 nClockNs = 0;
    qint64 nWallMs = 0;  // milliseconds since 1970

    qint64 SinceNs(const TRAFFIC_FRAME &f) const { return f.nClockNs - nClockNs; }
    qint64 WallMs(const TRAFFIC_FRAME &f) const
    {
        const qint64 ns = f.nClockNs - nClockNs;
        return nWallMs + (ns >= 0 ? ns / 1000000 : -((-ns + 999999) / 1000000));
    }
};

// The counters of the traffic monitor, over everything logged since the last Clear.
struct TRAFFIC_COUNTERS {
    qint64 nRequests = 0;
    qint64 nReplies = 0;     // regular replies
    qint64 nTimeouts = 0;
    qint64 nSilences = 0;    // a bus scan's requests that no drive answered: not faults
    qint64 nCrcErrors = 0;
    qint64 nRejected = 0;    // every other reply or byte not used
    qint64 nExceptions = 0;
    qint64 nReconnects = 0;  // network ports connected again
    qint64 nLatencyCount = 0;  // regular replies and exceptions, whose time is the drive's
    qint64 nLatencySumNs = 0;
    qint64 nLatencyMaxNs = 0;

    void Count(const TRAFFIC_FRAME &frame);
    double MeanLatencyMs() const;
    double MaxLatencyMs() const;
};

// The traffic log: the newest frames of every link whose tap writes into it, in a ring of
// fixed size, and the counters. Taps add from the threads of their links; the window
// reads from its own. Adding takes a short lock and no allocation once the ring is made.
class CTrafficLog
{
public:
    static constexpr int CAPACITY = 100000;

    explicit CTrafficLog(int capacity = CAPACITY);

    // Off until first switched on; the ring is made and the origin taken then.
    void SetRecording(bool on);
    TRAFFIC_ORIGIN Origin() const;
    bool IsRecording() const { return m_bRecording.load(std::memory_order_relaxed); }

    // Takes a frame in, numbered; the oldest goes once the ring is full. Nothing happens
    // while the log is not recording.
    void Add(TRAFFIC_FRAME frame);
    // The frames numbered seq and later that the ring still holds, oldest first; *next
    // gets the number the next frame will have.
    QVector<TRAFFIC_FRAME> Since(quint64 seq, quint64 *next) const;
    TRAFFIC_COUNTERS Counters() const;
    // Empties the ring and the counters; the numbers go on.
    void Clear();

    quint64 NextSeq() const;
    int Size() const;
    int Capacity() const { return m_nCapacity; }

private:
    mutable std::mutex m_mutex;
    std::vector<TRAFFIC_FRAME> m_Ring;
    int m_nCapacity;
    quint64 m_nFirst = 0;  // number of the oldest frame held
    quint64 m_nNext = 0;   // number of the next frame
    TRAFFIC_COUNTERS m_Counters;
    TRAFFIC_ORIGIN m_Origin;
    std::atomic_bool m_bRecording{false};
};
