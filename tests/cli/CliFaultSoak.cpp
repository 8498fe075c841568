/*
 * Prepare and Run make a soak of velquist-cli against a servo-sim that spoils a share of its
 * answers. Prepare copies the workbook into a temporary program folder, loads the series and keeps
 * only the parameter rows a soak can check. Run starts servo-sim with the plan's fault options and
 * gives every kept register a random value. It then runs plan.nRuns random read and write commands
 * through CCliApp in-process, and holds every printed value and every read-back failure line
 * against the drive. Run uses the folder and rows that Prepare set up, so Prepare must succeed
 * first.
 */
#include "CliFaultSoak.h"
#include "cli/CCliApp.h"
#include "cli/CCliConsole.h"
#include "core/series/CProgramFolders.h"
#include "core/series/CValueFormat.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <random>

namespace {
// Caps how many descriptions go into SOAK_FIGURES::wrong; the counters go on counting past it.
constexpr int MAX_DESCRIBED = 10;
}  // namespace

bool CliFaultSoak::Prepare(const QString &workbookPath, QString *error)
{
    // A fresh folder on each Prepare; replacing the pointer destroys the previous QTemporaryDir,
    // which removes that folder.
    m_pDir = std::make_unique<QTemporaryDir>();
    if (!m_pDir->isValid() || !QDir(m_pDir->path()).mkpath(QStringLiteral("Inverter"))
        || !QFile::copy(workbookPath, m_pDir->filePath(QStringLiteral("Inverter/KL850.dat")))) {
        *error = QStringLiteral("cannot copy %1 into a program folder").arg(workbookPath);
        return false;
    }
    if (!m_series.Load(CProgramFolders(m_pDir->path()), QString(), error))
        return false;
    const CDefinitionTables &defs = m_series.Defs();
    m_Rows.clear();
    for (int row : m_series.ReadableRows()) {
        const REG_ITEM item = m_series.Item(row);
        // Only rows of one register (narrow, read with get) or two (wide, read with get32) are
        // kept.
        if (item.nCount < 1 || item.nCount > 2)
            continue;
        bool live = false;
        // A row is skipped when any of its registers has an operation row; for nAddr 100 and
        // nCount 2 this checks 100 and 101.
        for (int a = item.nAddr; a < item.nAddr + item.nCount; ++a)
            live = live || m_series.OperationRowAt(a) >= 0;
        const qint32 min = defs.m_ParamNum[row][PN_MIN];
        const qint32 max = defs.m_ParamNum[row][PN_MAX];
        const int decimals = defs.m_ParamNum[row][PN_DECIMALS];
        const bool wide = item.nCount == 2;
        // A row also needs a Min no greater than its Max and at most 5 decimals, where no decimals
        // cell counts as none. A narrow row's range must lie within -32768..65535, so that any
        // value drawn fits one 16-bit register.
        if (live || min == CELL_NONE || min > max || (decimals != CELL_NONE && decimals > 5)
            || (!wide && (min < -32768 || max > 65535)))
            continue;
        // bWritable keeps rows the series does not mark as never changed; only these are picked
        // for writes.
        m_Rows.append(ROW{row, item.nAddr, wide, min, max, !m_series.IsNeverChanged(row)});
    }
    // Fewer than four usable rows fails the soak.
    if (m_Rows.size() < 4) {
        *error = QStringLiteral("the series has too few parameters for a soak");
        return false;
    }
    return true;
}

qint64 CliFaultSoak::DriveValue(const ROW &r)
{
    // Asks servo-sim for the register's current value. An answer that is not a number gives
    // LLONG_MIN, which no written value equals.
    const QString answer = m_sim.Command(QStringLiteral("%1 %2").arg(r.bWide ? "get32" : "get").arg(r.nAddr));
    bool ok = false;
    const qint64 v = answer.toLongLong(&ok);
    return ok ? v : LLONG_MIN;
}

// Formats raw as the row's text for a CODE=VALUE argument, using its width, decimals and range.
QString CliFaultSoak::RandomValueText(const ROW &r, qint32 raw) const
{
    const CDefinitionTables &defs = m_series.Defs();
    return CValueFormat::FormatEditValue(raw, defs.m_ParamText[r.nRow][PT_WIDTH], defs.m_ParamNum[r.nRow][PN_DECIMALS],
                                         r.nMin, r.nMax);
}

