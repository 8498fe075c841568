#include "CSimLine.h"
#include "CSimArrivalLog.h"
#include "CSimDrive.h"
#include "CSimRegisters.h"
#include "core/series/CProgramFolders.h"
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <modbus.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <iterator>

namespace {

constexpr int FN_READ = 0x03;
constexpr int FN_WRITE_SINGLE = 0x06;
constexpr int FN_WRITE_MULTIPLE = 0x10;
// Register quantities a request may carry (Modbus Application Protocol v1.1b3, 6.3, 6.12).
constexpr int MAX_READ = 125;
constexpr int MAX_WRITE = 123;
// Modbus Messaging on TCP/IP Implementation Guide v1.0b, 3.1.3: the unit identifier ends
// the 7-byte MBAP header.
constexpr int MBAP_UNIT_AT = 6;

QString ReadLink(const QString &path)
{
    char buf[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf - 1);
    return n > 0 ? QFile::decodeName(QByteArray(buf, int(n))) : QString();
}

// A simulator still running under this process id.
bool SimulatorAlive(qint64 pid)
{
    if (pid <= 0 || pid == ::getpid())
        return false;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "servo-sim";
}

}  // namespace

CSimLine::CSimLine(CSimRegisters &regs, CSimDrive &drive) : m_regs(regs), m_drive(drive) {}

CSimLine::~CSimLine()
{
    Close();
}

QString CSimLine::Open(const QString &programDir, int com, int slave, int baud)
{
    m_nSlave = slave;
    m_nBaud = baud;
    m_nMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_nMaster < 0 || ::grantpt(m_nMaster) != 0 || ::unlockpt(m_nMaster) != 0)
        return QStringLiteral("cannot open a pseudo-terminal: %1").arg(strerror(errno));
    ::fcntl(m_nMaster, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_nMaster, F_SETFL, ::fcntl(m_nMaster, F_GETFL) | O_NONBLOCK);
    m_strPty = QString::fromLocal8Bit(::ptsname(m_nMaster));

    // Holding the slave side open keeps the pty alive while the tool closes and reopens
    // the port; without it the master would read a hang-up.
    m_nSlaveKeep = ::open(m_strPty.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_nSlaveKeep < 0)
        return QStringLiteral("cannot open %1: %2").arg(m_strPty, strerror(errno));
    termios tio {};
    ::tcgetattr(m_nSlaveKeep, &tio);
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // A rate the pty cannot take leaves it at 9600; it does not pace the bytes anyway.
    const speed_t known = speed_t(CSimLineTiming::SpeedConstant(baud));
    const speed_t speed = known != B0 ? known : B9600;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    ::tcsetattr(m_nSlaveKeep, TCSANOW, &tio);

    if (::pipe2(m_Pipe, O_CLOEXEC) != 0)
        return QStringLiteral("cannot create a pipe: %1").arg(strerror(errno));
    ::fcntl(m_Pipe[0], F_SETFL, ::fcntl(m_Pipe[0], F_GETFL) | O_NONBLOCK);

    NewReceiver();
    m_pTx = modbus_new_rtu("/dev/null", baud, 'N', 8, 1);
    if (!m_pRx || !m_pTx)
        return QStringLiteral("libmodbus: %1").arg(modbus_strerror(errno));
    modbus_set_socket(m_pTx, m_Pipe[1]);

    const QString folder = CProgramFolders::ComLinkDirIn(programDir);
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create %1").arg(folder);
    return MakeLink(folder, com);
}

