#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

struct CDefinitionTables;

// The parameter file: three "#" header lines, then one 35-byte line per parameter row
// ("P", row index, ":", register address, ":", value, CR LF; each number right-aligned in
// ten characters). Writing and reading are pure functions over bytes, with ReadFile and
// Save for the file itself; the caller shows the messages.
class CParamFile
{
public:
    static constexpr int ROW_BYTES = 35;
    static constexpr int FIELD_WIDTH = 10;
    static constexpr int MAX_FILE_BYTES = 31744;  // files up to this size are always taken
    static constexpr int HEADER_WINDOW = 600;     // header lines are looked for here only

    enum Status { PARSE_OK, PARSE_INVALID, PARSE_WRONG_SERIES };

    struct Row {
        int nIndex;
        qint32 nValue;
    };

    struct ParseResult {
        Status nStatus = PARSE_INVALID;
        QString strError;       // the message to show; empty on success. For a damaged
                                // body: "line 12: the value \"  12ab    \" is not a number"
        int nLine = 0;          // the first line that is wrong, 0 when the header is
        int nHeaderLines = 0;   // "#" lines ended by CR LF within the header window
        int nSeriesCode = -1;   // code of the custom code line, -1 when none was found
        QList<Row> rows;        // rows to store, in file order (a later row wins)
    };

    // Header line 3 for a series code.
    static QString CustomCodeLine(int seriesCode);
    // The three header lines as text; Write converts them with the locale's 8-bit encoding.
    static QString BuildFileHeader(const QString &seriesCaption, int seriesCode);
    // File name proposed on saving: the series tag and the local time "_MMddHHmm.txt".
    static QString ProposedFileName(const QString &seriesTag, const QDateTime &localTime);

    // Writes value right-aligned into the ten bytes of buffer at position. A negative
    // value is written as its unsigned 32-bit form so that it reads back unchanged.
    static void FormatField10(int position, qint32 value, char *buffer);
    // The whole file for the current values of every parameter row.
    static QByteArray Write(const CDefinitionTables &defs);
    // Writes that file to path, replacing an existing file only once the whole new one is
    // written: a crash or power cut while saving leaves the old file or the new one, whole.
    // On failure returns false and says why in *error.
    static bool Save(const QString &path, const CDefinitionTables &defs, QString *error);

    // Value of one number-field character: a space is 0, a digit its value, anything
    // else -1 (the field is unreadable). The header's custom code reads its two
    // characters so.
    static int DigitValue(char c);
    // The largest file the reader takes for these tables: the historical bound, or the
    // file the writer makes for this table when that is larger.
    static int MaxFileSize(const CDefinitionTables &defs);
    // The bytes of the file at path for Parse, one beyond MaxFileSize at most (so that a
    // file too long for the reader tells, whatever its kind). False when the file cannot
    // be read, with why in *error.
    static bool ReadFile(const QString &path, const CDefinitionTables &defs, QByteArray *bytes,
                         QString *error = nullptr);
    // Validates and parses a file. Changes nothing; Apply stores the rows. A file is
    // taken whole or not at all: after the header every line is a row line, every row of
    // the table is there exactly once, and every field is a number.
    static ParseResult Parse(const QByteArray &bytes, const CDefinitionTables &defs);
    // The text of the window's box for a refused file: a damaged body names its line.
    static QString RefusalText(const ParseResult &result);
    // "row 34 (P1.10)", or "row 5" for a row that is no parameter.
    static QString RowName(const CDefinitionTables &defs, int row);
    static void Apply(const ParseResult &result, CDefinitionTables &defs);

    static QString TextInvalidFile();
    static QString TextWrongSeries();
};