// Splits each output line into cells at runs of two or more spaces, so "P1.10    12.5    Hz" gives
// "P1.10", "12.5" and "Hz". The second cell is compared with the text of the drive's current
// value. Lines of one cell, and codes outside m_Rows, are not counted.
void CliFaultSoak::CheckShown(const QString &out, const QString &command, SOAK_FIGURES *f)
{
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList cells = line.trimmed().split(gap);
        if (cells.size() < 2)
            continue;
        const int row = m_series.FindCode(cells[0]);
        const auto it = std::find_if(m_Rows.cbegin(), m_Rows.cend(), [row](const ROW &r) { return r.nRow == row; });
        if (row < 0 || it == m_Rows.cend())
            continue;
        ++f->nValuesShown;
        const qint64 drive = DriveValue(*it);
        const QString held = m_series.ValueText(row, qint32(drive));
        if (cells[1] == held)
            continue;
        ++f->nWrongValues;
        if (f->wrong.size() < MAX_DESCRIBED)
            f->wrong.append(QStringLiteral("%1 showed %2 %3, the drive holds %4").arg(command, cells[0], cells[1], held));
    }
}

// Checks failure lines on the error stream the same way. The example line above captures "P1.10"
// and "12.5", and its count goes into the same nValuesShown and nWrongValues as CheckShown.
void CliFaultSoak::CheckReadBack(const QString &err, const QString &command, SOAK_FIGURES *f)
{
    // "COM41 ID 1: P1.10 reads back 12.5, written 13.0"
    static const QRegularExpression readBack(QStringLiteral(": (\\S+) reads back (.+), written "));
    for (const QString &line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = readBack.match(line);
        if (!m.hasMatch())
            continue;
        const int row = m_series.FindCode(m.captured(1));
        const auto it = std::find_if(m_Rows.cbegin(), m_Rows.cend(), [row](const ROW &r) { return r.nRow == row; });
        if (row < 0 || it == m_Rows.cend())
            continue;
        ++f->nValuesShown;
        const QString held = m_series.ValueText(row, qint32(DriveValue(*it)));
        if (m.captured(2) == held)
            continue;
        ++f->nWrongValues;
        if (f->wrong.size() < MAX_DESCRIBED)
            f->wrong.append(QStringLiteral("%1 said %2 reads back %3, the drive holds %4")
                                .arg(command, m.captured(1), m.captured(2), held));
    }
}

