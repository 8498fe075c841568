/*
 * Reads an .xlsx package into per-sheet cell maps. Load opens the zip, finds the workbook part
 * through the package's root relationships, lists its sheets, keeps those PickSheets chooses, then
 * reads the workbook's relationships, its shared texts and each chosen sheet. Every part goes
 * through ReadPart, which wraps the unzip stream in CappedPart; all parts share the one counter
 * m_nUnpacked, so the byte budget covers the whole package and not each part. Shared texts must be
 * read before any sheet, because a sheet's "s" cells are indexes into m_SharedStrings, and
 * m_nCellCount adds up cells over all sheets read.
 */
#include "core/series/CXlsxWorkbook.h"
#include <QDate>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QXmlStreamReader>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {
// Sheet limits of the file format (ECMA-376: 1 048 576 rows, 16 384 columns).
constexpr int MAX_ROW = 1048576;
constexpr int MAX_COL = 16384;
// With UNPACKED_LIMIT at 16 × 1024 × 1024 bytes this is 16, the number the "more than %1 MB"
// message shows.
constexpr int UNPACKED_LIMIT_MB = int(CXlsxWorkbook::UNPACKED_LIMIT / (1024 * 1024));

// Used when the root relationships name no officeDocument part, or are absent.
const QString DEFAULT_WORKBOOK_PART = QStringLiteral("xl/workbook.xml");

// Compares a local element or attribute name with an ASCII literal.
bool Is(QStringView name, const char *what) { return name == QLatin1String(what); }

// Relationship types end in ".../officeDocument", ".../worksheet", ".../sharedStrings",
// in the transitional and the strict namespace alike.
QString TypeTail(QStringView type)
{
    // "a/b/worksheet" gives "worksheet"; a type with no slash is returned whole.
    const qsizetype slash = type.lastIndexOf(u'/');
    return (slash < 0 ? type : type.mid(slash + 1)).toString();
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty name, used for the package root,
// gives "_rels/.rels".
QString RelationshipsPartOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    const QString dir = slash < 0 ? QString() : part.left(slash + 1);
    return dir + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// The Excel serial day number of an ISO date (1900 date system, which counts the
// non-existent 29 February 1900).
bool IsoDateSerial(QStringView text, double *serial)
{
    // Tries a date and time first, then a plain date taken at midnight.
    QDateTime dt = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text.toString(), Qt::ISODate);
        if (!d.isValid())
            return false;
        dt = QDateTime(d, QTime(0, 0));
    }
    // Days from 30 December 1899: 1900-03-01 gives 61, which is already its serial. Earlier dates
    // come one too high, because the count includes the 29 February that never was: 1900-01-01
    // gives 2, lowered to 1.
    qint64 days = QDate(1899, 12, 30).daysTo(dt.date());
    if (days < 61)
        days -= 1;
    *serial = double(days) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    return true;
}
// A part as the XML reader sees it: the unpacked bytes, cut off once the package's budget
// is spent, so that a crafted part never fills memory or keeps the reader busy.
class CappedPart : public QIODevice
{
public:
    // Opens itself at once, so it can be handed straight to QXmlStreamReader. unpacked points at
    // the owner's counter, shared by all parts.
    CappedPart(QIODevice *source, qint64 *unpacked) : m_pSource(source), m_pUnpacked(unpacked)
    {
        open(QIODevice::ReadOnly);
    }
    // A zip stream can only be read forward.
    bool isSequential() const override { return true; }
    bool OverLimit() const { return m_bOverLimit; }
    bool ReadFailed() const { return m_bReadFailed; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Both failures stick: once set, every later read fails at once.
        if (m_bOverLimit || m_bReadFailed)
            return -1;
        // Asks for one byte more than the budget leaves. If that byte arrives, the part is over:
        // with 10 bytes left, a read of 11 means the limit is passed, while a read of 10 ends
        // exactly at it.
        const qint64 room = CXlsxWorkbook::UNPACKED_LIMIT - *m_pUnpacked;
        const qint64 n = m_pSource->read(data, qMin(maxSize, room + 1));
        if (n < 0) {
            m_bReadFailed = true;
            return -1;
        }
        // Bytes past the budget are not counted and not handed on; the XML reader sees an error.
        if (n > room) {
            m_bOverLimit = true;
            return -1;
        }
        *m_pUnpacked += n;
        return n;
    }
    // Read-only device.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *m_pSource;
    qint64 *m_pUnpacked;
    bool m_bOverLimit = false;
    bool m_bReadFailed = false;
};

}  // namespace

