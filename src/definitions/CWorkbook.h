#pragma once
#include <QString>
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

    // Opens and parses the whole file. On failure returns nullptr and sets *error to a
    // sentence that says what is wrong (not a workbook, damaged package, ...).
    static std::unique_ptr<CWorkbook> Open(const QString &path, QString *error);

    virtual bool HasSheet(const QString &name) const = 0;
    // Row and column are 1-based, as in the sheet. A cell outside the used area is Empty.
    virtual CellValue Cell(const QString &sheet, int row, int col) const = 0;
};
