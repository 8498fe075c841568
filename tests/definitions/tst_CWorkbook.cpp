/*
 * Tests for opening workbooks through CWorkbook::Open: parsing cell references, reading cell
 * values from several sources, resolving relationship targets, matching sheet names, reporting
 * errors for bad files, loading only wanted sheets, and capping unpacked size. The first source is
 * libxlsxwriter files that a child process writes. The others are hand-built zip packages,
 * openpyxl and .xls fixtures from the source tree, and deliberately broken files. initTestCase
 * must run first: it checks the temporary folder and source path, and it fills m_dir with the
 * workbooks that later tests open by name without writing them. Most tests are data-driven.
 * CheckCell reads the kind, text and number columns of the current data row and compares them with
 * one cell.
 */
#include "core/series/CWorkbook.h"
#include "core/series/CXlsxWorkbook.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <zlib.h>

// Registers CellKind with the meta-type system so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(CellKind)

namespace {

using Files = QList<QPair<QString, QByteArray>>;

// Sheet names shared by many tests; lookups ignore case, so "PARAMETER" in a workbook still
// answers to P.
const QString P = QStringLiteral("Parameter");
const QString M = QStringLiteral("Monitor");
const QString O = QStringLiteral("Operation");
const QString A = QStringLiteral("AlarmCode");

// A zip package written part by part; stored (not compressed) parts can be damaged on
// purpose by changing a byte of their text.
bool WriteZip(const QString &path, const Files &files, bool stored = false)
{
    // Any failure returns false at once and leaves a partial file behind; every caller wraps the
    // call in QVERIFY.
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto &f : files) {
        QuaZipFile out(&zip);
        // With stored set, method 0 and level 0 keep the entry uncompressed, so its text appears
        // verbatim in the file bytes; the check-sum case in badInputs_data edits those bytes
        // directly.
        if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(f.first), nullptr, 0,
                      stored ? 0 : Z_DEFLATED, stored ? 0 : Z_DEFAULT_COMPRESSION))
            return false;
        out.write(f.second);
        out.close();
        // Errors from finishing an entry are only known after close(), so the check comes after
        // it.
        if (out.getZipError() != UNZ_OK)
            return false;
    }
    zip.close();
    // The central directory is written by close(), so success is judged only afterwards.
    return zip.getZipError() == UNZ_OK;
}

// True only if every byte was written; an empty array writes 0 bytes and still counts as success,
// which the "empty file" case relies on.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Gives an empty array when the file cannot be read, so callers check its size before using it.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Namespaces for the generated XML: main for worksheet, workbook and shared-string elements,
// relationships for r: attributes and relationship types, package for the .rels parts.
const char NS_MAIN[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char NS_REL[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char NS_PKG[] = "http://schemas.openxmlformats.org/package/2006/relationships";

// The target and the part are set independently, so a test can break the link between them. With
// no target the sheet has no relationship, and with no part the relationship points at nothing.
// Several sheets may also name one part.
struct RawSheet {
    QString name;
    QString target;       // relationship target as written in the workbook's relationships
    QString part;         // where the part is stored in the zip; empty: no part
    // Inserted raw between the <sheetData> tags, so it may be malformed on purpose.
    QByteArray sheetData; // the contents of <sheetData>
};

// A hand-written package, for what no writer library produces: targets of every form,
// phonetic runs, error cells, cells without a reference, damaged parts.
Files RawPackage(const QList<RawSheet> &sheets, const QByteArray &sharedStrings = QByteArray(),
                 const QString &workbookPart = QStringLiteral("xl/workbook.xml"),
                 const QString &sstTarget = QStringLiteral("sharedStrings.xml"))
{
    Files files;
    // The root relationship names workbookPart, so a reader has to follow it rather than assume
    // xl/workbook.xml.
    files.append({QStringLiteral("_rels/.rels"),
                  QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"%1\">"
                                 "<Relationship Id=\"rId1\" Type=\"%2/officeDocument\" Target=\"%3\"/>"
                                 "</Relationships>")
                      .arg(NS_PKG, NS_REL, workbookPart)
                      .toUtf8()});
    QString sheetList, rels;
    for (int i = 0; i < sheets.size(); ++i) {
        // Sheet i gets sheetId and r:id numbered i+1; the third sheet, for example, refers to rId3
        // whether or not that relationship exists.
        sheetList += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"/>").arg(sheets[i].name).arg(i + 1);
        if (!sheets[i].target.isEmpty())
            rels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"%2/worksheet\" Target=\"%3\"/>")
                        .arg(i + 1).arg(NS_REL, sheets[i].target);
        // Each stored sheet's dimension claims the whole sheet range, whatever cells it really
        // holds.
        if (!sheets[i].part.isEmpty())
            files.append({sheets[i].part,
                          QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"")
                              + NS_MAIN + "\" xmlns:r=\"" + NS_REL + "\"><dimension ref=\"A1:XFD1048576\"/><sheetData>"
                              + sheets[i].sheetData + "</sheetData></worksheet>"});
    }
    // Tested with isNull, not isEmpty: a default QByteArray adds no shared-strings part, while a
    // non-null empty array adds an empty one.
    if (!sharedStrings.isNull()) {
        rels += QStringLiteral("<Relationship Id=\"rIdS\" Type=\"%1/sharedStrings\" Target=\"%2\"/>").arg(NS_REL, sstTarget);
        // Folder of the workbook part including its slash: "xl/workbook.xml" gives "xl/", and a
        // name without a slash gives "".
        const QString dir = workbookPart.left(workbookPart.lastIndexOf(u'/') + 1);
        // An absolute target loses its leading slash; a relative one is resolved against the
        // workbook folder. For example, "./sharedStrings.xml" becomes "xl/sharedStrings.xml" and
        // "texts.xml" next to "book/main.xml" becomes "book/texts.xml". Sheet parts are never
        // resolved here: the caller gives them directly.
        const QString sstPart = sstTarget.startsWith(u'/') ? sstTarget.mid(1) : QDir::cleanPath(dir + sstTarget);
        files.append({sstPart, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"") + NS_MAIN
                                   + "\">" + sharedStrings + "</sst>"});
    }
    files.append({workbookPart, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"%1\" "
                                               "xmlns:r=\"%2\"><sheets>%3</sheets></workbook>")
                                    .arg(NS_MAIN, NS_REL, sheetList)
                                    .toUtf8()});
    // The relationship part sits in _rels beside the workbook part: "book/main.xml" gives
    // "book/_rels/main.xml.rels". With no slash, lastIndexOf gives -1, left(0) gives "" and mid(0)
    // gives the whole name.
    const int slash = workbookPart.lastIndexOf(u'/');
    files.append({workbookPart.left(slash + 1) + QStringLiteral("_rels/") + workbookPart.mid(slash + 1) + QStringLiteral(".rels"),
                  QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"%1\">%2</Relationships>")
                      .arg(NS_PKG, rels)
                      .toUtf8()});
    return files;
}