QString CXlsxWorkbook::DecodeEscapes(const QString &text)
{
    // Most texts have no escape, and those come back unchanged without copying.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    const auto isHex = [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape is seven characters, "_x", four hex digits and "_", so index i + 6 must lie
        // inside the text. "a_x000D_b" gives "a", a carriage return and "b".
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_'
            && isHex(text[i + 2]) && isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5])) {
            out += QChar(char16_t(text.mid(i + 2, 4).toUShort(nullptr, 16)));
            // Moves onto the closing underscore; the loop's ++i then steps past it. An underscore
            // that does not start a full escape is copied as it is.
            i += 6;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool CXlsxWorkbook::ParseCellRef(QStringView ref, int *row, int *col)
{
    qsizetype i = 0;
    int c = 0;
    // Column letters count in base 26 with no zero: "AB" is 1 × 26 + 2 = 28. Stopping as soon as
    // MAX_COL is passed keeps c from overflowing on a long run of letters.
    while (i < ref.size() && ref[i].isLetter()) {
        const char16_t ch = ref[i].toUpper().unicode();
        // isLetter also accepts letters outside A–Z; those are refused here.
        if (ch < u'A' || ch > u'Z')
            return false;
        c = c * 26 + (ch - u'A' + 1);
        if (c > MAX_COL)
            return false;
        ++i;
    }
    // A reference needs at least one letter and at least one digit: "12" and "AB" both fail.
    if (i == 0 || i == ref.size())
        return false;
    int r = 0;
    for (; i < ref.size(); ++i) {
        if (!ref[i].isDigit())
            return false;
        r = r * 10 + (ref[i].unicode() - u'0');
        // Checked at each digit, so a long number is refused before r can overflow.
        if (r > MAX_ROW)
            return false;
    }
    // Rows start at 1; "A0" is refused.
    if (r < 1)
        return false;
    *row = r;
    *col = c;
    return true;
}

QString CXlsxWorkbook::ResolveTarget(const QString &sourcePart, const QString &target)
{
    // Targets may be percent-encoded ("sheet%201.xml").
    const QString t = QUrl::fromPercentEncoding(target.toUtf8());
    // An absolute target is relative to the package root. The leading slash is dropped, because
    // entry names inside the zip have none.
    if (t.startsWith(u'/'))
        return QDir::cleanPath(t).mid(1);
    const qsizetype slash = sourcePart.lastIndexOf(u'/');
    const QString dir = slash < 0 ? QString() : sourcePart.left(slash + 1);
    // A relative target is resolved against the folder of the part that names it:
    // "worksheets/sheet1.xml" from "xl/workbook.xml" gives "xl/worksheets/sheet1.xml".
    QString resolved = QDir::cleanPath(dir + t);
    if (resolved.startsWith(u'/'))
        resolved.remove(0, 1);
    return resolved;
}

QString CXlsxWorkbook::XmlError(const QXmlStreamReader &xml, const QString &part)
{
    return QStringLiteral("The workbook is damaged: its part %1 is not valid XML (%2, line %3).")
        .arg(part, xml.errorString())
        .arg(xml.lineNumber());
}

bool CXlsxWorkbook::ReadPart(QuaZip &zip, const QString &part, bool *found, QString *error,
                             const PartParser &parse)
{
    *found = false;
    // The lookup ignores letter case. A false result with no zip error means the part is simply
    // absent: found stays false and the call succeeds, so each caller decides whether the absence
    // matters.
    if (!zip.setCurrentFile(part, QuaZip::csInsensitive)) {
        if (zip.getZipError() == UNZ_OK)
            return true;
        *error = QStringLiteral("The workbook package is damaged: its directory cannot be read.");
        return false;
    }
    *found = true;
    const QString damaged = QStringLiteral("The workbook package is damaged: its part %1 cannot be unpacked.").arg(part);
    const QString tooLarge = QStringLiteral("The workbook is damaged or is not a definition workbook: its parts unpack "
                                            "to more than %1 MB.").arg(UNPACKED_LIMIT_MB);
    QuaZipFileInfo64 info;
    // The size the package declares is checked before anything is unpacked. With 15 MB already
    // unpacked, a part declaring 2 MB is refused. The declared size can be false, so CappedPart
    // still counts the real bytes.
    if (zip.getCurrentFileInfo(&info) && qint64(info.uncompressedSize) > UNPACKED_LIMIT - m_nUnpacked) {
        *error = tooLarge;  // said so by the package itself: nothing is unpacked
        return false;
    }
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = damaged;
        return false;
    }
    // The capped stream adds to m_nUnpacked, so the next part starts with whatever budget is left.
    CappedPart capped(&file, &m_nUnpacked);
    QString parseError;
    const bool parsed = parse(&capped, &parseError);
    // Read to the end, where the check sum is compared: a damaged package says so rather
    // than whatever its damage did to the XML. A part over the limit reads no further.
    char buffer[16384];
    qint64 n = 0;
    // Once the part goes over the limit, read returns -1 and the loop stops.
    while ((n = capped.read(buffer, sizeof buffer)) > 0) {
    }
    // The order of checks sets which message wins: over the limit first, then damage from reading
    // or unpacking, and only then the parser's own error.
    if (capped.OverLimit()) {
        *error = tooLarge;
        return false;
    }
    // Closing comes before getZipError, so the result includes what closing the part found.
    file.close();
    if (capped.ReadFailed() || file.getZipError() != UNZ_OK) {
        *error = damaged;
        return false;
    }
    if (!parsed) {
        *error = parseError;
        return false;
    }
    return true;
}

