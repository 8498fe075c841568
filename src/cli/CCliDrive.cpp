/*
 * Carries out a command's reads and writes on one drive through the bus job's master and turns
 * each per-row result into failure lines naming the drive and the rows' codes. ReadRows reads raw
 * values with a block reader that reports progress to the job, and groups failed rows by reason.
 * WriteVerified checks each value against the write rule, sends it with WriteRow, then reads the
 * written rows back through ReadRows and compares them with SameValue. ReadRunning reads the
 * run-state and alarm registers in one call.
 */
#include "cli/CCliDrive.h"
#include "cli/CBusJob.h"
#include "cli/CCliConsole.h"
#include "cli/CCliSeries.h"
#include "core/line/CBlockReader.h"
#include "core/series/CWriteRule.h"
#include <QMap>

namespace {
constexpr int CODES_NAMED = 5;  // a failure line names this many rows, then counts the rest

// Empty after a single attempt, so only retried failures show their count: nAttempts 3 gives " (3
// tries)".
QString Tries(const FAST_RESULT &r)
{
    return r.nAttempts > 1 ? QStringLiteral(" (%1 tries)").arg(r.nAttempts) : QString();
}
}  // namespace

CCliDrive::CCliDrive(CBusJob &job, const CCliSeries &series, int id) : m_job(job), m_series(series), m_nId(id) {}

QString CCliDrive::Name() const
{
    return QStringLiteral("%1 ID %2").arg(m_job.Port()).arg(m_nId);
}

void CCliDrive::Fail(const QString &text)
{
    m_job.Console().Fail(Name() + QStringLiteral(": ") + text);
}

QString CCliDrive::CodeList(const QList<int> &rows) const
{
    QStringList codes;
    // With seven rows the first five codes are joined and " and 2 more" follows; with five or
    // fewer there is no tail.
    for (int i = 0; i < rows.size() && i < CODES_NAMED; ++i)
        codes.append(m_series.Code(rows[i]));
    QString text = codes.join(QStringLiteral(", "));
    if (rows.size() > CODES_NAMED)
        text += QStringLiteral(" and %1 more").arg(rows.size() - CODES_NAMED);
    return text;
}

bool CCliDrive::ReadRows(const QList<int> &rows, bool single, const QString &label, QVector<qint32> *values,
                         QVector<bool> *good)
{
    CBlockReader reader(m_job.Master());
    // The lambda captures this frame by reference and runs only inside Read below; a label reads
    // like "COM1 ID 3 read back 4/10".
    reader.onProgress = [&](int done, int total) {
        m_job.Progress(done, total, QStringLiteral("%1 %2 %3/%4").arg(Name(), label).arg(done).arg(total));
    };
    QVector<FAST_RESULT> results;
    const bool all = reader.Read(m_nId, m_series.Items(rows), single, values, &results);
    // good gets one entry per row, in the order of rows, even when every row was read.
    if (good) {
        good->resize(rows.size());
        for (int i = 0; i < rows.size(); ++i)
            (*good)[i] = results[i].Ok();
    }
    if (all)
        return true;
    if (m_job.Cancelled())
        return false;  // the command says so once
    // One line for each way of failing, naming its rows.
    QMap<QString, QList<int>> failed;
    QList<int> skipped;
    // Rows skipped after an earlier failure are kept apart from rows that failed; failures with
    // the same reason and try count share a key, so two rows timing out after 3 tries give one
    // line naming both.
    for (int i = 0; i < rows.size(); ++i) {
        const FAST_RESULT &r = results[i];
        if (r.nOutcome == FAST_SKIPPED)
            skipped.append(rows[i]);
        else if (!r.Ok())
            failed[r.strReason + Tries(r)].append(rows[i]);
    }
    // QMap iterates its keys sorted, so the lines come in the alphabetical order of their reasons.
    for (auto it = failed.cbegin(); it != failed.cend(); ++it)
        Fail(QStringLiteral("reading %1: %2").arg(CodeList(it.value()), it.key()));
    if (!skipped.isEmpty())
        Fail(QStringLiteral("%1 not read after that").arg(CodeList(skipped)));
    return false;
}

