#pragma once
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// Builds a small .xlsx in a test with libxlsxwriter: set cells, then Save.
// A QString value is written as a text cell, a number as a numeric cell, a bool as a
// logical cell.
class WorkbookBuilder
{
public:
    void Set(const QString &sheet, int row, int col, const QVariant &value);  // 1-based
    // Writes a whole row from column A on; a null QVariant leaves the cell empty.
    void Row(const QString &sheet, int row, const QVariantList &cells);
    void AddSheet(const QString &sheet);  // an empty sheet
    bool Save(const QString &path) const;

    // A complete, valid series workbook: two groups of parameters, Monitor, Operation
    // and AlarmCode sheets with their end rows.
    static WorkbookBuilder Minimal();

private:
    QStringList m_order;
    QMap<QString, QMap<QPair<int, int>, QVariant>> m_cells;
};