bool CXlsxWorkbook::ReadRelationships(QuaZip &zip, const QString &sourcePart, Relationships *rels,
                                      bool *found, QString *error)
{
    const QString part = RelationshipsPartOf(sourcePart);
    // Namespace processing stays on here, so names are compared without their prefixes.
    return ReadPart(zip, part, found, error, [&](QIODevice *data, QString *parseError) {
        QXmlStreamReader xml(data);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || !Is(xml.name(), "Relationship"))
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            // External targets lie outside the package; they are not parts and are skipped.
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            Relationship rel;
            rel.strType = TypeTail(a.value(QLatin1String("Type")));
            rel.strTarget = ResolveTarget(sourcePart, a.value(QLatin1String("Target")).toString());
            // Keyed by relationship id. If an id is repeated, the later entry replaces the earlier
            // one.
            rels->insert(a.value(QLatin1String("Id")).toString(), rel);
        }
        if (xml.hasError()) {
            *parseError = XmlError(xml, part);
            return false;
        }
        return true;
    });
}

bool CXlsxWorkbook::ParseWorkbook(QIODevice *data, const QString &part,
                                  QList<QPair<QString, QString>> *sheets, QString *error)
{
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || !Is(xml.name(), "sheet"))
            continue;
        QString name, id;
        for (const QXmlStreamAttribute &a : xml.attributes()) {
            // The sheet's name is the attribute with no namespace. Its relationship id is the one
            // that carries a namespace (r:id), which tells it apart from the sheetId attribute.
            if (Is(a.name(), "name") && a.namespaceUri().isEmpty())
                name = a.value().toString();
            else if (Is(a.name(), "id") && !a.namespaceUri().isEmpty())
                id = a.value().toString();
        }
        // Checked before appending, so at most ENTRY_LIMIT sheets are kept; one more is refused.
        if (sheets->size() >= ENTRY_LIMIT) {
            *error = QStringLiteral("The workbook lists more than %1 sheets; it cannot be a definition workbook.").arg(ENTRY_LIMIT);
            return false;
        }
        // Pairs of name and relationship id, in the workbook's order.
        sheets->append({name, id});
    }
    if (xml.hasError()) {
        *error = XmlError(xml, part);
        return false;
    }
    return true;
}