// A sheet named Sheet1 whose relative target and stored part agree, for tests that vary only the
// cell XML.
RawSheet Sheet1(const QByteArray &sheetData)
{
    return {QStringLiteral("Sheet1"), QStringLiteral("worksheets/sheet1.xml"), QStringLiteral("xl/worksheets/sheet1.xml"), sheetData};
}

// The shared strings and cells of the hand-written package of rawPackageCells().
const char CRAFTED_SST[] =
    "<si><t>Plain</t></si>"
    "<si><r><rPr><b/></rPr><t>Bold</t></r><r><t xml:space=\"preserve\"> and plain</t></r>"
    "<rPh sb=\"0\" eb=\"1\"><t>BORUDO</t></rPh><phoneticPr fontId=\"1\"/></si>"
    "<si><t xml:space=\"preserve\">  Line 1\nLine 2  </t></si>"
    "<si><t>A &amp; B &lt;C&gt; &#9733;</t></si>"
    "<si><t>CR_x000D_\nLF _x005F_x0041_</t></si>";
// Row 3 has no r attribute and follows row 2. Its first two cells also have no reference and count
// from column A. E3 sets the position explicitly, so the next unnamed cell is F3. Row 10 skips
// rows, and the last row holds the sheet's last possible cell.
const char CRAFTED_CELLS[] =
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
    "<c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"s\"><v>4</v></c></row>"
    "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Inline</t></is></c>"
    "<c r=\"B2\" t=\"inlineStr\"><is><r><t>In</t></r><r><rPr><b/></rPr><t>line rich</t></r><rPh><t>X</t></rPh></is></c>"
    "<c r=\"C2\"><v>-12.5</v></c><c r=\"D2\" t=\"n\"><v>1.5E3</v></c><c r=\"E2\" t=\"b\"><v>1</v></c>"
    "<c r=\"F2\" t=\"e\"><v>#DIV/0!</v></c><c r=\"G2\"><f>1+1</f><v>2</v></c>"
    "<c r=\"H2\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c><c r=\"I2\" s=\"3\"/>"
    "<c r=\"J2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c><c r=\"K2\"><f>A1</f></c></row>"
    "<row><c><v>31</v></c><c><v>32</v></c><c r=\"E3\"><v>35</v></c><c><v>36</v></c></row>"
    "<row r=\"10\"><c r=\"AB10\" t=\"s\"><v>0</v></c></row>"
    "<row r=\"1048576\"><c r=\"XFD1048576\"><v>7</v></c></row>";

}  // namespace

// Test object; all tests share m_dir, which initTestCase fills, and the fixtures found under
// m_strSourceDir.
class tst_CWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void cellRefs_data();
    void cellRefs();
    void writerCells_data();
    void writerCells();
    void rawPackageCells_data();
    void rawPackageCells();
    void relationshipTargets_data();
    void relationshipTargets();
    void sheetsByName();
    void outsideUsedArea_data();
    void outsideUsedArea();
    void openpyxlFixture_data();
    void openpyxlFixture();
    void xlsFixture_data();
    void xlsFixture();
    void badInputs_data();
    void badInputs();
    void onlyWantedSheetsRead();
    void unpackedLimit_data();
    void unpackedLimit();


    void parseBenchmark();

private:
    // Gives the workbook only when Open both succeeded and cleared the error text. The text is
    // seeded with a non-empty value, so a success that leaves the error untouched is caught.
    std::unique_ptr<CWorkbook> OpenOk(const QString &path);
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    void CheckCell(const CWorkbook &wb, const QString &sheet, int row, int col);

    // Holds every generated workbook for the whole run and is removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    // Root of the source tree, taken from the environment, under which tests/data holds the
    // fixtures.
    QString m_strSourceDir;
};

std::unique_ptr<CWorkbook> tst_CWorkbook::OpenOk(const QString &path)
{
    QString error = QStringLiteral("not cleared");
    std::unique_ptr<CWorkbook> wb = CWorkbook::Open(path, &error);
    if (!wb)
        qWarning("%s: %s", qPrintable(path), qPrintable(error));
    else if (!error.isEmpty())
        qWarning("%s opened but the error text is \"%s\"", qPrintable(path), qPrintable(error));
    // std::move is required because implicit move on return does not apply to a conditional
    // expression holding a unique_ptr.
    return error.isEmpty() ? std::move(wb) : nullptr;
}

