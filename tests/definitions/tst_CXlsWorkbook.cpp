#include "core/series/CDefinitionTables.h"
#include "core/series/CLoadSequence.h"
#include "core/series/CXlsWorkbook.h"
#include "MessageRecorder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// The .xls reader's caps. A workbook beyond any of them is refused as damaged by the
// reader's child, in a sentence that names the cap, before the program takes more than
// REPLY_LIMIT bytes from it; one just within opens, and so does the largest definition
// workbook in use, through the whole start-up load. A file that keeps the reader busy is
// refused when the reader's time is up. The workbooks are written by
// make_crafted_workbooks.py --xls-caps, each just within or just beyond one cap.

namespace {
const QString P = QStringLiteral("Parameter");
const QString M = QStringLiteral("Monitor");
const QString O = QStringLiteral("Operation");
const QString A = QStringLiteral("AlarmCode");
const QStringList LOAD_SHEETS{P, M, O, A};
}  // namespace

class tst_CXlsWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void caps_data();
    void caps();
    void readerEndedInTime();
    void startupLoad_data();
    void startupLoad();

private:
    QString Path(const QString &name) const { return m_dir.filePath(name + QStringLiteral(".xls")); }
    QTemporaryDir m_dir;
};

void tst_CXlsWorkbook::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString source = qEnvironmentVariable("VQ_SOURCE_DIR");
    QVERIFY2(!source.isEmpty(), "VQ_SOURCE_DIR is not set (run the test through ctest)");
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(QStringLiteral(VQ_PYTHON),
                 {source + QStringLiteral("/tests/definitions/make_crafted_workbooks.py"), QStringLiteral("--xls-caps"),
                  m_dir.path()});
    QVERIFY2(script.waitForFinished(120000), qPrintable(script.errorString()));
    QCOMPARE(script.exitStatus(), QProcess::NormalExit);
    QCOMPARE(script.exitCode(), 0);
    // The script's caps are the reader's.
    QVERIFY(QFileInfo(Path("file-beyond")).size() > CXlsWorkbook::FILE_LIMIT);
    QVERIFY(QFileInfo(Path("file-within")).size() <= CXlsWorkbook::FILE_LIMIT);
}

void tst_CXlsWorkbook::caps_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("says");  // empty: the workbook opens
    // A cell of the Parameter sheet, when it opens, and what it holds (a number or a text).
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QVariant>("value");

    const auto refused = [](const char *tag, const char *file, const QString &says) {
        QTest::newRow(tag) << QString::fromLatin1(file) << says << 0 << 0 << QVariant();
    };
    const auto opens = [](const char *tag, const char *file, int row, int col, const QVariant &value) {
        QTest::newRow(tag) << QString::fromLatin1(file) << QString() << row << col << value;
    };
    const QString area = QStringLiteral("claim more than %1 cells").arg(CXlsWorkbook::AREA_LIMIT);
    opens("cells: 250000 over two sheets", "cells-within", 62498, 2, 249989.0);
    refused("cells: one more", "cells-beyond", QStringLiteral("more than %1 cells").arg(CXlsWorkbook::CELL_LIMIT));
    opens("texts: just under 16 MB handed over", "bytes-within", 1045, 1,
          QStringLiteral("Text 0 ").leftJustified(8000, u'a'));
    refused("texts: one shared text in more cells than 16 MB hold", "bytes-beyond",
            QStringLiteral("its cells hold more than 16 MB"));
    opens("used area: 65536 rows of 64 columns claimed", "area-within", 1, 1, 0.0);
    refused("used area: one column more claimed", "area-beyond", area);
    refused("used area: two sheets, beyond in sum", "area-beyond-in-sum", area);
    refused("used area: more rows than a sheet has", "rows-beyond", QStringLiteral("claims 65537 rows and 1 columns"));
    refused("used area: more columns than a sheet has", "columns-beyond", QStringLiteral("claims 1 rows and 257 columns"));
    opens("sheets: 1000", "sheets-within", 1, 1, 0.0);
    refused("sheets: 1001", "sheets-beyond", QStringLiteral("more than %1 sheets").arg(CXlsWorkbook::SHEET_LIMIT));
    opens("file: just under 16 MB", "file-within", 1, 1, 0.0);
    refused("file: over 16 MB", "file-beyond", QStringLiteral("the file is larger than 16 MB"));
    opens("largest layout in use: 2000 parameter rows", "real-layout", 1999, 1, QStringLiteral("SECTION_END"));
}

