#pragma once
#include "core/series/CWorkbook.h"
#include <QStringList>

// An Excel 97-2003 workbook (BIFF records in a compound file), read through FreeXL.
class CXlsWorkbook : public CWorkbook
{
public:
    CXlsWorkbook() = default;

    // Parses the file; false with a sentence in *error when it cannot be read. FreeXL can
    // crash or hang on a damaged compound file, so the parse runs in a child process, the
    // reader program READER_NAME beside this program (or in its libexec folder when
    // installed): a damaged workbook then costs a message, not the program.
    // sheets: the sheets to read (matched as HasSheet does); empty for every sheet.
    bool Load(const QString &path, QString *error, const QStringList &sheets = {});
    // The parse itself, in this process.
    bool Parse(const QString &path, QString *error, const QStringList &sheets = {});

    // The reader program's main: parses argv[1] (sheets in argv[2..]) and writes the
    // result to standard output for Load.
    static int ReaderMain(int argc, char **argv);
    // Where Load finds the reader program; empty when it is not there.
    static QString ReaderPath();
    static const char *const READER_NAME;

    // FreeXL hands dates and times over as text ("2024-03-01", "2024-03-01 12:30:00",
    // "12:30:00"); the sheet holds the serial number behind them, which is what a
    // spreadsheet program's cell value gives. date1904: the workbook counts from 1904.
    static bool SerialFromText(const char *text, bool date1904, double *serial);
};