FAST_RESULT CCliDrive::WriteRow(int row, qint32 value)
{
    const REG_ITEM item = m_series.Item(row);
    // nCount 2 marks a 32-bit row, sent whole; any other row goes through the write rule, which
    // fills word from value for that row.
    if (item.nCount == 2)
        return m_job.Master().WriteRegister32(m_nId, item.nAddr, value);
    quint32 word = 0;
    CWriteRule(m_series.Defs()).DriveWord(row, value, &word);
    return m_job.Master().WriteRegister(m_nId, item.nAddr, int(word));
}

CLI_WRITE_RESULT CCliDrive::WriteVerified(const QList<int> &rows, const QVector<qint32> &values, bool running)
{
    const CWriteRule rule(m_series.Defs());
    CLI_WRITE_RESULT w;
    // back and read hold one entry per requested row, 0 and false for rows refused or not written,
    // so callers index them like rows.
    w.back.fill(0, rows.size());
    w.read.fill(false, rows.size());
    QList<int> written, at;  // the rows written and their places in rows
    for (int i = 0; i < rows.size(); ++i) {
        // Nothing leaves that the row may not take, whatever the caller checked.
        const WRITE_VERDICT verdict = rule.Check(rows[i], values[i], running);
        if (!verdict.Allowed()) {
            w.refused.append(verdict.strReason);
            Fail(verdict.strReason + QStringLiteral("; not written"));
            continue;
        }
        const FAST_RESULT r = WriteRow(rows[i], values[i]);
        if (r.Ok()) {
            written.append(rows[i]);
            at.append(i);
            continue;
        }
        // Any failed write clears bOk; a cancel ends the loop without a line of its own.
        w.bOk = false;
        if (r.nOutcome == FAST_CANCELLED)
            break;
        Fail(QStringLiteral("writing %1: %2").arg(m_series.Code(rows[i]), r.strReason));
        // A drive that stopped answering takes no further writes; an exception refuses one row.
        if (r.nOutcome != FAST_EXCEPTION)
            break;
    }
    w.nWritten = int(written.size());
    // With nothing written there is nothing to read back, and nVerified stays 0.
    if (written.isEmpty())
        return w;
    QVector<qint32> got;
    QVector<bool> good;
    // The read-back goes in blocks over the written rows only; its failure lines come from
    // ReadRows, and rows it could not read keep read false and are passed over below.
    if (!ReadRows(written, false, QStringLiteral("read back"), &got, &good))
        w.bOk = false;
    for (int k = 0; k < written.size(); ++k) {
        // at maps the k-th written row back to its place in rows: with three rows and the second
        // refused, at holds 0 and 2.
        const int i = at[k];
        w.back[i] = got[k];
        w.read[i] = good[k];
        if (!good[k])
            continue;
        if (m_series.SameValue(rows[i], got[k], values[i])) {
            ++w.nVerified;
            continue;
        }
        w.bOk = false;
        Fail(QStringLiteral("%1 reads back %2, written %3")
                 .arg(m_series.Code(rows[i]), m_series.ValueText(rows[i], got[k]), m_series.ValueText(rows[i], values[i])));
    }
    return w;
}

bool CCliDrive::ReadRunning(bool *running)
{
    // Each register is one word; values[0] is the run state and values[1] the alarm.
    const QList<REG_ITEM> items{{m_series.OperationRegister(OP_RUN_STATE), 1},
                                {m_series.OperationRegister(OP_ALARM), 1}};
    CBlockReader reader(m_job.Master());
    QVector<qint32> values;
    QVector<FAST_RESULT> results;
    if (!reader.Read(m_nId, items, false, &values, &results)) {
        // Only the first failing register is reported, so one unanswered read gives one line.
        for (const FAST_RESULT &r : results) {
            if (!r.Ok()) {
                Fail(QStringLiteral("cannot read the run state: %1%2").arg(r.strReason, Tries(r)));
                break;
            }
        }
        return false;
    }
    // An alarm stops the drive; otherwise any state but 0 is a running one.
    *running = values[1] == 0 && values[0] != 0;
    return true;
}
