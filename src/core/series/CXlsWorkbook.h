#pragma once
#include "core/series/CWorkbook.h"
#include "core/series/CXlsxWorkbook.h"
#include <QByteArray>
#include <QStringList>

// An Excel 97-2003 workbook (BIFF records in a compound file), read through FreeXL.
class CXlsWorkbook : public CWorkbook
{
public:
    CXlsWorkbook() = default;

    // Parses the file; false with a sentence in *error when it cannot be read. FreeXL can
    // crash or hang on a damaged compound file, so the parse runs in a child process, the
    // reader program READER_NAME beside this program (or in its libexec folder when
    // installed): a damaged workbook then costs a message, not the program. The child has
    // PARSE_LIMIT_MS to answer and may hand over REPLY_LIMIT bytes; beyond either it is
    // ended and the file refused as damaged.
    // sheets: the sheets to read (matched as HasSheet does); empty for every sheet.
    bool Load(const QString &path, QString *error, const QStringList &sheets = {});

    // The parse itself, as the reader program runs it: the cells of the sheets wanted, in
    // the form Load reads, into *reply. False with a sentence in *error when the file
    // cannot be read or goes beyond one of the caps below.
    static bool Parse(const QString &path, const QStringList &sheets, QByteArray *reply, QString *error);

    // The reader program's main: parses argv[1] (sheets in argv[2..]) and writes the
    // answer to standard output for Load.
    static int ReaderMain(int argc, char **argv);
    // Where Load finds the reader program; empty when it is not there.
    static QString ReaderPath();
    static const char *const READER_NAME;

    // The caps, as the .xlsx reader has them. A definition workbook of 2000 parameter rows
    // is a file of about 400 kB with some 22 000 cells that hand over in about 1 MB.
    // An .xls file is not packed: its size is what the reader takes in.
    static constexpr qint64 FILE_LIMIT = CXlsxWorkbook::UNPACKED_LIMIT;
    // What the child hands over (the program takes no more).
    static constexpr qint64 REPLY_LIMIT = CXlsxWorkbook::UNPACKED_LIMIT;
    // Cells holding something, over the sheets read.
    static constexpr qint64 CELL_LIMIT = CXlsxWorkbook::CELL_LIMIT;
    // FreeXL finds a sheet by walking its list of sheets, so that opening a workbook takes
    // time with the square of its sheets (10 000 take over a second); a definition
    // workbook has four and perhaps a few notes.
    static constexpr int SHEET_LIMIT = 1000;
    // FreeXL keeps every place of a sheet's used area (16 bytes each, filled or not), and
    // the reader looks at each of them: the used areas of the sheets read, rows times
    // columns, at most 65536 rows of 64 columns in all.
    static constexpr qint64 AREA_LIMIT = 65536LL * 64;
    // An Excel 97-2003 sheet's rows and columns.
    static constexpr unsigned int MAX_ROWS = 65536;
    static constexpr unsigned int MAX_COLS = 256;
    // The reader's answer, and its memory (what FreeXL allocates before any cap can be
    // looked at: a sheet's used area as the file claims it, and its texts).
    static constexpr int PARSE_LIMIT_MS = 1800;
    static constexpr qint64 READER_MEMORY_LIMIT = 256LL * 1024 * 1024;

    // FreeXL hands dates and times over as text ("2024-03-01", "2024-03-01 12:30:00",
    // "12:30:00"); the sheet holds the serial number behind them, which is what a
    // spreadsheet program's cell value gives. date1904: the workbook counts from 1904.
    static bool SerialFromText(const char *text, bool date1904, double *serial);
};