// Compares a cell with the expectations of the current _data row (kind, text, number).
void tst_CWorkbook::CheckCell(const CWorkbook &wb, const QString &sheet, int row, int col)
{
    // Fetching requires the current data row to have kind, text and number columns, so CheckCell
    // may only be called from tests whose _data function declares all three.
    QFETCH(CellKind, kind);
    QFETCH(QString, text);
    QFETCH(double, number);
    const CellValue cell = wb.Cell(sheet, row, col);
    QCOMPARE(cell.kind, kind);
    // Text is compared only for Text cells and the number only for Number cells; for Other and
    // Empty only the kind must match.
    if (kind == CellKind::Text)
        QCOMPARE(cell.text, text);
    // Absolute tolerance of 1e-9; the message prints 17 significant digits so that differences in
    // the last bits remain visible.
    if (kind == CellKind::Number)
        QVERIFY2(std::abs(cell.number - number) < 1e-9,
                 qPrintable(QStringLiteral("%1 != %2").arg(cell.number, 0, 'g', 17).arg(number, 0, 'g', 17)));
}

void tst_CWorkbook::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_strSourceDir = qEnvironmentVariable("VQ_SOURCE_DIR");
    // Without the source folder none of the fixture tests can find their files, so the whole run
    // stops here.
    QVERIFY2(!m_strSourceDir.isEmpty(), "VQ_SOURCE_DIR is not set (run the test through ctest)");

    // The workbooks written with libxlsxwriter come from a child process (see mkxlsxcases.cpp).
    QProcess writer;
    // The writer gets the temporary folder as its only argument; files such as minimal.xlsx,
    // order.xlsx, writer-shared.xlsx and big.xlsx are opened later from that folder without being
    // written by this test.
    writer.start(QStringLiteral(VQ_MKXLSXCASES), {m_dir.path()});
    // Waits up to 60 seconds; on a timeout or start failure, errorString explains why.
    QVERIFY2(writer.waitForFinished(60000), qPrintable(writer.errorString()));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);

}

// Each row is a reference and the row and column expected from it, with row 0 meaning the
// reference must be refused. Columns count in base 26 from A=1: AA is 1*26+1 = 27, and XFD is
// 24*676 + 6*26 + 4 = 16384.
void tst_CWorkbook::cellRefs_data()
{
    QTest::addColumn<QString>("ref");
    QTest::addColumn<int>("row");  // 0: refused
    QTest::addColumn<int>("col");
    QTest::newRow("A1") << "A1" << 1 << 1;
    QTest::newRow("Z9") << "Z9" << 9 << 26;
    QTest::newRow("AA10") << "AA10" << 10 << 27;
    QTest::newRow("AB12") << "AB12" << 12 << 28;
    QTest::newRow("lower case") << "k3" << 3 << 11;
    QTest::newRow("last cell") << "XFD1048576" << 1048576 << 16384;
    QTest::newRow("column past the last") << "XFE1" << 0 << 0;
    QTest::newRow("row past the last") << "A1048577" << 0 << 0;
    QTest::newRow("row 0") << "A0" << 0 << 0;
    QTest::newRow("digits first") << "1A" << 0 << 0;
    QTest::newRow("no row") << "AB" << 0 << 0;
    QTest::newRow("absolute") << "$A$1" << 0 << 0;
    QTest::newRow("empty") << "" << 0 << 0;
}

void tst_CWorkbook::cellRefs()
{
    QFETCH(QString, ref);
    QFETCH(int, row);
    QFETCH(int, col);
    // Seeded with -1, although the outputs are only checked when parsing succeeds.
    int r = -1, c = -1;
    // The return value must say exactly whether the reference was accepted.
    QCOMPARE(CXlsxWorkbook::ParseCellRef(ref, &r, &c), row != 0);
    if (row != 0) {
        QCOMPARE(r, row);
        QCOMPARE(c, col);
    }
}

// The same cells are checked in two writer outputs, one keeping texts in shared strings and one
// inline. Row tags read, for example, "shared: text".
void tst_CWorkbook::writerCells_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<CellKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    for (const char *file : {"shared", "inline"}) {
        const auto row = [&](const char *what, int r, int c, CellKind kind, const QString &text, double number) {
            QTest::addRow("%s: %s", file, what) << QString::fromLatin1(file) << r << c << kind << text << number;
        };
        row("text", 1, 1, CellKind::Text, "Text", 0);
        row("whole number", 1, 2, CellKind::Number, "", 42);
        row("negative fraction", 1, 3, CellKind::Number, "", -3.9);
        // A logical value is reported as Other, not as a number.
        row("logical value", 1, 4, CellKind::Other, "", 0);
        row("line feeds", 1, 5, CellKind::Text, "0: Position mode\n1: Speed mode\n2: Torque mode", 0);
        row("formula, cached number", 1, 6, CellKind::Number, "", 84);
        row("formula, cached text", 1, 7, CellKind::Text, "Text!", 0);
        row("rich text runs", 1, 8, CellKind::Text, "Bold and plain", 0);
        // No date conversion happens: the cell gives its raw serial number.
        row("date is its serial number", 1, 9, CellKind::Number, "", 45352.75);
        row("mark and entities", 1, 10, CellKind::Text, QString::fromUtf8("\xE2\x98\x85 <&> \"q\""), 0);
        row("formatted blank", 1, 11, CellKind::Empty, "", 0);
        row("empty row", 2, 1, CellKind::Empty, "", 0);
        row("spaces kept", 3, 1, CellKind::Text, "  padded  ", 0);
    }
}

