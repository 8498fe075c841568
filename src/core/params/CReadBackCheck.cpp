/*
 * Turns a download's per-row batch replies into verdicts. ReadBackMask picks the rows whose write
 * was answered, so only those are read back. Evaluate maps each row's write reply to a
 * ReadBackResult and, for an answered write, its read-back reply and value as well. ResultText and
 * DownloadReport turn those verdicts into the text shown after the download. Every reply and value
 * table is indexed by row.
 */
#include "core/params/CReadBackCheck.h"
#include "core/line/CCommEngine.h"
#include "core/params/CParamCompare.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CWriteRule.h"

QString CReadBackCheck::Parameters(int n)
{
    // Zero takes the plural: Parameters(0) gives "0 parameters".
    return n == 1 ? QStringLiteral("1 parameter") : QStringLiteral("%1 parameters").arg(n);
}

int CReadBackCheck::ReadBackMask(const quint8 *writeReplies, quint8 *mask)
{
    int n = 0;
    for (int r = 0; r < PARAM_ROWS; ++r) {
        // Only BR_ANSWERED sets the flag to 1, so the sum counts the rows worth reading back.
        mask[r] = writeReplies[r] == BR_ANSWERED;
        n += mask[r];
    }
    return n;
}

QVector<READBACK_ROW> CReadBackCheck::Evaluate(const CDefinitionTables &defs, const QVector<int> &rows,
                                               const int *sent, const quint8 *writeReplies,
                                               const quint8 *readReplies, const int *readValues)
{
    const CWriteRule rule(defs);
    QVector<READBACK_ROW> out;
    out.reserve(rows.size());
    for (int r : rows) {
        // Rows outside the tables are dropped, so the result can be shorter than rows.
        if (r < 0 || r >= PARAM_ROWS)
            continue;
        READBACK_ROW row;
        row.nRow = r;
        row.nSent = sent[r];
        switch (writeReplies[r]) {
        case BR_NONE: row.nResult = RB_NOT_WRITTEN; break;
        case BR_EXCEPTION: row.nResult = RB_REFUSED; break;
        case BR_NOT_ALLOWED: {
            row.nResult = RB_NOT_ALLOWED;
            // The value, else the mark: a "★" row was refused because the drive ran.
            WRITE_VERDICT v = rule.CheckValue(r, row.nSent);
            // When the value itself passes, the mark is checked as if the drive ran; if that
            // passes too, the reason given is that the row may not be changed now.
            if (v.Allowed())
                v = rule.CheckMark(r, true);
            row.strWhy = v.Allowed() ? QStringLiteral("the row may not be changed now") : v.strDetail;
            break;
        }
        case BR_ANSWERED:
            // A null readReplies means no read-back was made, so every answered write becomes
            // RB_NOT_READ.
            if (readReplies && readReplies[r] == BR_ANSWERED) {
                row.nRead = readValues[r];
                // SameValue lets a sent -5 match 65531 read from a 16-bit register.
                row.nResult = CParamCompare::SameValue(defs, r, row.nRead, row.nSent) ? RB_VERIFIED : RB_DIFFERS;
            } else {
                row.nResult = RB_NOT_READ;
            }
            break;
        // Any other reply code counts as no reply.
        default: row.nResult = RB_NO_REPLY; break;
        }
        out.append(row);
    }
    return out;
}

int CReadBackCheck::CountVerified(const QVector<READBACK_ROW> &rows)
{
    int n = 0;
    for (const READBACK_ROW &row : rows)
        n += row.nResult == RB_VERIFIED;
    return n;
}

QString CReadBackCheck::ResultText(const CDefinitionTables &defs, const READBACK_ROW &row)
{
    switch (row.nResult) {
    case RB_VERIFIED: return QStringLiteral("verified");
    case RB_DIFFERS:
        return QStringLiteral("the drive holds %1").arg(CParamCompare::ValueText(defs, row.nRow, row.nRead, true));
    case RB_REFUSED: return QStringLiteral("the drive refused the write");
    case RB_NO_REPLY: return QStringLiteral("no reply to the write");
    case RB_NOT_READ: return QStringLiteral("written, but not read back");
    case RB_NOT_WRITTEN: return QStringLiteral("not written");
    case RB_NOT_ALLOWED: return QStringLiteral("not written: ") + row.strWhy;
    default: return QString();
    }
}

QString CReadBackCheck::DownloadReport(const CDefinitionTables &defs, const QVector<READBACK_ROW> &rows, bool *ok)
{
    const int total = int(rows.size());
    const int verified = CountVerified(rows);
    *ok = verified == total;
    // An empty rows gives total 0 and verified 0, so *ok is set and the box reads "all 0
    // parameters".
    if (*ok)
        return QStringLiteral("Download done: all %1 written hold the values sent.").arg(Parameters(total));

    QString text = QStringLiteral("Download not done: %1 of %2 hold the values sent. Not confirmed:")
                       .arg(verified)
                       .arg(Parameters(total));
    int named = 0;
    for (const READBACK_ROW &row : rows) {
        if (row.nResult == RB_VERIFIED)
            continue;
        // Only unverified rows are named: with 20 of them, the 16th stops the loop and 20 - 15 = 5
        // more are counted; with exactly 15, no "more" line appears.
        if (named == REPORT_ROWS) {
            text += QStringLiteral("\n... and %1 more.").arg(total - verified - named);
            break;
        }
        const QString *t = defs.m_ParamText[row.nRow];
        // A refused row was never sent, so its line gives the reason instead of the value sent and
        // the outcome.
        if (row.nResult == RB_NOT_ALLOWED)
            text += QStringLiteral("\n%1 %2: not written, %3").arg(t[PT_CODE], t[PT_NAME], row.strWhy);
        else
            text += QStringLiteral("\n%1 %2: sent %3, %4")
                        .arg(t[PT_CODE], t[PT_NAME], CParamCompare::ValueText(defs, row.nRow, row.nSent, true),
                             ResultText(defs, row));
        ++named;
    }
    return text;
}
