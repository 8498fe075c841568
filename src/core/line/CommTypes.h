#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

class QObject;
class QThread;

// One Modbus exchange, as producers hand it to the scheduler.
enum ReqKind : quint8 {
    REQ_FREE = 0,     // slot free
    REQ_WRITE16 = 1,  // function 0x06
    REQ_READ16 = 2,   // function 0x03, one register
    REQ_WRITE32 = 3,  // function 0x10, two registers
    REQ_READ32 = 4,   // function 0x03, two registers
};

enum ReqPriority : quint8 { PRIO_POLL = 1, PRIO_SPEED = 2, PRIO_PARAM = 3 };

struct COMM_REQUEST {
    quint8 byKind = REQ_FREE;
    quint8 byPriority = PRIO_POLL;
    quint8 bySlave = 0;    // 0 = broadcast, writes only
    qint32 nAddr = 0;      // low 16 bits are sent
    qint32 nValue = 0;     // value to write
    qint32 nCount = 0;     // registers of a read
    int *pDest = nullptr;  // where a read stores its value
};

// A frame a link dropped on its own (a Modbus TCP reply to another transaction), as it
// came over the wire, with the reason, for whoever watches the line.
struct LINK_DROP {
    QByteArray wire;
    QString strReason;
};

// The serial port as the engine sees it. QSerialPort sits behind it in the tool; tests
// use a fake that replays scripted frames.
class ISerialLink
{
public:
    virtual ~ISerialLink() = default;
    // Line settings "baud,parity,data,stop", e.g. "115200,N,8,1"; used by the next Open.
    virtual void SetSettings(const QString &settings) = 0;
    // Why line settings cannot be used on this system, in the words of the warning the
    // user gets; empty when they can.
    virtual QString SettingsUnavailable(const QString &settings) const { Q_UNUSED(settings); return QString(); }
    // Opens COM n. On failure returns false and says why in *error.
    virtual bool Open(int comPort, QString *error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Queues one whole frame for sending; never waits for a reply.
    virtual void Write(const QByteArray &frame) = 0;
    // Every byte received since the last call, in arrival order; empties the buffer.
    virtual QByteArray ReadAll() = 0;
    // After a failed Open: what the user can do about it (permission denied, a port held by
    // another program), or an empty text when there is nothing to add.
    virtual QString OpenFailureAdvice() const { return QString(); }
    // Blocks for at most msecs until received bytes wait to be taken by ReadAll, and sends
    // what Write queued meanwhile; true when bytes wait. For a master that runs on the
    // link's own thread (the fast master); the window's engine never waits.
    virtual bool WaitForBytes(int msecs) = 0;
    // A link lent to a master on another thread (a batch run as fast as the line allows):
    // whether its objects can move there, and the move, made by the thread that has the
    // link now. Only one thread uses a link at a time.
    virtual bool CanMoveToThread() const { return false; }
    virtual void MoveToThread(QThread *thread) { Q_UNUSED(thread); }

    // A network port: Open starts connecting and returns at once (the window's way) unless
    // the link was told to connect blocking (a master on a thread of its own). Meanwhile
    // the link is neither open nor closed.
    virtual bool IsNetwork() const { return false; }
    virtual bool IsConnecting() const { return false; }
    // The link passes on only the reply to the request in flight and keeps the line's pace
    // itself (Modbus TCP: transaction identifiers, a gateway): a master need not wait out a
    // late answer nor keep the 3.5-character silence.
    virtual bool TellsRepliesApart() const { return false; }
    // Why the link closed by itself: a connection that failed or was lost, in one sentence
    // naming the host and the reason; empty after Open and Close.
    virtual QString Failure() const { return QString(); }
    // The bytes that go over the wire for a frame about to be written, and those that came
    // for what the last ReadAll returned, where they differ from the frames (a Modbus TCP
    // header instead of the slave address and CRC); empty otherwise.
    virtual QByteArray WireFor(const QByteArray &frame) const { Q_UNUSED(frame); return QByteArray(); }
    virtual QByteArray TakeWireReceived() { return QByteArray(); }
    // Frames the link did not pass on since the last call.
    virtual QList<LINK_DROP> TakeDropped() { return QList<LINK_DROP>(); }

    // Called on each arrival of bytes (set by the engine).
    std::function<void()> onBytesArrived;
};

// How far the value a control shows can be trusted (ICommView::ShowFreshness).
enum ValueFreshness {
    VF_FRESH = 0,  // read from the drive within the last two poll cycles
    VF_STALE = 1,  // read earlier: shown greyed
    VF_NONE = 2,   // nothing read since the port opened, or the port is closed: no value shown
};

// What the engine shows in the main window. Controls are addressed by template id.
class ICommView
{
public:
    virtual ~ICommView() = default;
    virtual void SetControlText(int id, const QString &text) = 0;
    // Whether a control's text (as last set) is a live value (ValueFreshness); why says
    // why not, for its tooltip. Told on each change.
    virtual void ShowFreshness(int id, int freshness, const QString &why)
    {
        Q_UNUSED(id);
        Q_UNUSED(freshness);
        Q_UNUSED(why);
    }
    virtual void EnableControl(int id, bool enable) = 0;
    // Rewrites the value column of the parameter list: count 0 = every row of the shown
    // group, count > 0 = rows from start on, count < 0 = nothing.
    virtual void RefreshValues(int start, int count) = 0;
    // Owner window of the engine's message boxes.
    virtual QObject *MessageOwner() { return nullptr; }
};

// The monitor's two steps of the 20 ms tick (steps 2 and 6).
class IMonitorSteps
{
public:
    virtual ~IMonitorSteps() = default;
    virtual void RefreshMonitor() = 0;
    virtual void PollMonitor() = 0;
    // A request on the line has ended: outcome is its BatchReply (answered, exception,
    // rejected, time-out). Told of every request, whoever asked for it.
    virtual void RequestEnded(const COMM_REQUEST &req, int outcome) { Q_UNUSED(req); Q_UNUSED(outcome); }
};
