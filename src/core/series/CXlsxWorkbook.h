#pragma once
#include "core/series/CWorkbook.h"
#include <QStringList>
#include <functional>

class QIODevice;
class QuaZip;
class QXmlStreamReader;

// An Office Open XML workbook (.xlsx, .xlsm): a zip package whose workbook part lists the
// sheets and whose relationships name each sheet's part. Relationship targets may be
// absolute ("/xl/worksheets/sheet1.xml") or relative to the workbook part.
class CXlsxWorkbook : public CWorkbook
{
public:
    CXlsxWorkbook() = default;

    // Parses the package; false with a sentence in *error when it cannot be read.
    // sheets: the sheets to read (matched as HasSheet does); empty for every sheet. Only
    // the parts those sheets need are unpacked, and no more than UNPACKED_LIMIT bytes in
    // all: a package beyond that is refused as damaged.
    bool Load(const QString &path, QString *error, const QStringList &sheets = {});
    // The same from a package already in memory or on any device.
    bool Load(QIODevice *package, QString *error, const QStringList &sheets = {});

    // A definition workbook's sheets, texts and relationships unpack to 1 MB or so (2000
    // parameter rows); these bounds are many times that, and keep a crafted package
    // within a second or two and some tens of MB.
    static constexpr qint64 UNPACKED_LIMIT = 16LL * 1024 * 1024;
    // A definition workbook holds some tens of thousands of cells (and texts).
    static constexpr qint64 CELL_LIMIT = 250000;
    // A workbook package holds tens of parts; more is not a workbook.
    static constexpr int ENTRY_LIMIT = 10000;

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

    using PartParser = std::function<bool(QIODevice *part, QString *error)>;
    // Streams a part through parse, counting its bytes against the unpacked limit. False
    // with *error when the package is damaged or parse fails; a part that is not there is
    // no error by itself: *found tells.
    bool ReadPart(QuaZip &zip, const QString &part, bool *found, QString *error,
                  const PartParser &parse);
    bool ReadRelationships(QuaZip &zip, const QString &sourcePart, Relationships *rels,
                           bool *found, QString *error);
    bool ParseWorkbook(QIODevice *xml, const QString &part,
                       QList<QPair<QString, QString>> *sheets, QString *error);
    bool ParseSharedStrings(QIODevice *xml, const QString &part, QString *error);
    bool ParseSheet(QIODevice *xml, const QString &part, const QString &sheetName,
                    SheetCells *cells, QString *error);

    static QString ReadRichText(QXmlStreamReader &xml);
    static QString ResolveTarget(const QString &sourcePart, const QString &target);
    static QString XmlError(const QXmlStreamReader &xml, const QString &part);

    QStringList m_SharedStrings;
    qint64 m_nCellCount = 0;
    qint64 m_nUnpacked = 0;  // bytes unpacked so far, all parts together
};