void tst_CXlsWorkbook::caps()
{
    QFETCH(QString, file);
    QFETCH(QString, says);
    QString error = QStringLiteral("not cleared");
    const std::unique_ptr<CWorkbook> wb = CWorkbook::Open(Path(file), &error, LOAD_SHEETS);
    if (says.isEmpty()) {
        QVERIFY2(wb, qPrintable(error));
        QVERIFY(error.isEmpty());
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QVariant, value);
        const CellValue cell = wb->Cell(P, row, col);
        if (value.typeId() == QMetaType::QString) {
            QCOMPARE(cell.kind, CellKind::Text);
            QCOMPARE(cell.text, value.toString());
        } else {
            QCOMPARE(cell.kind, CellKind::Number);
            QCOMPARE(cell.number, value.toDouble());
        }
        return;
    }
    QVERIFY(!wb);
    // The sentence of the cap, in the damaged-file warning: the reader refused the file
    // itself rather than being ended.
    QVERIFY2(error.startsWith(QLatin1String("The workbook is damaged")), qPrintable(error));
    QVERIFY2(error.contains(says), qPrintable(error));
    QVERIFY2(error.endsWith(u'.'), qPrintable(error));
    // Every sheet, as the simulated drive asks: refused the same way.
    QString all;
    QVERIFY(!CWorkbook::Open(Path(file), &all));
    QCOMPARE(all, error);
}

// FreeXL works for minutes on some files before any cap can be looked at (it counts a
// date's days one by one): the reader is ended when its time is up, and the file refused
// as damaged.
void tst_CXlsWorkbook::readerEndedInTime()
{
    QString error;
    QVERIFY(!CWorkbook::Open(Path(QStringLiteral("far-dates")), &error, LOAD_SHEETS));
    QCOMPARE(error, QStringLiteral("The file is damaged: reading it as an Excel 97-2003 workbook failed."));
}

void tst_CXlsWorkbook::startupLoad_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("says");  // empty: the load ends with every row read
    QTest::newRow("largest layout in use") << "real-layout" << QString();
    QTest::newRow("too many cells") << "cells-beyond"
                                    << QStringLiteral("The workbook is damaged or is not a definition workbook: it holds "
                                                      "more than %1 cells.").arg(CXlsWorkbook::CELL_LIMIT);
    QTest::newRow("used area claimed too large") << "area-beyond"
                                                 << QStringLiteral("The workbook is damaged or is not a definition "
                                                                   "workbook: the sheets it reads claim more than %1 cells.")
                                                        .arg(CXlsWorkbook::AREA_LIMIT);
}

// The start-up load: a workbook beyond a cap costs the damaged-file warning and nothing
// else; the largest layout loads every row.
void tst_CXlsWorkbook::startupLoad()
{
    QFETCH(QString, file);
    QFETCH(QString, says);
    const auto defs = std::make_unique<CDefinitionTables>();
    MessageRecorder boxes;
    CLoadSequence load(*defs);
    const bool begun = load.BeginLoad(Path(file), m_dir.filePath(QStringLiteral("Config.bin")));
    if (says.isEmpty()) {
        QVERIFY(begun);
        CLoadSequence::StepResult r = CLoadSequence::LOAD_RUNNING;
        for (int tick = 0; tick < 10000 && r == CLoadSequence::LOAD_RUNNING; ++tick)
            r = load.Step();
        QCOMPARE(r, CLoadSequence::LOAD_DONE);
        QVERIFY2(boxes.m_Shown.isEmpty(), qPrintable(boxes.Texts().join(u'\n')));
        QCOMPARE(defs->m_nParamCount, 1998);  // the header and 1997 rows before the end row
        QCOMPARE(defs->m_ParamText[1997][PT_CODE], QStringLiteral("P19.96"));
        QCOMPARE(defs->m_ParamText[1996][PT_RANGE], QStringLiteral("0: Off\n1: On\n2: Auto"));
        QCOMPARE(defs->m_ParamNum[1997][PN_ADDR], 1997);
        return;
    }
    QVERIFY(!begun);
    QCOMPARE(boxes.m_Shown.size(), 1);
    QCOMPARE(boxes.m_Shown[0].caption, QStringLiteral("Warning"));
    QCOMPARE(boxes.m_Shown[0].text, QStringLiteral("The servo definition file %1 cannot be read. %2")
                                        .arg(QDir::toNativeSeparators(Path(file)), says));
    QCOMPARE(defs->m_bLoading, 0);
    QVERIFY(!load.IsOpen());
}

QTEST_GUILESS_MAIN(tst_CXlsWorkbook)
#include "tst_CXlsWorkbook.moc"
