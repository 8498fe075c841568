#pragma once
#include <QList>
#include <QString>
#include <QVariant>

// WorkbookBuilder run in a child process (mkworkbook). libxlsxwriter and the QuaZip of the
// workbook reader each bring a minizip with the same function names, so a process that
// holds both writes or reads broken packages; the tests that build a workbook and then
// load it therefore write it from a separate process. Same calls as WorkbookBuilder.
class WorkbookFile
{
public:
    void Set(const QString &sheet, int row, int col, const QVariant &value);  // 1-based
    void Row(const QString &sheet, int row, const QVariantList &cells);      // null: empty cell
    void AddSheet(const QString &sheet);
    bool Save(const QString &path) const;

    // WorkbookBuilder::Minimal(), with whatever is set afterwards on top.
    static WorkbookFile Minimal();

private:
    struct Op {
        QString sheet;
        int row = 0;  // 0: add the sheet only
        int col = 0;
        QVariant value;
    };
    bool m_bMinimal = false;
    QList<Op> m_Ops;
};
