#pragma once
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// Builds a small .xlsx in a test: set cells, then Save. A QString value is written as a
// text cell, a number as a numeric cell, a bool as a logical cell.
// Save runs mkworkbook (libxlsxwriter) as a child process: libxlsxwriter's minizip and the
// one inside QuaZip export the same function names, so a process that holds both the
// writer and the tool's workbook reader writes or reads broken packages.
class WorkbookBuilder
{
public:
    // 1-based; a null QVariant empties the cell.
    void Set(const QString &sheet, int row, int col, const QVariant &value);
    // Writes a whole row from column A on; a null QVariant leaves the cell empty.
    void Row(const QString &sheet, int row, const QVariantList &cells);
    void AddSheet(const QString &sheet);  // an empty sheet
    bool Save(const QString &path) const;

    // The cells as a stream for mkworkbook, and back.
    QByteArray Serialize() const;
    static bool Deserialize(const QByteArray &bytes, WorkbookBuilder *out);
    const QStringList &Sheets() const { return m_order; }
    QMap<QPair<int, int>, QVariant> Cells(const QString &sheet) const { return m_cells.value(sheet); }

    // A complete, valid series workbook: two groups of parameters, Monitor, Operation
    // and AlarmCode sheets with their end rows.
    static WorkbookBuilder Minimal();

private:
    QStringList m_order;
    QMap<QString, QMap<QPair<int, int>, QVariant>> m_cells;
};
