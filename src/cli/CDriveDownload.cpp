/*
 * Runs one drive's download against a plan. It reads the run state and refuses a running drive,
 * reads every planned row, and picks the rows that differ (or all of them). It then either lists
 * those rows as a dry run or writes them through CCliDrive::WriteVerified. Each path fills *lines,
 * the drive's status and counts in the optional report, and one item per selected row, then
 * returns the matching exit code. The plan and series are held by reference, so both must outlive
 * the object.
 */
#include "cli/CDriveDownload.h"
#include "cli/CBusJob.h"
#include "cli/CCliArgs.h"
#include "cli/CCliDrive.h"
#include "cli/CCliReport.h"
#include "cli/CCliSeries.h"
#include "core/series/CWriteRule.h"

namespace {
const QString DRY_RUN = QStringLiteral("dry_run");
}

int CDriveDownload::Run(CCliDrive &drive, const QString &name, QStringList *lines, CCliReport *report, int port,
                        int reportDrive)
{
    // Both helpers do nothing without a report, so Run also serves plain output alone.
    auto setDrive = [&](const QString &status, const QString &error) {
        if (report)
            report->SetDrive(port, reportDrive, status, error);
    };
    auto counts = [&](int compared, int toWrite, int written, int verified, int refused) {
        if (!report)
            return;
        report->SetDriveField(port, reportDrive, QStringLiteral("compared"), compared);
        report->SetDriveField(port, reportDrive, QStringLiteral("to_write"), toWrite);
        report->SetDriveField(port, reportDrive, QStringLiteral("written"), written);
        report->SetDriveField(port, reportDrive, QStringLiteral("verified"), verified);
        report->SetDriveField(port, reportDrive, QStringLiteral("refused"), refused);
        report->SetDriveField(port, reportDrive, DRY_RUN, m_plan.bDryRun);
    };
    // The counts are zeroed first, so a drive that stops early still carries every count field.
    counts(0, 0, 0, 0, 0);
    const QString interrupted = QStringLiteral("interrupted");

    // Every drive gets its summary line, one that failed before writing too.
    bool running = false;
    if (!drive.ReadRunning(&running)) {
        // A failed read after a cancel is reported as interrupted rather than as a failure.
        if (drive.Job().Cancelled()) {
            *lines = QStringList{name + QStringLiteral(": not done: interrupted")};
            setDrive(CCliReport::INTERRUPTED, interrupted);
            return EXIT_INTERRUPTED;
        }
        *lines = QStringList{name + QStringLiteral(": nothing written, FAILED")};
        setDrive(CCliReport::FAILED, drive.LastError());
        return EXIT_FAILED;
    }
    if (running) {
        drive.Fail(QStringLiteral("the servo is running: stop it before a download; nothing written"));
        *lines = QStringList{name + QStringLiteral(": nothing written, refused while the servo runs")};
        setDrive(CCliReport::REFUSED, QStringLiteral("the servo is running"));
        return EXIT_REFUSED;
    }
    QVector<qint32> now;
    QStringList errors;
    QVector<bool> good;
    if (!drive.ReadRows(m_plan.rows, false, QStringLiteral("read"), &now, &good, &errors)) {
        const bool cut = drive.Job().Cancelled();
        *lines = QStringList{name + (cut ? QStringLiteral(": not done: interrupted")
                                         : QStringLiteral(": nothing written, FAILED"))};
        // The status error names the first row whose read failed, as "reading CODE: error".
        QString first;
        for (int i = 0; i < errors.size() && first.isEmpty(); ++i) {
            if (!good[i])
                first = QStringLiteral("reading %1: %2").arg(m_series.Code(m_plan.rows[i]), errors[i]);
        }
        setDrive(cut ? CCliReport::INTERRUPTED : CCliReport::FAILED, cut ? interrupted : first);
        return cut ? EXIT_INTERRUPTED : EXIT_FAILED;
    }

    QList<int> rows;  // to write
    QVector<qint32> was, wanted;
    for (int i = 0; i < m_plan.rows.size(); ++i) {
        const int r = m_plan.rows[i];
        // now is indexed by position in the plan, values by row number. For example, 10 planned
        // rows of which 3 differ give "3 of 10 rows differ"; with bAll they give "10 of 10 rows to
        // write".
        if (m_plan.bAll || !m_series.SameValue(r, now[i], m_plan.values[r])) {
            rows.append(r);
            was.append(now[i]);
            wanted.append(m_plan.values[r]);
        }
    }
    const QString counted = QStringLiteral("%1 of %2 rows %3").arg(rows.size()).arg(m_plan.rows.size())
                                .arg(m_plan.bAll ? QStringLiteral("to write") : QStringLiteral("differ"));
    // Each item carries the set's value and, under the drive_ prefix, the value the drive held
    // before.
    auto item = [&](int i, const QString &status, const QString &error) {
        if (!report)
            return;
        QJsonObject o = CCliReport::RowFields(m_series, rows[i]);
        CCliReport::AddValue(&o, m_series, rows[i], wanted[i]);
        CCliReport::AddValue(&o, m_series, rows[i], was[i], QStringLiteral("drive_"));
        o[QStringLiteral("status")] = status;
        o[QStringLiteral("error")] = error;
        report->AddItem(port, reportDrive, o);
    };
    const CWriteRule rule(m_series.Defs());

    if (m_plan.bDryRun) {
        int refused = 0;
        for (int i = 0; i < rows.size(); ++i) {
            const int r = rows[i];
            const QString unit = m_series.Unit(r);
            QString line = QStringLiteral("%1: %2 %3 -> %4%5").arg(name, m_series.Code(r), m_series.ValueText(r, was[i]),
                                                                   m_series.ValueText(r, wanted[i]),
                                                                   unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
            // The rule is checked with running false, which the run-state read above established;
            // the dry run writes nothing but counts what the rule would refuse.
            const WRITE_VERDICT verdict = rule.Check(r, wanted[i], false);
            if (!verdict.Allowed()) {
                line += QStringLiteral(" refused: ") + verdict.strDetail;
                ++refused;
            }
            item(i, verdict.Allowed() ? CCliReport::OK : CCliReport::REFUSED, verdict.strDetail);
            lines->append(line);
        }
        lines->append(QStringLiteral("%1: %2%3; dry run, nothing written")
                          .arg(name, counted, refused > 0 ? QStringLiteral(", %1 refused").arg(refused) : QString()));
        counts(int(m_plan.rows.size()), int(rows.size()), 0, 0, refused);
        setDrive(refused > 0 ? CCliReport::REFUSED : CCliReport::OK,
                 refused > 0 ? QStringLiteral("%1 refused").arg(refused) : QString());
        return refused > 0 ? EXIT_REFUSED : EXIT_DONE;
    }

    // Rows the set holds values for that the rows cannot take are refused here, one
    // failure line each, and named in the summary.
    const CLI_WRITE_RESULT w = drive.WriteVerified(rows, wanted, false);
    // Cancellation is read after the writes, so a cancel during them marks unsent rows as
    // interrupted instead of failed.
    const bool cut = drive.Job().Cancelled();
    for (int i = 0; i < rows.size(); ++i) {
        switch (w.outcome[i]) {
        case ROW_VERIFIED: item(i, CCliReport::OK, QString()); break;
        case ROW_REFUSED: item(i, CCliReport::REFUSED, w.why[i]); break;
        case ROW_NOT_SENT: item(i, cut ? CCliReport::INTERRUPTED : CCliReport::FAILED, w.why[i]); break;
        default: item(i, CCliReport::FAILED, w.why[i]); break;
        }
    }
    counts(int(m_plan.rows.size()), int(rows.size()), w.nWritten, w.nVerified, int(w.refused.size()));
    QString refusedText;
    if (!w.refused.isEmpty()) {
        // With REFUSALS_NAMED at 3, five refusals give ", 5 refused (a; b; c and 2 more)".
        refusedText = QStringLiteral(", %1 refused (%2").arg(w.refused.size()).arg(
            w.refused.mid(0, REFUSALS_NAMED).join(QStringLiteral("; ")));
        if (w.refused.size() > REFUSALS_NAMED)
            refusedText += QStringLiteral(" and %1 more").arg(w.refused.size() - REFUSALS_NAMED);
        refusedText += QLatin1Char(')');
    }
    // An interruption takes precedence over failure and refusal in both the status and the exit
    // code.
    if (cut) {
        lines->append(QStringLiteral("%1: not done: interrupted; %2, %3 written, %4 verified%5")
                          .arg(name, counted).arg(w.nWritten).arg(w.nVerified).arg(refusedText));
        setDrive(CCliReport::INTERRUPTED, interrupted);
        return EXIT_INTERRUPTED;
    }
    lines->append(QStringLiteral("%1: %2, %3 written, %4 verified%5%6")
                      .arg(name, counted)
                      .arg(w.nWritten)
                      .arg(w.nVerified)
                      .arg(refusedText, w.bOk ? QString() : QStringLiteral(", FAILED")));
    if (!w.bOk) {
        QString first;
        // Refused rows are not failures here; the first row that is neither verified nor refused
        // becomes the drive's error.
        for (int i = 0; i < rows.size() && first.isEmpty(); ++i) {
            if (w.outcome[i] != ROW_VERIFIED && w.outcome[i] != ROW_REFUSED)
                first = QStringLiteral("%1: %2").arg(m_series.Code(rows[i]), w.why[i]);
        }
        setDrive(CCliReport::FAILED, first);
        return EXIT_FAILED;
    }
    // Unlike the summary line, the status error lists every refusal, not only the first three.
    setDrive(w.refused.isEmpty() ? CCliReport::OK : CCliReport::REFUSED,
             w.refused.isEmpty() ? QString() : w.refused.join(QStringLiteral("; ")));
    return w.refused.isEmpty() ? EXIT_DONE : EXIT_REFUSED;
}