void tst_CWorkbook::writerCells()
{
    QFETCH(QString, file);
    QFETCH(int, row);
    QFETCH(int, col);
    const QString path = Path(QStringLiteral("writer-%1.xlsx").arg(file));
    // The two files really differ in how their texts are stored.
    QCOMPARE(ReadFile(path).contains("sharedStrings.xml"), file == QLatin1String("shared"));
    const auto wb = OpenOk(path);
    QVERIFY(wb);
    CheckCell(*wb, QStringLiteral("Cells"), row, col);
}

void tst_CWorkbook::rawPackageCells_data()
{
    QTest::addColumn<QString>("ref");
    QTest::addColumn<CellKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    // Shorthands for the kinds, to keep the rows short.
    const auto kT = CellKind::Text, kN = CellKind::Number, kO = CellKind::Other, kE = CellKind::Empty;
    QTest::newRow("shared plain") << "A1" << kT << "Plain" << 0.0;
    QTest::newRow("shared rich runs, phonetic run left out") << "B1" << kT << "Bold and plain" << 0.0;
    QTest::newRow("spaces and line feed kept") << "C1" << kT << "  Line 1\nLine 2  " << 0.0;
    QTest::newRow("entities") << "D1" << kT << QString::fromUtf8("A & B <C> \xE2\x98\x85") << 0.0;
    // The escape _x000D_ turns into a carriage return, while the underscore escape keeps "_x0041_"
    // as plain text.
    QTest::newRow("escaped carriage return and underscore") << "E1" << kT << "CR\r\nLF _x0041_" << 0.0;
    QTest::newRow("inline") << "A2" << kT << "Inline" << 0.0;
    QTest::newRow("inline rich runs") << "B2" << kT << "Inline rich" << 0.0;
    QTest::newRow("number without type") << "C2" << kN << "" << -12.5;
    QTest::newRow("number with exponent") << "D2" << kN << "" << 1500.0;
    QTest::newRow("logical value") << "E2" << kO << "" << 0.0;
    QTest::newRow("error value") << "F2" << kO << "" << 0.0;
    QTest::newRow("formula cached number") << "G2" << kN << "" << 2.0;
    QTest::newRow("formula cached text") << "H2" << kT << "ab" << 0.0;
    QTest::newRow("styled cell without value") << "I2" << kE << "" << 0.0;
    QTest::newRow("formula cached error") << "J2" << kO << "" << 0.0;
    QTest::newRow("formula without cached value") << "K2" << kE << "" << 0.0;
    QTest::newRow("row and cell without reference") << "A3" << kN << "" << 31.0;
    QTest::newRow("next cell without reference") << "B3" << kN << "" << 32.0;
    // D3 is skipped by the jump to E3; C3 has no cell at all and must read as Empty.
    QTest::newRow("gap inside a row") << "C3" << kE << "" << 0.0;
    QTest::newRow("cell with reference") << "E3" << kN << "" << 35.0;
    QTest::newRow("counting on after a reference") << "F3" << kN << "" << 36.0;
    QTest::newRow("two-letter column") << "AB10" << kT << "Plain" << 0.0;
    QTest::newRow("last cell of a sheet") << "XFD1048576" << kN << "" << 7.0;
}

void tst_CWorkbook::rawPackageCells()
{
    const QString path = Path("crafted.xlsx");
    // The package is built on the first data row only and reused by all later rows.
    if (!QFile::exists(path))
        QVERIFY(WriteZip(path, RawPackage({Sheet1(CRAFTED_CELLS)}, CRAFTED_SST)));
    const auto wb = OpenOk(path);
    QVERIFY(wb);
    QFETCH(QString, ref);
    int row = 0, col = 0;
    // References go through ParseCellRef, so these rows rely on cellRefs passing.
    QVERIFY(CXlsxWorkbook::ParseCellRef(ref, &row, &col));
    CheckCell(*wb, QStringLiteral("Sheet1"), row, col);
}

// Each row gives where the workbook part lives, the sheet target as written, where the sheet part
// is really stored, and the shared-strings target. A reader must match the Sheet1.XML target to
// the stored sheet1.xml regardless of case, and decode %20 to a space.
void tst_CWorkbook::relationshipTargets_data()
{
    QTest::addColumn<QString>("workbookPart");
    QTest::addColumn<QString>("sheetTarget");
    QTest::addColumn<QString>("sheetPart");
    QTest::addColumn<QString>("sstTarget");
    QTest::newRow("relative") << "xl/workbook.xml" << "worksheets/sheet1.xml" << "xl/worksheets/sheet1.xml" << "sharedStrings.xml";
    QTest::newRow("absolute, as openpyxl and pandas write") << "xl/workbook.xml" << "/xl/worksheets/sheet1.xml"
                                                            << "xl/worksheets/sheet1.xml" << "/xl/sharedStrings.xml";
    QTest::newRow("relative with ..") << "xl/workbook.xml" << "../xl/worksheets/sheet1.xml" << "xl/worksheets/sheet1.xml"
                                      << "./sharedStrings.xml";
    QTest::newRow("workbook part elsewhere") << "book/main.xml" << "data/s1.xml" << "book/data/s1.xml" << "texts.xml";
    QTest::newRow("part name in other case") << "xl/workbook.xml" << "worksheets/Sheet1.XML" << "xl/worksheets/sheet1.xml"
                                             << "sharedStrings.xml";
    QTest::newRow("percent-encoded name") << "xl/workbook.xml" << "worksheets/my%20sheet.xml" << "xl/worksheets/my sheet.xml"
                                          << "sharedStrings.xml";
}

