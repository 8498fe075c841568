#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

class CParamCompare;
struct CDefinitionTables;

// The "Save differences" file: a few lines saying what was compared, then one line per
// row that differs, with tab-separated columns (code, name, list value, other value,
// unit) that a spreadsheet opens as they are. UTF-8 with a byte-order mark, so that
// editors and spreadsheets on Windows read the units and marks right; CR LF line ends.
class CDifferenceFile
{
public:
    static QByteArray Build(const CDefinitionTables &defs, const CParamCompare &comparison, const QDateTime &when);
    // The name proposed on saving: "<series tag>_Differences_MMddHHmm.txt".
    static QString ProposedFileName(const QString &seriesTag, const QDateTime &when);
};