QString CSimLine::MakeLink(const QString &folder, int com)
{
    const QString link = folder + QStringLiteral("/COM%1").arg(com);
    const QString marker = folder + QStringLiteral("/.COM%1.servo-sim").arg(com);
    const QByteArray linkName = QFile::encodeName(link);
    struct stat st {};
    if (::lstat(linkName.constData(), &st) == 0) {
        const QString target = S_ISLNK(st.st_mode) ? ReadLink(link) : QString();
        QFile mark(marker);
        const qint64 owner = mark.open(QIODevice::ReadOnly) ? mark.readAll().trimmed().toLongLong() : 0;
        const bool ours = target.startsWith(QLatin1String("/dev/pts/"))
                          && (owner > 0 || !QFile::exists(target));
        if (!ours)
            return QStringLiteral("%1 exists and is not a simulator's link; leaving it alone").arg(link);
        if (SimulatorAlive(owner))
            return QStringLiteral("COM%1 is served by another servo-sim (process %2)").arg(com).arg(owner);
        ::unlink(linkName.constData());  // left behind by a simulator that was killed
    }
    if (::symlink(m_strPty.toLocal8Bit().constData(), linkName.constData()) != 0)
        return QStringLiteral("cannot link %1: %2").arg(link, strerror(errno));
    m_strLink = link;
    QFile mark(marker);
    if (mark.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        mark.write(QByteArray::number(qint64(::getpid())) + '\n');
        m_strMarker = marker;
    }
    return QString();
}

QString CSimLine::OpenStream(int slave, int baud, bool modbusTcp)
{
    m_nSlave = slave;
    m_nBaud = baud;
    m_bStream = true;
    m_bTcp = modbusTcp;
    m_nOff = modbusTcp ? MBAP_UNIT_AT : 0;
    m_Timing.SetGateway(modbusTcp);
    // libmodbus's TCP backend sends with send(), which a pipe does not take.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_Pipe) != 0)
        return QStringLiteral("cannot create a socket pair: %1").arg(strerror(errno));
    ::fcntl(m_Pipe[0], F_SETFL, ::fcntl(m_Pipe[0], F_GETFL) | O_NONBLOCK);
    NewSender();
    return m_pTx ? QString() : QStringLiteral("libmodbus: %1").arg(modbus_strerror(errno));
}

void CSimLine::NewSender()
{
    m_pTx = m_bTcp ? modbus_new_tcp("127.0.0.1", 502) : modbus_new_rtu("/dev/null", m_nBaud, 'N', 8, 1);
    if (m_pTx)
        modbus_set_socket(m_pTx, m_Pipe[1]);
}

void CSimLine::Attach(int fd)
{
    Detach();
    m_nMaster = fd;
    NewReceiver();
}

void CSimLine::Detach()
{
    m_Pending.clear();
    m_bHangupDue = false;
    if (m_nMaster >= 0)
        ::close(m_nMaster);
    m_nMaster = -1;
}

