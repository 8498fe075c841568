#pragma once
#include <QString>
#include <QVector>

class CCommEngine;
struct CDefinitionTables;

// Which rows of a comparison with the drive may be checked for download, and whether a
// download of the checked rows may start. The rules are those of the list's modify
// marks: "●" rows are never changed, "★" rows only while the drive reports stopped.
class CRowSelection
{
public:
    // Whether row may be checked now; *why (when given) says why not, as a tooltip.
    static bool CanCheck(const CDefinitionTables &defs, int row, bool servoRunning, QString *why = nullptr);
    // The box text that refuses a download of rows now, empty when it may go ahead: the
    // port open, no batch running, the drive stopped for "★" rows, and a parameter set
    // in the list, as for downloading all parameters.
    static QString DownloadRefusal(const CDefinitionTables &defs, const CCommEngine &engine, const QVector<int> &rows);
    // One flag per parameter row (PARAM_ROWS) for the rows given.
    static void Mask(const QVector<int> &rows, quint8 *mask);
};
