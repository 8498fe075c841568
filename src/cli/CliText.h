#pragma once
#include <QString>
#include <QStringList>

// Small text helpers of the command line's output.
namespace CliText {

// A CSV field, quoted when it holds a comma, a quote or a line break (RFC 4180).
QString CsvField(const QString &text);
QString CsvLine(const QStringList &fields);
// Rows of columns padded to their widest entry; columns listed in rightAligned are
// aligned right. The last column is not padded.
QStringList Columns(const QList<QStringList> &rows, const QList<int> &rightAligned = {});
// A multi-line text on one line: line breaks become "; ".
QString OneLine(const QString &text);

}  // namespace CliText
