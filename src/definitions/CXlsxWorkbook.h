#pragma once
#include "CWorkbook.h"
#include <QStringList>

class QuaZip;
class QXmlStreamReader;

// An Office Open XML workbook (.xlsx, .xlsm): a zip package whose workbook part lists the
// sheets and whose relationships name each sheet's part. Relationship targets may be
// absolute ("/xl/worksheets/sheet1.xml") or relative to the workbook part.
class CXlsxWorkbook : public CWorkbook
{
public:
    CXlsxWorkbook() = default;

    // Parses the whole package; false with a sentence in *error when it cannot be read.
    bool Load(const QString &path, QString *error);

    // "_x000D_" style escapes of text (ECMA-376 Part 1, 22.9.2.19 ST_Xstring) decoded.
    static QString DecodeEscapes(const QString &text);
    // "AB12" -> row 12, column 28; false for anything else.
    static bool ParseCellRef(QStringView ref, int *row, int *col);

private:
    struct Relationship {
        QString strType;    // last segment of the relationship type, e.g. "worksheet"
        QString strTarget;  // part name inside the package, no leading slash
    };
    using Relationships = QHash<QString, Relationship>;  // by id

    // False with *error when the package is damaged; a part that is not there is no
    // error by itself: *found tells.
    bool ReadPart(QuaZip &zip, const QString &part, QByteArray *data, bool *found,
                  QString *error);
    bool ReadRelationships(QuaZip &zip, const QString &sourcePart, Relationships *rels,
                           bool *found, QString *error);
    bool ParseWorkbook(const QByteArray &xml, const QString &part,
                       QList<QPair<QString, QString>> *sheets, QString *error);
    bool ParseSharedStrings(const QByteArray &xml, const QString &part, QString *error);
    bool ParseSheet(const QByteArray &xml, const QString &part, const QString &sheetName,
                    SheetCells *cells, QString *error);

    static QString ReadRichText(QXmlStreamReader &xml);
    static QString ResolveTarget(const QString &sourcePart, const QString &target);
    static QString XmlError(const QXmlStreamReader &xml, const QString &part);

    QStringList m_SharedStrings;
    qint64 m_nCellCount = 0;
};
