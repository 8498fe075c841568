#pragma once
#include "comm/CBlockReader.h"
#include "definitions/CDefinitionTables.h"
#include <QList>
#include <QString>
#include <memory>

class CProgramFolders;

// The series knowledge of the command line: the definitions loaded from the workbook as
// the window loads them, and what the commands ask of a parameter row.
class CCliSeries
{
public:
    CCliSeries();
    ~CCliSeries();

    // Loads the series' workbook (workbook, or the series' own in the Inverter folder) to
    // its end; false with the load's own message in *error.
    bool Load(const CProgramFolders &folders, const QString &workbook, QString *error);

    const CDefinitionTables &Defs() const { return *m_pDefs; }
    CDefinitionTables &Defs() { return *m_pDefs; }

    // The row of a parameter code ("P1.10", any case), -1 when the series has none.
    int FindCode(const QString &code) const;
    // Registers of a row as the window reads it: 1 or 2, 0 for a row without a register.
    int Registers(int row) const;
    // Every row the window's read-all reads, in table order.
    QList<int> ReadableRows() const;
    // A row the window's download writes: a register and a mark other than ●.
    bool IsDownloaded(int row) const;
    bool IsNeverChanged(int row) const;  // ●
    bool IsStoppedOnly(int row) const;   // ★
    REG_ITEM Item(int row) const;
    QList<REG_ITEM> Items(const QList<int> &rows) const;

    QString Code(int row) const;
    QString Name(int row) const;
    QString Unit(int row) const;  // empty when the row has none
    // The value as the parameter list shows it, without its unit.
    QString ValueText(int row, qint32 raw) const;
    // Two raw values are the same in the drive: a 16-bit row keeps the low 16 bits.
    bool SameValue(int row, qint32 a, qint32 b) const;

    // Live values of the Operation sheet, for the monitor.
    int OperationRegister(int opRow) const;

private:
    std::unique_ptr<CDefinitionTables> m_pDefs;
};