void CSimLine::Close()
{
    if (!m_strLink.isEmpty() && ReadLink(m_strLink) == m_strPty) {
        ::unlink(QFile::encodeName(m_strLink).constData());
        if (!m_strMarker.isEmpty())
            QFile::remove(m_strMarker);
    }
    m_strLink.clear();
    m_strMarker.clear();
    // The contexts only borrow their descriptors: free them without modbus_close.
    if (m_pRx)
        modbus_free(m_pRx);
    if (m_pTx)
        modbus_free(m_pTx);
    m_pRx = m_pTx = nullptr;
    for (int *fd : {&m_Pipe[0], &m_Pipe[1], &m_nSlaveKeep, &m_nMaster}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void CSimLine::NewReceiver()
{
    if (m_pRx)
        modbus_free(m_pRx);
    m_pRx = m_bTcp ? modbus_new_tcp("127.0.0.1", 502)
                   : modbus_new_rtu(m_bStream ? "/dev/null" : m_strPty.toLocal8Bit().constData(), m_nBaud, 'N', 8, 1);
    if (!m_pRx)
        return;
    // libmodbus takes a Modbus TCP request for any unit; the unit is looked at in Answer.
    modbus_set_slave(m_pRx, m_bTcp ? MODBUS_TCP_SLAVE : m_nSlave);
    modbus_set_socket(m_pRx, m_nMaster);
    // A request arrives in one piece from the pty; a gap this long means it was cut.
    modbus_set_byte_timeout(m_pRx, 0, 100000);
}

void CSimLine::OnReadable()
{
    if (!m_pRx)
        return;
    unsigned char req[MODBUS_TCP_MAX_ADU_LENGTH];  // the longer of the two
    const Clock::time_point arrived = Clock::now();
    const int rc = modbus_receive(m_pRx, req);
    if (m_bStream && rc < 0 && (errno == ECONNRESET || errno == EPIPE || errno == ETIMEDOUT)) {
        Detach();  // the master went away, or stopped in the middle of a request
        return;
    }
    if (rc > 0) {
        if (m_pArrivals)
            m_pArrivals->Record(arrived, req, rc);
        if (m_Timing.Heard(m_nMaster, arrived, rc))
            Answer(req, rc);
    } else if (rc == 0) {
        // A request for another slave: libmodbus would now wait to swallow that
        // drive's answer, but no other drive is on this line.
        NewReceiver();
    } else {
        std::fprintf(stderr, "servo-sim: request dropped: %s\n", modbus_strerror(errno));
    }
}

int CSimLine::ExceptionFor(const unsigned char *req, int len) const
{
    const int fn = req[1];
    const int addr = req[2] << 8 | req[3];
    // Slave, function, address, quantity or value; and the CRC on a serial line.
    if (len < (m_bTcp ? 6 : 8))
        return MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
    switch (fn) {
    case FN_READ: {
        const int count = req[4] << 8 | req[5];
        if (count < 1 || count > MAX_READ)
            return MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
        return m_regs.AllKnown(addr, count) ? 0 : MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;
    }
    case FN_WRITE_SINGLE:
        return m_regs.IsKnown(addr) ? 0 : MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;
    case FN_WRITE_MULTIPLE: {
        const int count = req[4] << 8 | req[5];
        if (count < 1 || count > MAX_WRITE || req[6] != count * 2)
            return MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
        return m_regs.AllKnown(addr, count) ? 0 : MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;
    }
    default:
        return MODBUS_EXCEPTION_ILLEGAL_FUNCTION;
    }
}

// A drive that will not take a value for one register, as when the value is out of its
// range: the write is answered with an exception and the register keeps its value.
bool CSimLine::RefusesWrite(const unsigned char *req) const
{
    const int target = m_Faults.nRefuseWrite;
    const int addr = req[2] << 8 | req[3];
    if (target < 0)
        return false;
    if (req[1] == FN_WRITE_SINGLE)
        return addr == target;
    if (req[1] == FN_WRITE_MULTIPLE)
        return addr <= target && target < addr + (req[4] << 8 | req[5]);
    return false;
}

void CSimLine::Answer(const unsigned char *frame, int frameLen)
{
    using F = CSimFaultInjector;
    // The request from its slave address on (past a Modbus TCP header).
    const unsigned char *req = frame + m_nOff;
    const int len = frameLen - m_nOff;
    // Behind a gateway, only the drive's own unit answers (as with other drives on its line).
    if (m_bTcp && req[0] != m_nSlave && req[0] != MODBUS_BROADCAST_ADDRESS)
        return;
    const F::Kind fault = m_pInjector ? m_pInjector->Choose(req[0] == MODBUS_BROADCAST_ADDRESS) : F::NONE;
    if (m_Faults.bSilent || fault == F::SILENCE)
        return;
    ++m_nFrames;
    if (m_Faults.nHangupAfter > 0 && --m_Faults.nHangupAfter == 0) {
        m_Faults.nHangupAfter = -1;
        m_bHangupDue = true;
        return;
    }
    const int slave = req[0];
    const int fn = req[1];
    const bool broadcast = slave == MODBUS_BROADCAST_ADDRESS;
    const bool faultExc = fault == F::EXCEPTION || fault == F::EXCEPTION_SHORT;
    int exc = faultExc ? MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE
                       : m_Faults.nException ? m_Faults.nException : ExceptionFor(req, len);
    if (!exc && RefusesWrite(req))
        exc = MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
    if (exc) {
        if (broadcast)
            return;  // a broadcast is never answered, not even with an exception
        // The series answers exceptions in 8 bytes: slave, function | 0x80, code, three
        // zero bytes, CRC. libmodbus appends the CRC to what it is given. Over Modbus TCP
        // the gateway answers in the standard form, with the request's transaction.
        const unsigned char raw[] = {std::uint8_t(slave), std::uint8_t(fn | 0x80),
                                     std::uint8_t(exc), 0, 0, 0};
        modbus_send_raw_request(m_pTx, raw,
                                m_bTcp || m_Faults.bStandardExceptions || fault == F::EXCEPTION_SHORT ? 3 : 6);
        QByteArray answer = TakeSent();
        if (m_bTcp && answer.size() > 2) {
            answer[0] = char(frame[0]);
            answer[1] = char(frame[1]);
        }
        Queue(answer);
        return;
    }
    // libmodbus applies writes to the mapping and builds the normal answer; for a
    // broadcast it applies the write and sends nothing.
    modbus_reply(m_pTx, frame, frameLen, m_regs.Mapping());
    const QByteArray answer = TakeSent();
    const int addr = req[2] << 8 | req[3];
    if (fn == FN_WRITE_SINGLE)
        m_drive.OnWritten(addr, 1);
    else if (fn == FN_WRITE_MULTIPLE)
        m_drive.OnWritten(addr, req[4] << 8 | req[5]);
    if (!broadcast)
        Queue(answer, fault);
}

QByteArray CSimLine::TakeSent()
{
    QByteArray out;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(m_Pipe[0], buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, int(n));
    }
    return out;
}

QByteArray CSimLine::Reframe(const QByteArray &frame, int slave)
{
    if (m_bTcp) {
        QByteArray out = frame;
        out[m_nOff] = char(slave);
        return out;
    }
    QByteArray raw = frame.left(frame.size() - 2);  // without its CRC
    raw[0] = char(slave);
    modbus_send_raw_request(m_pTx, reinterpret_cast<const std::uint8_t *>(raw.constData()), raw.size());
    return TakeSent();
}

void CSimLine::Queue(QByteArray frame, CSimFaultInjector::Kind fault)
{
    if (frame.size() < 4 || m_nMaster < 0)
        return;
    if (m_Faults.bOtherSlave)
        frame = Reframe(frame, m_nSlave % 247 + 1);
    // Modbus TCP carries no CRC to spoil.
    if (m_Faults.bCorruptCrc && !m_bTcp)
        frame[frame.size() - 1] = char(frame.back() ^ 0xFF);
    if (m_Faults.bOtherTransaction && m_bTcp)
        frame[1] = char(frame.at(1) ^ 0x5A);
    if (m_Faults.bHalfFrame)
        frame.truncate(frame.size() / 2);
    if (fault == CSimFaultInjector::OTHER_SLAVE)
        frame = Reframe(frame, quint8(frame.at(m_nOff)) % 247 + 1);
    int delayMs = m_Faults.nLateMs;
    if (m_pInjector && !m_bTcp)
        m_pInjector->Spoil(fault, &frame, &delayMs);
    // In order of when each is due: a late answer holds back none after it.
    const Pending p{m_Timing.Due(int(frame.size()), delayMs), frame};
    auto at = m_Pending.end();
    while (at != m_Pending.begin() && std::prev(at)->due > p.due)
        --at;
    m_Pending.insert(at, p);
}

int CSimLine::FlushDue(Clock::time_point now)
{
    while (!m_Pending.empty() && CSimLineTiming::ReachDue(m_Pending.front().due, &now)) {
        const QByteArray &f = m_Pending.front().frame;
        const ssize_t n = ::write(m_nMaster, f.constData(), size_t(f.size()));
        if (n != f.size())
            std::fprintf(stderr, "servo-sim: answer not sent whole (%zd of %d bytes)\n", n, int(f.size()));
        m_Pending.pop_front();
    }
    if (m_Pending.empty())
        return -1;
    return CSimLineTiming::PollMs(m_Pending.front().due, now);
}
