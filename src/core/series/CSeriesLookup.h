#pragma once
#include "core/line/CBlockReader.h"
#include "core/series/CDefinitionTables.h"
#include <QList>
#include <QString>

// What the tool knows of a parameter row or a register of the loaded series: codes,
// names, units, registers and values as the parameter list shows them, and which
// parameter or monitor value a register on the line holds. The command line and the
// traffic monitor both ask here. It only reads the tables, so any thread may ask.
class CSeriesLookup
{
public:
    explicit CSeriesLookup(const CDefinitionTables &defs) : m_lookDefs(defs) {}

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
    // Two raw values are the same setting in the drive (CWriteRule::SameValue): 65531 and
    // -5 on a 16-bit row whose minimum is negative, never 131067 and 65531.
    bool SameValue(int row, qint32 a, qint32 b) const;

    // Live values of the Operation sheet, for the monitor.
    int OperationRegister(int opRow) const;
    // The register a drive is first asked for when the bus is searched: the first one the
    // read-all reads (0 when the series has none).
    int ProbeRegister() const;

    // The parameter row whose value starts at register addr, -1 when none does.
    int ParamRowAt(int addr) const;
    // The Operation row of a monitor or command register (OP_SPEED, ..., OP_COMMAND, or
    // the row of the speed set-point in use), -1 when addr is none of them.
    int OperationRowAt(int addr) const;
    // The name the Operation sheet gives that row: "Speed read-out".
    QString OperationName(int opRow) const;

private:
    const CDefinitionTables &m_lookDefs;
};