// Text of a string item (<si> of the shared strings, <is> of an inline string): a plain
// <t>, or rich-text runs <r><t> joined; phonetic runs <rPh> are reading aids, not text.
QString CXlsxWorkbook::ReadRichText(QXmlStreamReader &xml)
{
    QString text;
    // The caller has already read the item's start tag. depth 1 looks for its matching end tag.
    // For <si><r><rPr><b/></rPr><t>x</t></r></si> the depth goes 2, 3, 4, 3, 2, then 1 and 0.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (Is(xml.name(), "rPh"))
                xml.skipCurrentElement();
            else if (Is(xml.name(), "t"))
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else
                ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // Escapes are decoded once, on the joined text.
    return DecodeEscapes(text);
}

bool CXlsxWorkbook::ParseSharedStrings(QIODevice *data, const QString &part, QString *error)
{
    QXmlStreamReader xml(data);
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || !Is(xml.name(), "si"))
            continue;
        // A text's position in the list is the index a cell of type "s" gives, so items are
        // appended in the order they appear.
        if (m_SharedStrings.size() >= CELL_LIMIT) {
            *error = QStringLiteral("The workbook holds more than %1 texts; it cannot be a definition workbook.").arg(CELL_LIMIT);
            return false;
        }
        m_SharedStrings.append(ReadRichText(xml));
    }
    if (xml.hasError()) {
        *error = XmlError(xml, part);
        return false;
    }
    return true;
}

