#pragma once
#include <QString>
#include <QStringList>

// Help texts shared by the commands of velquist-cli.
namespace CliHelp {

// The options of every command that works on a bus. scan: the line settings paragraph
// of scan, which takes lists.
QString BusOptions(int defaultTimeoutMs, bool scan = false);
QString WorkbookOption();
QString ExitCodes();
// The --json and --csv paragraph of a command whose drives list items under itemsKey:
// driveFields and itemFields describe what a drive and an item carry beyond the common
// fields; csvColumns is the CSV header.
QString Output(const QString &itemsKey, const QString &driveFields, const QString &itemFields,
               const QStringList &csvColumns);
// Words of text in lines of at most width characters, each line after indent spaces.
QString Wrap(const QString &text, int indent, int width = 88);

}  // namespace CliHelp