void tst_CWorkbook::relationshipTargets()
{
    QFETCH(QString, workbookPart);
    QFETCH(QString, sheetTarget);
    QFETCH(QString, sheetPart);
    QFETCH(QString, sstTarget);
    // The data tag names the file, so each row writes its own package.
    const QString path = Path(QStringLiteral("targets-%1.xlsx").arg(QTest::currentDataTag()));
    // Named "Parameter" so the lookups through P below find it.
    const RawSheet sheet{QStringLiteral("Parameter"), sheetTarget, sheetPart,
                         "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>16</v></c></row>"};
    QVERIFY(WriteZip(path, RawPackage({sheet}, "<si><t>Hello</t></si>", workbookPart, sstTarget)));
    const auto wb = OpenOk(path);
    QVERIFY(wb);
    // A1 is read through the shared strings, so this checks that the sst target was resolved; B1
    // checks that the sheet part itself was found.
    QCOMPARE(wb->Cell(P, 1, 1).text, QStringLiteral("Hello"));
    QCOMPARE(wb->Cell(P, 1, 2).number, 16.0);
}

void tst_CWorkbook::sheetsByName()
{
    const auto wb = OpenOk(Path("order.xlsx"));
    QVERIFY(wb);

    // SheetNames follows the order in the workbook, not the order the names are looked up.
    QCOMPARE(wb->SheetNames(), QStringList({A, O, QStringLiteral("Notes"), M, P}));
    for (const QString &name : {P, M, O, A})
        QCOMPARE(wb->Cell(name, 1, 1).text, name.toLower());
    QVERIFY(wb->HasSheet(QStringLiteral("Notes")));
    // Sheet names are matched as the spreadsheet program does, ignoring case.
    QVERIFY(wb->HasSheet(QStringLiteral("PARAMETER")));
    QCOMPARE(wb->Cell(QStringLiteral("parameter"), 1, 1).text, QStringLiteral("parameter"));
    QVERIFY(!wb->HasSheet(QStringLiteral("Missing")));
    QVERIFY(!wb->HasSheet(QString()));
    // An unknown sheet gives an Empty cell instead of an error.
    QCOMPARE(wb->Cell(QStringLiteral("Missing"), 1, 1).kind, CellKind::Empty);
}

// Positions that lie outside minimal.xlsx's used area (rows 1 to 8, columns 1 to 11); zero,
// negative and INT_MAX indexes are included and must still give Empty.
void tst_CWorkbook::outsideUsedArea_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::newRow("row 0") << 0 << 1;
    QTest::newRow("column 0") << 1 << 0;
    QTest::newRow("negative") << -1 << -1;
    QTest::newRow("below the last row") << 9 << 1;
    QTest::newRow("right of the last column") << 1 << 12;
    QTest::newRow("far away") << 1048577 << 16385;
    QTest::newRow("largest int") << INT_MAX << INT_MAX;
}

void tst_CWorkbook::outsideUsedArea()
{
    QFETCH(int, row);
    QFETCH(int, col);
    const auto wb = OpenOk(Path("minimal.xlsx"));
    QVERIFY(wb);
    // These two checks prove the expected file was opened, so the Empty below cannot come from
    // reading the wrong workbook.
    QCOMPARE(wb->Cell(P, 8, 1).text, QStringLiteral("SECTION_END"));  // the used area ends at row 8, column K
    QCOMPARE(wb->Cell(P, 3, 11).kind, CellKind::Number);
    const CellValue cell = wb->Cell(P, row, col);
    QCOMPARE(cell.kind, CellKind::Empty);
    QVERIFY(cell.text.isEmpty());
}

void tst_CWorkbook::openpyxlFixture_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<CellKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    const auto kT = CellKind::Text, kN = CellKind::Number, kO = CellKind::Other, kE = CellKind::Empty;
    QTest::newRow("header") << P << 1 << 1 << kT << "Code" << 0.0;
    QTest::newRow("group row") << P << 2 << 1 << kT << "P0 Basic Settings" << 0.0;
    QTest::newRow("group row, no name") << P << 2 << 2 << kE << "" << 0.0;
    QTest::newRow("range with line feeds") << P << 3 << 3 << kT << "0: Position mode\n1: Speed mode\n2: Torque mode" << 0.0;
    // A default stored as text stays Text even though it holds digits.
    QTest::newRow("default as text") << P << 3 << 4 << kT << "5" << 0.0;
    QTest::newRow("mark") << P << 3 << 5 << kT << QString::fromUtf8("\xE2\x98\x85") << 0.0;
    QTest::newRow("no unit") << P << 3 << 6 << kE << "" << 0.0;
    QTest::newRow("address 0") << P << 3 << 11 << kN << "" << 0.0;
    QTest::newRow("negative minimum") << P << 4 << 9 << kN << "" << -3000.0;
    // An inline string with no text reads as Empty, not as an empty Text.
    QTest::newRow("empty text written as an empty inline string") << P << 4 << 5 << kE << "" << 0.0;
    QTest::newRow("date") << P << 5 << 8 << kN << "" << 45352.0;
    QTest::newRow("logical value") << P << 5 << 9 << kO << "" << 0.0;
    QTest::newRow("formula without cached result") << P << 5 << 10 << kE << "" << 0.0;
    QTest::newRow("fraction") << P << 5 << 11 << kN << "" << 12.7;
    QTest::newRow("end row") << P << 6 << 1 << kT << "SECTION_END" << 0.0;
    QTest::newRow("register as text") << O << 2 << 2 << kT << "4096" << 0.0;
    QTest::newRow("padding and entities") << O << 3 << 1 << kT << "  padded & <escaped>  " << 0.0;
    QTest::newRow("register as number") << O << 4 << 2 << kN << "" << 4098.0;
    QTest::newRow("line feed") << O << 4 << 1 << kT << "Two\nlines" << 0.0;
}

