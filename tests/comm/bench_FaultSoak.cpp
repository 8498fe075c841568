// Fault soak, run by hand: the engine against the simulated drive over a pseudo-terminal,
// with a share of the drive's answers spoiled at random (servo-sim --fault-rate): bad CRC,
// another slave, late beyond the time-out, garbage before or after, truncated, both forms
// of exception, silence. Reads and writes of both widths go through the engine, and after
// each one the drive's registers are asked directly: a value the engine stored must be the
// drive's, and a write the engine took as done must be in the drive.
//
//   build/tests/bench_FaultSoak [TRANSACTIONS [FAULT_RATE [TICK_MS [SEED [LATE_MS]]]]]
//   (defaults 10000 0.1 5 1, late answers at one and a half time-outs)
//
// The engine counts its time-out in ticks (101); ticking faster than the window's 20 ms
// only makes the soak quicker. Late answers come after the time-out, while the engine keeps
// the line quiet for one more time-out; an answer later than that cannot be told from the
// answer to the next request by any Modbus RTU master, as a read reply names no register.
#include "FakeSerialLink.h"
#include "ServoSimProcess.h"
#include "core/line/CCommEngine.h"
#include "core/line/CModbusCodec.h"
#include "core/line/CSerialLink.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CWorkbook.h"
#include "core/base/VqMessageBox.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {
constexpr int COM = 9;
constexpr int UNTOUCHED = 0x5A5A5A5A;

struct Register {
    int nAddr;
    bool bWide;
};

struct Tally {
    long reads = 0, readsStored = 0, readsWrong = 0;
    long writes = 0, writesConfirmed = 0, writesWrong = 0, writesOther = 0;
    long timeoutBoxes = 0;
};

