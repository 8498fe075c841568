/*
 * Writes the "Save differences" text from a finished comparison and proposes a name for it. Build
 * reads the comparison's rows and counts along with the list values in the definition tables and
 * turns them into lines. Cell keeps free text from breaking the layout.
 */
#include "core/params/CDifferenceFile.h"
#include "core/params/CParamCompare.h"
#include "core/series/CDefinitionTables.h"

#include <QStringList>

namespace {

// A cell keeps to its column and line.
QString Cell(QString text)
{
    for (QChar &c : text) {
        // A tab would open a new column and CR or LF a new line, so each becomes a space.
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return text;
}

}  // namespace

QByteArray CDifferenceFile::Build(const CDefinitionTables &defs, const CParamCompare &comparison, const QDateTime &when)
{
    QStringList lines;
    lines << QStringLiteral("Parameter differences");
    lines << QStringLiteral("Series\t%1").arg(Cell(defs.m_strSeriesCaption));
    lines << QStringLiteral("List compared with\t%1").arg(Cell(comparison.SourceText()));
    lines << QStringLiteral("Saved\t%1").arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    lines << QStringLiteral("Result\t%1").arg(comparison.CountText());
    lines << QString();
    lines << QStringLiteral("Code\tName\tList value\t%1\tUnit").arg(comparison.OtherTitle());
    for (const COMPARE_ROW &row : comparison.Rows()) {
        // A row whose other value equals the list value is left out, while a row with no other
        // value stays in and shows "not read".
        if (row.bHasOther && !row.bDiffers)
            continue;
        const int r = row.nRow;
        const QString other = row.bHasOther ? CParamCompare::ValueText(defs, r, row.nOther, false)
                                            : QStringLiteral("not read");
        lines << QStringList{Cell(defs.m_ParamText[r][PT_CODE]), Cell(defs.m_ParamText[r][PT_NAME]),
                             CParamCompare::ValueText(defs, r, defs.m_ParamValue[r], false), other,
                             Cell(CParamCompare::UnitText(defs, r))}
                     .join(u'\t');
    }
    // Lines are joined with CR LF and one more CR LF ends the last line.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

QString CDifferenceFile::ProposedFileName(const QString &seriesTag, const QDateTime &when)
{
    // The series tag ends in "_Parameter"; the differences file names itself instead.
    QString base = seriesTag;
    // Example: "Abc_Parameter" saved on 17 December at 10:15 gives "Abc_Differences_12171015.txt".
    // A tag without the suffix is kept whole. The quoted parts of the format are written
    // literally.
    if (base.endsWith(QLatin1String("_Parameter")))
        base.chop(int(qstrlen("_Parameter")));
    return base + when.toString(QStringLiteral("'_Differences_'MMddHHmm'.txt'"));
}