bool CXlsxWorkbook::ParseSheet(QIODevice *data, const QString &part, const QString &sheetName,
                               SheetCells *cells, QString *error)
{
    QXmlStreamReader xml(data);
    xml.setNamespaceProcessing(false);  // elements are told by local name; saves time on big sheets
    bool inSheetData = false;
    // Cells without an "r" attribute take their place from these. A row without "r" follows the
    // last row, and a cell without "r" takes the next column. In <row r="5"><c/><c/></row> the
    // cells are (5,1) and (5,2).
    int row = 0, col = 0;  // the last row and cell seen
    const auto damaged = [&](const QString &what) {
        *error = QStringLiteral("The workbook is damaged: sheet \"%1\" %2.").arg(sheetName, what);
        return false;
    };

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && Is(xml.name(), "sheetData"))
            inSheetData = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (Is(name, "sheetData")) {
            inSheetData = true;
            continue;
        }
        // Elements outside <sheetData> hold no cells.
        if (!inSheetData)
            continue;

        if (Is(name, "row")) {
            const QStringView r = xml.attributes().value(QLatin1String("r"));
            if (r.isEmpty()) {
                ++row;
            } else {
                bool ok = false;
                row = r.toInt(&ok);
                if (!ok || row < 1 || row > MAX_ROW)
                    return damaged(QStringLiteral("has a row numbered \"%1\"").arg(r));
            }
            // Each row starts again before its first column.
            col = 0;
            continue;
        }
        if (!Is(name, "c"))
            continue;

        // A cell: its place, its type, then its value.
        const QXmlStreamAttributes attrs = xml.attributes();
        const QStringView ref = attrs.value(QLatin1String("r"));
        if (ref.isEmpty()) {
            // A cell met before any row counts as row 1.
            if (row < 1)
                row = 1;
            ++col;
        } else if (!ParseCellRef(ref, &row, &col)) {
            return damaged(QStringLiteral("has a cell named \"%1\"").arg(ref));
        }
        // ParseCellRef already caps columns it reads, so only the counting of cells without "r"
        // can get here.
        if (col > MAX_COL)
            return damaged(QStringLiteral("has a cell beyond the last column"));
        const QString type = attrs.value(QLatin1String("t")).toString();

        QString v;
        bool hasV = false, hasInline = false;
        QString inlineText;
        // The same depth walk as ReadRichText, over the cell's children.
        int depth = 1;
        while (depth > 0 && !xml.atEnd()) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (t == QXmlStreamReader::StartElement) {
                if (Is(xml.name(), "v")) {
                    // An empty <v/> (a formula saved without its result) is no value.
                    v = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    hasV = !v.isEmpty();
                } else if (Is(xml.name(), "is")) {
                    inlineText = ReadRichText(xml);
                    hasInline = true;
                } else {
                    xml.skipCurrentElement();  // <f> formula text, <extLst>
                }
            } else if (t == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        // A break inside the cell reports the XML error after the outer loop.
        if (xml.hasError())
            break;

        CellValue cell;
        if (type == QLatin1String("s")) {
            // A cell that holds no value is skipped and does not count against CELL_LIMIT.
            if (!hasV)
                continue;
            bool ok = false;
            const int index = v.trimmed().toInt(&ok);
            // The index must point into the texts already read, which is why shared texts are read
            // before sheets.
            if (!ok || index < 0 || index >= m_SharedStrings.size())
                return damaged(QStringLiteral("refers to a text that is missing (cell %1)").arg(ref.isEmpty() ? QString::number(col) : ref.toString()));
            cell.kind = CellKind::Text;
            cell.text = m_SharedStrings.at(index);
        } else if (type == QLatin1String("inlineStr")) {
            if (!hasInline && !hasV)
                continue;
            cell.kind = CellKind::Text;
            // The text of <is> is preferred; a bare <v> is the fallback.
            cell.text = hasInline ? inlineText : DecodeEscapes(v);
        } else if (type == QLatin1String("str")) {
            // A formula's cached text result.
            if (!hasV)
                continue;
            cell.kind = CellKind::Text;
            cell.text = DecodeEscapes(v);
        } else if (type == QLatin1String("b") || type == QLatin1String("e")) {
            cell.kind = CellKind::Other;
        } else if (type == QLatin1String("d")) {
            if (!hasV)
                continue;
            // A date that cannot be read is still kept, as Other.
            cell.kind = IsoDateSerial(v.trimmed(), &cell.number) ? CellKind::Number : CellKind::Other;
        } else {
            // "n" or no type: a number, or a formula's cached numeric result. A cell with
            // no value (only a style) reads as empty.
            if (!hasV)
                continue;
            bool ok = false;
            cell.number = QStringView(v).trimmed().toDouble(&ok);
            // A value that is not a number is kept as Other, not dropped.
            cell.kind = ok ? CellKind::Number : CellKind::Other;
        }
        // The count runs over all sheets of the load: the 250 001st cell is refused.
        if (++m_nCellCount > CELL_LIMIT) {
            *error = QStringLiteral("The workbook holds more than %1 cells; it cannot be a definition workbook.").arg(CELL_LIMIT);
            return false;
        }
        cells->insert(CellKey(row, col), cell);
    }
    if (xml.hasError()) {
        *error = XmlError(xml, part);
        return false;
    }
    return true;
}

bool CXlsxWorkbook::Load(const QString &path, QString *error, const QStringList &sheets)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // error may be null here; the other Load tolerates that as well.
        if (error)
            *error = QStringLiteral("The file cannot be opened: %1.").arg(file.errorString());
        return false;
    }
    return Load(&file, error, sheets);
}

