#pragma once
#include <QDataStream>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

// A definition workbook parsed into memory once, when loading begins. The load steps then
// read cells one by one. The file's format is known from its first bytes: "PK" is an
// .xlsx/.xlsm package, D0 CF 11 E0 an .xls compound file.

enum class CellKind { Empty, Text, Number, Other };  // Other: logical value, error

struct CellValue {
    CellKind kind = CellKind::Empty;
    QString text;       // for Text
    double number = 0;  // for Number
};

class CWorkbook
{
public:
    virtual ~CWorkbook() = default;

    // Opens and parses the file. On failure returns nullptr and sets *error to a sentence
    // that says what is wrong (not a workbook, damaged package, ...). sheets: the sheets
    // to read, matched as HasSheet does (the others are left out); empty for all.
    static std::unique_ptr<CWorkbook> Open(const QString &path, QString *error,
                                           const QStringList &sheets = {});

    // Sheet names are matched as the spreadsheet program does: exactly, else ignoring case.
    virtual bool HasSheet(const QString &name) const;
    // Row and column are 1-based, as in the sheet. A cell outside the used area is Empty.
    virtual CellValue Cell(const QString &sheet, int row, int col) const;

    // The sheet names in workbook order.
    QStringList SheetNames() const { return m_SheetOrder; }

protected:
    CWorkbook() = default;

    // Only cells that hold something are kept; a missing key reads as Empty.
    using SheetCells = QHash<quint64, CellValue>;
    static quint64 CellKey(int row, int col) { return (quint64(quint32(row)) << 32) | quint32(col); }

    // Indexes into names of the sheets wanted, each matched as HasSheet does, in the
    // order of wanted; every index when wanted is empty.
    static QList<int> PickSheets(const QStringList &names, const QStringList &wanted);

    // Adds a sheet (or returns the one of that name) for the parser to fill.
    SheetCells &AddSheet(const QString &name);

    // A parse handed over from another process: quint32 sheets; for each its name and
    // quint32 cells, then each cell as WriteCell writes it.
    static void WriteCell(QDataStream &out, quint64 key, const CellValue &cell);
    bool ReadCells(QDataStream &in);

private:
    const SheetCells *FindSheet(const QString &name) const;

    QHash<QString, SheetCells> m_Sheets;
    QHash<QString, QString> m_FoldedNames;  // case-folded name -> name
    QStringList m_SheetOrder;
};