// Figures are reset on every call. Servo-sim gets the same seed as the command picker below.
bool CliFaultSoak::Run(const SOAK_PLAN &plan, SOAK_FIGURES *f, QString *error)
{
    *f = SOAK_FIGURES();
    if (!m_sim.Start(m_pDir->path(), plan.nCom,
                     {QStringLiteral("--fault-rate"), QString::number(plan.dFaultRate), QStringLiteral("--fault-kinds"),
                      plan.strKinds, QStringLiteral("--fault-late"), QString::number(plan.nLateMs),
                      QStringLiteral("--seed"), QString::number(plan.nSeed)})) {
        *error = m_sim.Error();
        return false;
    }
    // Seeded with plan.nSeed, so the same seed and rows give the same commands and values.
    std::mt19937 random(plan.nSeed);
    // pick(n) is uniform over 0..n-1, so pick(2) is a coin toss.
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Drawn as qint64 so that a Min to Max span of the full qint32 range cannot overflow the
    // distribution.
    const auto inRange = [&random](const ROW &r) {
        return qint32(std::uniform_int_distribution<qint64>(r.nMin, r.nMax)(random));
    };
    // A value of its own in each register, so that an answer taken for another shows.
    for (const ROW &r : m_Rows) {
        const qint32 v = inRange(r);
        // A wide value is split across two registers, low half first. For v = 70000 (0x11170),
        // register nAddr gets 4464 and nAddr+1 gets 1.
        m_sim.Command(QStringLiteral("set %1 %2").arg(r.nAddr).arg(r.bWide ? (v & 0xFFFF) : v));
        if (r.bWide)
            m_sim.Command(QStringLiteral("set %1 %2").arg(r.nAddr + 1).arg((quint32(v) >> 16) & 0xFFFF));
    }
    QList<int> narrow, wide, writable;
    for (int i = 0; i < m_Rows.size(); ++i) {
        (m_Rows[i].bWide ? wide : narrow).append(i);
        if (m_Rows[i].bWritable)
            writable.append(i);
    }
    // Arguments shared by every command: the simulated port, unit 1 and the plan's timeout.
    const QStringList line{QStringLiteral("--port=COM%1").arg(plan.nCom), QStringLiteral("--id=1"),
                           QStringLiteral("--timeout-ms=%1").arg(plan.nTimeoutMs)};
    QElapsedTimer clock;
    clock.start();
    for (int run = 0; run < plan.nRuns; ++run) {
        const bool write = pick(2) == 1;
        QStringList args{write ? QStringLiteral("write") : QStringLiteral("read")};
        args += line;
        QList<int> rows;     // indexes into m_Rows
        QList<qint32> raws;  // the values written
        if (write) {
            // One or two distinct writable rows, each with a random in-range value. A row drawn
            // twice is drawn again.
            for (int n = 1 + pick(2); rows.size() < n;) {
                const int i = writable[pick(int(writable.size()))];
                if (rows.contains(i))
                    continue;
                rows.append(i);
                raws.append(inRange(m_Rows[i]));
                args.append(m_series.Code(m_Rows[i].nRow) + QLatin1Char('=') + RandomValueText(m_Rows[i], raws.last()));
            }
        } else {
            // Mostly rows of one width, whose requests and answers are all of one length:
            // the answers a late one can pass for.
            const QList<int> &pool = wide.isEmpty() || pick(4) > 0 ? narrow : wide;
            // One to four distinct rows, capped at the pool size so the loop can end. The pool is
            // narrow three times in four and wide otherwise, unless there are no wide rows.
            for (int n = qMin(1 + pick(4), int(pool.size())); rows.size() < n;) {
                const int i = pool[pick(int(pool.size()))];
                if (!rows.contains(i)) {
                    rows.append(i);
                    args.append(m_series.Code(m_Rows[i].nRow));
                }
            }
            if (pick(2) == 1)
                args.append(QStringLiteral("--single"));
        }

        // Each command gets a new console and app, with both streams captured into byte arrays.
        QByteArray out, err;
        CCliConsole console(&out, &err);
        CCliApp app(m_pDir->path(), console);
        const int code = app.Run(args);
        const QString command = args.join(QLatin1Char(' '));
        // Both checks run after every command, whether it exited 0 or not. They use the value the
        // drive holds just after the command.
        CheckShown(QString::fromLocal8Bit(out), command, f);
        CheckReadBack(QString::fromLocal8Bit(err), command, f);
        if (write) {
            ++f->nWrites;
            // Only writes that exited 0 are checked. A narrow row compares the low 16 bits, so a
            // written -5 must read back as 65531.
            if (code == 0) {
                ++f->nWritesDone;
                for (int k = 0; k < rows.size(); ++k) {
                    const ROW &r = m_Rows[rows[k]];
                    const qint64 drive = DriveValue(r);
                    if (drive == (r.bWide ? qint64(raws[k]) : qint64(raws[k] & 0xFFFF)))
                        continue;
                    ++f->nFalseWrites;
                    if (f->wrong.size() < MAX_DESCRIBED)
                        f->wrong.append(QStringLiteral("%1 exited 0, the drive holds %2")
                                            .arg(command, m_series.ValueText(r.nRow, qint32(drive))));
                }
            }
        } else {
            ++f->nReads;
            if (code == 0)
                ++f->nReadsDone;
        }
        // onProgress is optional.
        if (onProgress)
            onProgress(run + 1, *f);
    }
    // The time covers only the command loop, not servo-sim's start or the seeding.
    f->nMs = clock.elapsed();
    // The fault counts are asked for before servo-sim is stopped.
    f->strFaults = m_sim.Command(QStringLiteral("faults"));
    m_sim.Stop();
    return true;
}
