/*
 * Turns the baud rate, parity and turnaround options into nanosecond line times, then decides
 * whether the drive heard a request and when its answer is due. Configure runs first. Heard keeps
 * the arrival time and size of each accepted request. Due adds the line times to them and moves
 * the end of the busy line forward, which the next Heard checks against. ReachDue and PollMs split
 * each wait into whole-millisecond polling and an exact sleep over the last 2 ms.
 */
#include "CSimLineTiming.h"
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <algorithm>
#include <cmath>
#include <sys/prctl.h>
#include <termios.h>
#include <thread>

namespace {

using Ns = std::chrono::nanoseconds;
// poll() counts milliseconds; the last stretch before an answer is due is slept exactly.
constexpr auto NEAR = std::chrono::milliseconds(2);

}  // namespace

// Rates outside this list, such as 50 or 4000000 that --baud accepts, give B0, and Heard then
// skips the speed check.
unsigned CSimLineTiming::SpeedConstant(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

QList<QCommandLineOption> CSimLineTiming::Options()
{
    return {
        {QStringLiteral("line-timing"),
         QStringLiteral("Answer at the pace of a real line at the set baud rate: request and answer "
                        "times, 3.5-character silences and the turnaround.")},
        {QStringLiteral("turnaround-ms"),
         QStringLiteral("With --line-timing: the drive's time from a request to its answer (default 1)."),
         QStringLiteral("MS")},
        {QStringLiteral("parity"),
         QStringLiteral("With --line-timing: N (10 bits a character, the default), E or O (11 bits); "
                        "given, a request at odd parity is not heard by an even or no-parity drive, nor the "
                        "other way round (a pseudo-terminal tells no more of the parity)."),
         QStringLiteral("P")},
    };
}

QString CSimLineTiming::Configure(const QCommandLineParser &p, int baud)
{
    m_bOn = p.isSet(QStringLiteral("line-timing"));
    m_nBaud = baud;
    double turnaroundMs = 1;
    if (p.isSet(QStringLiteral("turnaround-ms"))) {
        bool ok = false;
        turnaroundMs = p.value(QStringLiteral("turnaround-ms")).toDouble(&ok);
        if (!ok || turnaroundMs < 0 || turnaroundMs > 10000)
            return QStringLiteral("--turnaround-ms takes milliseconds from 0 to 10000");
    }
    const QString parity = p.value(QStringLiteral("parity")).toUpper();
    if (!parity.isEmpty() && parity != QLatin1String("N") && parity != QLatin1String("E")
        && parity != QLatin1String("O"))
        return QStringLiteral("--parity takes N, E or O");
    // 0 when --parity is absent, which keeps the parity check in Heard off.
    m_cParity = parity.isEmpty() ? 0 : parity.at(0).toLatin1();
    // Parity adds one bit to the 10 of a character. At 9600 without parity the silence below is
    // 3.5*10e9/9600 = 3645833 ns; above 19200 it stays 1.75 ms.
    const int bits = parity == QLatin1String("E") || parity == QLatin1String("O") ? 11 : 10;
    // At 115200 without parity, 10e9/115200 rounds to 86806 ns a character.
    m_CharTime = Ns(std::llround(bits * 1e9 / baud));
    // Modbus over Serial Line v1.02, 2.5.1.1: 3.5 characters, a fixed 1.75 ms above 19200.
    m_Quiet = baud > 19200 ? Ns(1750000) : Ns(std::llround(3.5 * bits * 1e9 / baud));
    m_Turnaround = Ns(std::llround(turnaroundMs * 1e6));
    // A line does not answer late by the 50 us the kernel may add to each sleep.
    if (m_bOn)
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    return QString();
}

bool CSimLineTiming::Heard(int masterFd, Clock::time_point arrived, int requestBytes)
{
    if (!m_bOn)
        return true;
    // At 115200, a request 1 ms after the last answer ended falls inside the 1.75 ms silence: a
    // gateway holds it back 0.75 ms, while a bare drive does not hear it.
    if (m_bGateway)
        arrived = std::max(arrived, m_tLineFree + m_Quiet);
    else if (arrived < m_tLineFree + m_Quiet)
        return false;
    // The master side of a pseudo-terminal reports the baud rate its other side set, and of
    // the parity the odd flag alone: the pseudo-terminal drops the parity-enable bit, so
    // even parity looks like none there.
    termios tio {};
    const speed_t want = speed_t(SpeedConstant(m_nBaud));
    // If the attributes cannot be read, both checks are skipped and the request counts as heard.
    if (::tcgetattr(masterFd, &tio) == 0) {
        if (want != B0 && ::cfgetospeed(&tio) != want)
            return false;
        // With E or N given, a request from a port with PARODD set is dropped; with O, one without
        // it.
        if (m_cParity != 0 && ((tio.c_cflag & PARODD) != 0) != (m_cParity == 'O'))
            return false;
    }
    m_tArrived = arrived;
    m_nRequestBytes = requestBytes;
    return true;
}

CSimLineTiming::Clock::time_point CSimLineTiming::Due(int answerBytes, int lateMs)
{
    const auto late = std::chrono::milliseconds(lateMs);
    if (!m_bOn)
        return Clock::now() + late;
    // At 115200 without parity, an 8-byte request and a 7-byte answer give 694448 + 1750000 +
    // 1000000 + 607642 ns, about 4.05 ms after arrival, plus lateMs.
    const Clock::time_point due = m_tArrived + m_CharTime * m_nRequestBytes + m_Quiet + m_Turnaround
                                  + m_CharTime * answerBytes + late;
    // The max keeps a shorter answer from moving the end of the line back before an answer already
    // queued.
    m_tLineFree = std::max(m_tLineFree, due);
    return due;
}

bool CSimLineTiming::ReachDue(Clock::time_point due, Clock::time_point *now)
{
    if (due <= *now)
        return true;
    if (due - *now > NEAR)
        return false;
    std::this_thread::sleep_until(due);
    *now = Clock::now();
    return true;
}

int CSimLineTiming::PollMs(Clock::time_point due, Clock::time_point now)
{
    // Wakes 2 ms early, rounded up: with due 5.3 ms ahead it polls 4 ms, leaving 1.3 ms for
    // ReachDue to sleep. The result is zero or less once due is within 2 ms.
    return int(std::chrono::ceil<std::chrono::milliseconds>(due - NEAR - now).count());
}
