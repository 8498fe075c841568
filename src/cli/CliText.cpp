/*
 * Formats command output: quoted CSV fields and lines, text columns padded with spaces, and
 * multi-line text folded onto one line.
 */
#include "cli/CliText.h"
#include <QList>

namespace CliText {

QString CsvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CsvLine(const QStringList &fields)
{
    QStringList out;
    for (const QString &f : fields)
        out.append(CsvField(f));
    return out.join(QLatin1Char(','));
}

QStringList Columns(const QList<QStringList> &rows, const QList<int> &rightAligned)
{
    QList<int> widths;
    for (const QStringList &row : rows) {
        for (int c = 0; c < row.size(); ++c) {
            // Rows may differ in length, so widths grows to the column count of the longest row.
            if (widths.size() <= c)
                widths.append(0);
            widths[c] = qMax(widths[c], int(row[c].size()));
        }
    }
    QStringList lines;
    for (const QStringList &row : rows) {
        QStringList cells;
        for (int c = 0; c < row.size(); ++c) {
            // A row's last cell is left unpadded unless it is right-aligned. This holds for a
            // short row's last cell too, even when longer rows continue past it.
            if (c == row.size() - 1 && !rightAligned.contains(c))
                cells.append(row[c]);
            else if (rightAligned.contains(c))
                cells.append(row[c].rightJustified(widths[c]));
            else
                cells.append(row[c].leftJustified(widths[c]));
        }
        QString line = cells.join(QStringLiteral("  "));
        // An empty last cell leaves the two-space separator and the padding of the cell before it
        // at the end of the line; those spaces are trimmed here.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        lines.append(line);
    }
    return lines;
}

QString OneLine(const QString &text)
{
    QString t = text;
    // CR LF is turned into LF first, so it becomes one "; " rather than two.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\n'), QLatin1String("; "));
    return t;
}

}  // namespace CliText