bool CXlsxWorkbook::Load(QIODevice *package, QString *error, const QStringList &wanted)
{
    QString dummy;
    // With no error pointer, messages go to a local string that is thrown away, so the code below
    // can assign them without checking.
    QString &err = error ? *error : dummy;
    // Each load starts with the full unpack budget.
    m_nUnpacked = 0;

    QuaZip zip(package);
    if (!zip.open(QuaZip::mdUnzip)) {
        err = QStringLiteral("The file is damaged: it starts like a workbook package (zip) but its "
                             "directory cannot be read; the file may be truncated.");
        return false;
    }
    // Checked from the zip directory, before any part is read.
    if (zip.getEntriesCount() > ENTRY_LIMIT) {
        err = QStringLiteral("The file is damaged or is not a definition workbook: its package holds more than %1 parts.")
                  .arg(ENTRY_LIMIT);
        return false;
    }

    // The package's own relationships name the workbook part; xl/workbook.xml by convention.
    QString workbookPart;
    Relationships rootRels;
    bool found = false;
    // The empty source part stands for the package root (_rels/.rels). If that part is absent,
    // found is false, which is no error here.
    if (!ReadRelationships(zip, QString(), &rootRels, &found, &err))
        return false;
    // When several officeDocument relationships are listed, the last one read is kept.
    for (const Relationship &rel : std::as_const(rootRels))
        if (rel.strType == QLatin1String("officeDocument"))
            workbookPart = rel.strTarget;
    if (workbookPart.isEmpty())
        workbookPart = DEFAULT_WORKBOOK_PART;
    // Refused by name only, before any attempt to read the part.
    if (workbookPart.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive)) {
        err = QStringLiteral("The workbook is saved in the binary format (.xlsb), which cannot be read; "
                             "save it as an Excel workbook (.xlsx).");
        return false;
    }

    QList<QPair<QString, QString>> sheets;
    if (!ReadPart(zip, workbookPart, &found, &err,
                  [&](QIODevice *data, QString *e) { return ParseWorkbook(data, workbookPart, &sheets, e); }))
        return false;
    if (!found) {
        err = QStringLiteral("The file is a zip package but not an Excel workbook: it has no workbook part (%1).").arg(workbookPart);
        return false;
    }
    {
        QStringList names;
        for (const auto &sheet : std::as_const(sheets))
            names.append(sheet.first);
        QList<QPair<QString, QString>> picked;
        // PickSheets gives indexes into names, and so into sheets, which has the same order.
        for (int i : PickSheets(names, wanted))
            picked.append(sheets[i]);
        sheets = picked;
    }

    Relationships rels;
    if (!ReadRelationships(zip, workbookPart, &rels, &found, &err))
        return false;
    // A workbook without these relationships can still be loaded when no sheet is chosen.
    if (!found && !sheets.isEmpty()) {
        err = QStringLiteral("The workbook is damaged: its part %1 is missing.").arg(RelationshipsPartOf(workbookPart));
        return false;
    }

    for (const Relationship &rel : std::as_const(rels)) {
        if (rel.strType != QLatin1String("sharedStrings"))
            continue;
        if (!ReadPart(zip, rel.strTarget, &found, &err,
                      [&](QIODevice *data, QString *e) { return ParseSharedStrings(data, rel.strTarget, e); }))
            return false;
        if (!found) {
            err = QStringLiteral("The workbook is damaged: its texts part %1 is missing.").arg(rel.strTarget);
            return false;
        }
        // Only one sharedStrings relationship is read; any others are ignored.
        break;
    }

    for (const auto &sheet : std::as_const(sheets)) {
        // The sheet's relationship id from the workbook part names its part.
        const auto rel = rels.constFind(sheet.second);
        if (rel == rels.cend()) {
            err = QStringLiteral("The workbook is damaged: it lists sheet \"%1\" but names no part for it.").arg(sheet.first);
            return false;
        }
        SheetCells &cells = AddSheet(sheet.first);
        if (!ReadPart(zip, rel->strTarget, &found, &err, [&](QIODevice *data, QString *e) {
                return ParseSheet(data, rel->strTarget, sheet.first, &cells, e);
            }))
            return false;
        if (!found) {
            err = QStringLiteral("The workbook is damaged: the part %1 of sheet \"%2\" is missing.").arg(rel->strTarget, sheet.first);
            return false;
        }
    }
    // On success *error is left empty.
    err.clear();
    return true;
}