void tst_CWorkbook::openpyxlFixture()
{
    // Fixtures are read from the source tree, not from the temporary folder.
    const QString path = m_strSourceDir + QStringLiteral("/tests/data/openpyxl_fixture.xlsx");
    // What the fixture is there for: absolute targets and inline strings.
    const auto part = [&path](const char *name) {
        QuaZipFile f(path, QString::fromLatin1(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The fixture must really hold an absolute sheet target and inline strings, or the rows below
    // would not test them.
    QVERIFY(part("xl/_rels/workbook.xml.rels").contains("Target=\"/xl/worksheets/sheet2.xml\""));
    QVERIFY(part("xl/worksheets/sheet3.xml").contains("t=\"inlineStr\""));
    const auto wb = OpenOk(path);
    QVERIFY(wb);
    QCOMPARE(wb->SheetNames(), QStringList({QStringLiteral("Notes"), P, O}));
    QFETCH(QString, sheet);
    QFETCH(int, row);
    QFETCH(int, col);
    CheckCell(*wb, sheet, row, col);
}

// The legacy .xls fixture goes through the same Open call. Dates come back as serial numbers here
// too, including values before March 1900.
void tst_CWorkbook::xlsFixture_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<CellKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    const auto kT = CellKind::Text, kN = CellKind::Number, kE = CellKind::Empty;
    QTest::newRow("header") << P << 1 << 1 << kT << "Code" << 0.0;
    QTest::newRow("text") << P << 2 << 2 << kT << "Control mode" << 0.0;
    QTest::newRow("line feed") << P << 2 << 3 << kT << "0: Position mode\n1: Speed mode" << 0.0;
    QTest::newRow("digits as text") << P << 2 << 4 << kT << "5" << 0.0;
    QTest::newRow("mark") << P << 2 << 5 << kT << QString::fromUtf8("\xE2\x98\x85") << 0.0;
    QTest::newRow("empty cell inside the used area") << P << 2 << 6 << kE << "" << 0.0;
    QTest::newRow("whole number") << P << 2 << 8 << kN << "" << 2.0;
    QTest::newRow("negative number") << P << 2 << 9 << kN << "" << -3000.0;
    QTest::newRow("fraction") << P << 2 << 10 << kN << "" << 12.7;
    QTest::newRow("65535") << P << 2 << 11 << kN << "" << 65535.0;
    QTest::newRow("date as serial number") << P << 3 << 2 << kN << "" << 45352.0;
    QTest::newRow("date and time as serial number") << P << 3 << 3 << kN << "" << 45352.75;
    QTest::newRow("date before March 1900") << P << 3 << 4 << kN << "" << 59.0;
    QTest::newRow("end row") << P << 4 << 1 << kT << "SECTION_END" << 0.0;
    QTest::newRow("outside the used area") << P << 2 << 12 << kE << "" << 0.0;
    QTest::newRow("code as number") << A << 3 << 1 << kN << "" << 0.0;
    QTest::newRow("other sheet's text") << A << 3 << 2 << kT << "stop" << 0.0;
}

void tst_CWorkbook::xlsFixture()
{
    const auto wb = OpenOk(m_strSourceDir + QStringLiteral("/tests/data/xls_fixture.xls"));
    QVERIFY(wb);
    // Only two sheets, in workbook order, alphabetical here as it happens.
    QCOMPARE(wb->SheetNames(), QStringList({A, P}));
    QFETCH(QString, sheet);
    QFETCH(int, row);
    QFETCH(int, col);
    CheckCell(*wb, sheet, row, col);
}

// Each row holds a file path and a word the error sentence must contain. The files are written
// while the data is built, so they exist before any row runs.
void tst_CWorkbook::badInputs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("says");  // a word the error sentence must hold

    // Writes the bytes unchanged, for files that are not valid zips at all.
    const auto add = [this](const char *tag, const QString &file, const QByteArray &bytes, const char *says) {
        const QString path = Path(file);
        QVERIFY(WriteFile(path, bytes));
        QTest::newRow(tag) << path << QString::fromLatin1(says);
    };
    const auto addZip = [this](const char *tag, const QString &file, const Files &files, const char *says) {
        const QString path = Path(file);
        QVERIFY(WriteZip(path, files));
        QTest::newRow(tag) << path << QString::fromLatin1(says);
    };

    // 4000 bytes from a fixed formula, with values 0 to 250, identical on every run.
    QByteArray garbage;
    for (int i = 0; i < 4000; ++i)
        garbage += char((i * 7919 + 13) % 251);
    // Valid files serve as the base for truncation and byte edits.
    const QByteArray validXlsx = ReadFile(Path("minimal.xlsx"));
    const QByteArray validXls = ReadFile(m_strSourceDir + QStringLiteral("/tests/data/xls_fixture.xls"));
    // A missing or unreadable file would give empty bytes; the size checks stop the rows from
    // silently testing something else.
    QVERIFY(validXlsx.size() > 1000);
    QVERIFY(validXls.size() > 1000);

    add("empty file", "empty.dat", QByteArray(), "empty");
    add("text file", "text.dat", "Code\tName\nP0.00\tControl mode\n", "not a workbook");
    add("one byte", "one.dat", "P", "not a workbook");
    // The "PK" prefix makes the file look like a zip, so the error must say damaged rather than
    // "not a workbook".
    add("PK and garbage", "pk.dat", "PK" + garbage, "damaged");
    add("truncated zip", "truncated.xlsx", validXlsx.left(validXlsx.size() / 2), "damaged");
    // Cutting the last 10 bytes truncates the end-of-central-directory record, which is at least
    // 22 bytes long at the end of a zip.
    add("zip cut before its directory end", "cut.xlsx", validXlsx.left(validXlsx.size() - 10), "damaged");
    addZip("zip without workbook part", "plainzip.zip", {{QStringLiteral("hello.txt"), "hello"}}, "no workbook part");
    // The workbook part has a .bin name, which must be reported as the binary format.
    addZip("binary workbook (.xlsb)", "binary.xlsb",
           RawPackage({Sheet1("")}, QByteArray(), QStringLiteral("xl/workbook.bin")), "binary format");
    // The <c> element is never closed.
    addZip("sheet XML not well-formed", "badxml.xlsx",
           RawPackage({Sheet1("<row r=\"1\"><c r=\"A1\"><v>1</v></row>")}), "not valid XML");
    // Index 5 points past the single shared string.
    addZip("text index past the shared strings", "sst.xlsx",
           RawPackage({Sheet1("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>")}, "<si><t>only</t></si>"), "missing");
    addZip("cell reference not valid", "badref.xlsx",
           RawPackage({Sheet1("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>")}), "cell named");
    addZip("row number not valid", "badrow.xlsx",
           RawPackage({Sheet1("<row r=\"x\"><c><v>1</v></c></row>")}), "row numbered");
    // The relationship names a part that the zip does not hold.
    addZip("sheet part missing", "nopart.xlsx",
           RawPackage({{P, QStringLiteral("worksheets/sheet1.xml"), QString(), QByteArray()}}), "missing");
    // The part exists, but no relationship names it.
    addZip("sheet without relationship", "norel.xlsx",
           RawPackage({{P, QString(), QStringLiteral("xl/worksheets/sheet1.xml"), QByteArray()}}), "names no part");
    {
        // A stored part whose text no longer matches its check sum.
        const QString path = Path("crc.xlsx");
        // Stored uncompressed so the digits can be found in the file bytes.
        QVERIFY(WriteZip(path, RawPackage({Sheet1("<row r=\"1\"><c r=\"A1\"><v>12345</v></c></row>")}), true));
        QByteArray bytes = ReadFile(path);
        const int at = bytes.indexOf("12345");
        QVERIFY(at > 0);
        // Changing one digit keeps the size but no longer matches the stored check sum.
        bytes[at] = '9';
        QVERIFY(WriteFile(path, bytes));
        QTest::newRow("part with wrong check sum") << path << QStringLiteral("damaged");
    }
    add("compound file signature and garbage", "cfb.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + garbage, "damaged");
    // Only the first 512 bytes of a valid .xls, so the header is present but nothing after it.
    add("compound file header only", "cfbhead.xls", validXls.left(512), "damaged");
    add("truncated xls", "truncated.xls", validXls.left(validXls.size() / 2), "damaged");
    {
        // The sheet's DIMENSION record (BIFF8, 0x0200) claiming four billion rows.
        QByteArray bytes = validXls;
        const int at = bytes.indexOf(QByteArray("\x00\x02\x0E\x00", 4));
        QVERIFY(at > 0);
        const char huge[4] = {'\xF0', '\xFF', '\xFF', '\xFF'};
        bytes.replace(at + 8, 4, huge, 4);
        add("xls claiming four billion rows", "huge.xls", bytes, "damaged");
    }
    {
        // One byte of the compound file's sector chain changed: the .xls reader crashes on
        // it, which must cost a message, not the program.
        QByteArray bytes = validXls;
        QVERIFY(bytes.size() > 1906);
        // The byte is checked against its expected value first, so a changed fixture fails here
        // instead of editing the wrong place.
        QCOMPARE(int(quint8(bytes[1906])), 0x02);
        bytes[1906] = char(0x3D);
        add("xls whose reader crashes", "crash.xls", bytes, "damaged");
    }
    // A path under a folder that does not exist.
    QTest::newRow("no such file") << Path("no/such/file.dat") << QStringLiteral("cannot be opened");
    // The temporary folder itself, which is a folder, not a file.
    QTest::newRow("folder") << m_dir.path() << QStringLiteral("folder");
}

void tst_CWorkbook::badInputs()
{
    QFETCH(QString, path);
    QFETCH(QString, says);
    QString error;
    const std::unique_ptr<CWorkbook> wb = CWorkbook::Open(path, &error);
    QVERIFY(!wb);
    QVERIFY2(error.contains(says, Qt::CaseInsensitive), qPrintable(error));
    // Every error must end with a full stop.
    QVERIFY2(error.endsWith(u'.'), qPrintable(error));  // a sentence for the message box
    // Opening again gives the same answer: nothing is left half open.
    QString again;
    // The same file is opened a second time, and the error text must match the first exactly.
    QVERIFY(!CWorkbook::Open(path, &again));
    QCOMPARE(again, error);
}

// Sheets the load does not ask for are not unpacked: a damaged one costs nothing.
void tst_CWorkbook::onlyWantedSheetsRead()
{
    const QString path = Path("wanted.xlsx");
    const QByteArray cell = "<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>";
    // Notes holds an invalid reference, PARAMETER is valid, and Broken has a relationship but no
    // stored part.
    QVERIFY(WriteZip(path, RawPackage({{QStringLiteral("Notes"), QStringLiteral("worksheets/n.xml"),
                                        QStringLiteral("xl/worksheets/n.xml"), "<row><c r=\"1A\"/></row>"},
                                       {QStringLiteral("PARAMETER"), QStringLiteral("worksheets/p.xml"),
                                        QStringLiteral("xl/worksheets/p.xml"), cell},
                                       {QStringLiteral("Broken"), QStringLiteral("worksheets/missing.xml"), QString(), QByteArray()}})));
    QString error;
    // P matches PARAMETER ignoring case; M is absent and that is not an error.
    const auto wb = CWorkbook::Open(path, &error, {P, M});
    QVERIFY2(wb, qPrintable(error));
    QVERIFY(error.isEmpty());
    // Only loaded sheets are listed, spelled as in the workbook.
    QCOMPARE(wb->SheetNames(), QStringList({QStringLiteral("PARAMETER")}));
    QCOMPARE(wb->Cell(P, 1, 1).number, 5.0);
    QVERIFY(!wb->HasSheet(M));
    // Asked for, the damaged sheet is read and refused.
    QVERIFY(!CWorkbook::Open(path, &error, {QStringLiteral("Notes")}));
    QVERIFY2(error.contains(QLatin1String("cell named")), qPrintable(error));
    // Without a filter every sheet is read, so the damaged ones make the open fail.
    QVERIFY(!CWorkbook::Open(path, &error));
}

// A crafted package must not keep the reader busy or fill memory: what it unpacks is
// counted over all parts read, and beyond the limit it is refused as damaged.
void tst_CWorkbook::unpackedLimit_data()
{
    // Every sheet names the same part, so reading it once per sheet multiplies what is unpacked.
    QTest::addColumn<int>("sheets");       // sheets listed, all naming one part
    QTest::addColumn<qint64>("partBytes"); // that part's size unpacked
    QTest::addColumn<bool>("opens");
    const qint64 limit = CXlsxWorkbook::UNPACKED_LIMIT;
    // The 64 KiB margin leaves room for the other, small parts, since they are counted too.
    QTest::newRow("one sheet just within the limit") << 1 << limit - 64 * 1024 << true;
    QTest::newRow("one sheet beyond the limit") << 1 << limit + 1 << false;
    // Four reads of limit/4 - 64 KiB total limit - 256 KiB, which stays within.
    QTest::newRow("four sheets naming one part, within") << 4 << limit / 4 - 64 * 1024 << true;
    // Four reads of limit/3 add up to more than the limit, even though each read alone is below
    // it.
    QTest::newRow("four sheets naming one part, beyond in sum") << 4 << limit / 3 << false;
    // Only the four listed names are asked for, and those four reads already exceed the limit;
    // sheets 5 to 40 matter only for the unfiltered open.
    QTest::newRow("forty sheets naming one part") << 40 << limit / 3 << false;
}

void tst_CWorkbook::unpackedLimit()
{
    QFETCH(int, sheets);
    QFETCH(qint64, partBytes);
    QFETCH(bool, opens);
    QList<RawSheet> list;
    const QStringList names{P, M, O, A};
    for (int i = 0; i < sheets; ++i) {
        // Past the four known names, sheets are called Sheet4, Sheet5 and so on.
        const QString name = i < names.size() ? names[i] : QStringLiteral("Sheet%1").arg(i);
        // Only the first names the part to store: the others share it.
        list.append({name, QStringLiteral("worksheets/big.xml"), i == 0 ? QStringLiteral("xl/worksheets/big.xml") : QString(),
                     QByteArray()});
    }
    Files files = RawPackage(list);
    for (auto &f : files) {
        if (f.first == QLatin1String("xl/worksheets/big.xml")) {
            const int cut = f.second.indexOf("</sheetData>");
            // Spaces are inserted before </sheetData> so the part is exactly partBytes long;
            // spaces compress well, so the zip stays small while its unpacked size is large.
            f.second.insert(cut, QByteArray(partBytes - f.second.size(), ' '));
            QCOMPARE(qint64(f.second.size()), partBytes);
        }
    }
    const QString path = Path(QStringLiteral("limit-%1.xlsx").arg(QTest::currentDataTag()));
    QVERIFY(WriteZip(path, files));
    QString error;
    // Asks only for the four known names.
    const auto wb = CWorkbook::Open(path, &error, names);
    QCOMPARE(bool(wb), opens);
    if (opens) {
        // The first `sheets` names, for example just {P} when there is one sheet.
        QCOMPARE(wb->SheetNames(), names.mid(0, sheets));
    } else {
        // Integer division, so the message must hold the whole number of MiB of the limit.
        const QString mb = QStringLiteral("%1 MB").arg(CXlsxWorkbook::UNPACKED_LIMIT / (1024 * 1024));
        QVERIFY2(error.contains(QLatin1String("damaged")) && error.contains(mb), qPrintable(error));
        // Every sheet, as a tool that lists them would ask: refused the same way.
        QVERIFY(!CWorkbook::Open(path, &error));
        QVERIFY2(error.contains(mb), qPrintable(error));
    }
}

// The demo series as the build writes it into the program folder.
void tst_CWorkbook::parseBenchmark()
{
    std::unique_ptr<CWorkbook> wb;
    QBENCHMARK {
        QString error;
        wb = CWorkbook::Open(Path("big.xlsx"), &error);
    }
    QVERIFY(wb);
    // Row 2000 is checked to prove the whole sheet was read, not just its start.
    QCOMPARE(wb->Cell(P, 2000, 1).text, QStringLiteral("P20.00"));
    QCOMPARE(wb->Cell(P, 2000, 3).text, QStringLiteral("0: Off\n1: On\n2: Auto"));
    QCOMPARE(wb->Cell(P, 1999, 11).number, 1999.0);
}

// Runs without a GUI application object; the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_CWorkbook)
#include "tst_CWorkbook.moc"