// The parameter registers of the series, with their widths.
QList<Register> SeriesRegisters(const QString &workbook)
{
    QList<Register> regs;
    QString error;
    const auto wb = CWorkbook::Open(workbook, &error);
    if (!wb) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return regs;
    }
    const QString sheet = QStringLiteral("Parameter");
    for (int row = 2; row < 2000; ++row) {
        const CellValue code = wb->Cell(sheet, row, 1);
        if (code.kind != CellKind::Text || code.text == QLatin1String("SECTION_END"))
            break;
        const CellValue addr = wb->Cell(sheet, row, 11);
        if (addr.kind == CellKind::Number)
            regs.append({int(addr.number), wb->Cell(sheet, row, 7).text == QLatin1String("32")});
    }
    return regs;
}
}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int total = args.size() > 1 ? args[1].toInt() : 10000;
    const double rate = args.size() > 2 ? args[2].toDouble() : 0.1;
    const int tickMs = args.size() > 3 ? args[3].toInt() : 5;
    const int seed = args.size() > 4 ? args[4].toInt() : 1;
    const int lateMs = args.size() > 5 ? args[5].toInt() : 3 * (TIMEOUT_TICKS + 1) * tickMs / 2;

    int boxes = 0;
    VqSetMessageHandler([&](const VqMessage &m) {
        if (m.text == QLatin1String("Communication time out!"))
            ++boxes;
        else
            std::fprintf(stderr, "box: %s\n", qPrintable(m.text));
        return 1;
    });

    const QString programDir = qEnvironmentVariable("VQ_PROGRAM_DIR", app.applicationDirPath() + QStringLiteral("/.."));
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("Inverter")));
    QFile::copy(programDir + QStringLiteral("/Inverter/KL850.dat"), dir.filePath(QStringLiteral("Inverter/KL850.dat")));
    const QList<Register> regs = SeriesRegisters(dir.filePath(QStringLiteral("Inverter/KL850.dat")));
    if (regs.isEmpty())
        return 1;

    ServoSimProcess sim;
    if (!sim.Start(dir.path(), COM,
                   {QStringLiteral("--fault-rate"), QString::number(rate), QStringLiteral("--seed"),
                    QString::number(seed), QStringLiteral("--fault-late"), QString::number(lateMs)})) {
        std::fprintf(stderr, "%s\n", qPrintable(sim.Error()));
        return 1;
    }

    auto defs = std::make_unique<CDefinitionTables>();
    defs->m_nComPort = COM;
    defs->m_strCommSettings = QStringLiteral("115200,N,8,1");
    defs->m_nExcFrameLen = 8;
    CSerialLink link(dir.path());
    FakeCommView view;
    CCommEngine engine(*defs, link, view);
    engine.InitComm();
    engine.OnOpenPort();

    Tally t;
    QRandomGenerator random(quint32(seed) * 7919u);
    COMM_REQUEST req;
    int dest = UNTOUCHED;
    int done = -1;  // transactions finished; -1 until the port is open
    bool inFlight = false;
    QElapsedTimer clock;
    clock.start();

    const auto idle = [&] {
        for (const COMM_REQUEST &r : engine.m_CmdRing)
            if (r.byKind != REQ_FREE)
                return false;
        return engine.IsQueueEmpty() && !engine.m_bLineBusy;
    };
    const auto driveValue = [&](const COMM_REQUEST &r) {
        const bool wide = r.byKind == REQ_READ32 || r.byKind == REQ_WRITE32;
        return sim.Command(QStringLiteral("%1 %2").arg(wide ? "get32" : "get").arg(r.nAddr)).toLongLong();
    };

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(tickMs);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        engine.OnTimer();
        if (done < 0) {
            if (!engine.m_bPortOpen)
                return;
            done = 0;
        }
        if (inFlight) {
            if (!idle())
                return;
            inFlight = false;
            ++done;
            const bool read = req.byKind == REQ_READ16 || req.byKind == REQ_READ32;
            if (read) {
                ++t.reads;
                if (dest != UNTOUCHED) {
                    ++t.readsStored;
                    const qint64 drive = driveValue(req);
                    if (dest != (req.byKind == REQ_READ16 ? drive : qint32(drive))) {
                        ++t.readsWrong;
                        std::fprintf(stderr, "wrong value: register %d read %d, drive holds %lld\n", req.nAddr, dest,
                                     drive);
                    }
                }
            } else {
                ++t.writes;
                const bool confirmed = engine.m_nRxFrameLen > 0
                                       && CModbusCodec::IsReplyTo(engine.m_RxFrame, engine.m_nRxFrameLen, req);
                const qint64 drive = driveValue(req);
                const qint64 written = req.byKind == REQ_WRITE16 ? (req.nValue & 0xFFFF) : req.nValue;
                if (confirmed) {
                    ++t.writesConfirmed;
                    if (drive != written) {
                        ++t.writesWrong;
                        std::fprintf(stderr, "write confirmed but not done: register %d\n", req.nAddr);
                    }
                } else if (drive != written && drive != dest) {
                    ++t.writesOther;  // neither the old value nor the new one
                }
            }
            if (done % 1000 == 0)
                std::fprintf(stderr, "%d transactions, %lld s\n", done, clock.elapsed() / 1000);
        }
        if (done >= total) {
            app.quit();
            return;
        }
        // The next transaction: a read or a write of a register of either width.
        const Register &r = regs[int(random.bounded(quint32(regs.size())))];
        const bool write = random.bounded(2u) == 1;
        req = COMM_REQUEST();
        req.byKind = write ? (r.bWide ? REQ_WRITE32 : REQ_WRITE16) : (r.bWide ? REQ_READ32 : REQ_READ16);
        req.byPriority = PRIO_PARAM;
        req.bySlave = 1;
        req.nAddr = r.nAddr;
        req.nCount = r.bWide ? 2 : 1;
        if (write) {
            dest = int(driveValue(req));  // the old value, to tell a half-done write
            req.nValue = r.bWide ? qint32(random.generate()) : qint32(random.bounded(65536u));
        } else {
            dest = UNTOUCHED;
            req.pDest = &dest;
        }
        engine.EnqueueCommand(req);
        inFlight = true;
    });
    timer.start();
    app.exec();

    const qint64 ms = clock.elapsed();
    std::printf("transactions %d in %.1f s (tick %d ms, time-out %d ms, late answers %d ms), fault rate %.2f, seed %d\n",
                done, ms / 1000.0, tickMs, (TIMEOUT_TICKS + 1) * tickMs, lateMs, rate, seed);
    std::printf("reads %ld: stored %ld, wrong %ld, nothing stored %ld\n", t.reads, t.readsStored, t.readsWrong,
                t.reads - t.readsStored);
    std::printf("writes %ld: confirmed %ld, confirmed but not in the drive %ld, drive holds neither value %ld\n",
                t.writes, t.writesConfirmed, t.writesWrong, t.writesOther);
    std::printf("time-out boxes %d\n", boxes);
    std::printf("drive's faults: %s\n", qPrintable(sim.Command(QStringLiteral("faults"))));
    std::printf("WRONG VALUES STORED: %ld\n", t.readsWrong + t.writesWrong + t.writesOther);
    engine.OnOpenPort();
    sim.Stop();
    return 0;
}
