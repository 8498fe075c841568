// mkseries: turns the readable definition text of a drive series (data/*.tsv, one file
// per sheet, format in data/README.md) into the series workbook the tool loads.
//
//   mkseries <folder with the .tsv files> <workbook to write>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Per column, from A on: 'T' always a text cell; 'N' a numeric cell when the field is a
// number, else a text cell (the header row, the AlarmCode markers).
struct SheetSpec {
    // Serves both as the worksheet's name and as the input file's base name, so "Monitor" is read
    // from <folder>/Monitor.tsv.
    const char *name;
    // The length of this string sets the column count: a line with more tab-separated fields is
    // rejected, while fewer fields leave the later cells empty.
    const char *kinds;
    // Indexed for every column in kinds, so it needs at least as many letters; 'h' gives 5.0 * 8 =
    // 40 characters.
    const char *widths;  // column widths in characters, one letter per column ('a' = 5, 'b' = 10, ...)
};
const SheetSpec SHEETS[] = {
    {"Parameter", "TTTTTTTNNNN", "dfhccbbbccc"},
    {"Monitor", "TTTT", "cfbc"},
    {"Operation", "TT", "gc"},
    {"AlarmCode", "NTT", "ccn"},
};
// Index 2 is column C; only the Parameter sheet gets the wrap format there.
const size_t WRAPPED_COLUMN_PARAMETER = 2;  // the setting range texts span several lines

bool Unescape(const std::string &field, std::string *out)
{
    out->clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            *out += field[i];
            continue;
        }
        if (++i == field.size())
            return false;
        switch (field[i]) {
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case '\\': *out += '\\'; break;
        default: return false;
        }
    }
    return true;
}

// An empty line yields one empty field, and "a\t\tb" yields three fields with an empty middle one,
// so tab positions keep fields in their columns.
std::vector<std::string> SplitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// The whole text must parse, so "12abc" and "12 " count as text, and an out-of-range value that
// sets errno falls back to a text cell.
bool IsNumber(const std::string &text, double *value)
{
    if (text.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size();
}

bool WriteSheet(lxw_workbook *wb, const SheetSpec &sheet, const std::string &folder,
                lxw_format *wrap, lxw_format *header)
{
    const std::string path = folder + "/" + sheet.name + ".tsv";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mkseries: cannot open %s\n", path.c_str());
        return false;
    }
    // The sheet is added before any line is checked; if a later line fails, main discards the
    // whole workbook.
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheet.name);
    const size_t columns = std::string(sheet.kinds).size();
    for (size_t c = 0; c < columns; ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 5.0 * (sheet.widths[c] - 'a' + 1),
                             std::string(sheet.name) == "Parameter" && c == WRAPPED_COLUMN_PARAMETER ? wrap : nullptr);

    std::string line;
    lxw_row_t row = 0;
    // Every line, even an empty one, advances row, so row + 1 in the messages is the file's line
    // number and an empty line leaves a blank row.
    while (std::getline(in, line)) {
        // Strips the carriage return of CRLF files, which would otherwise end up in the last
        // cell's text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> fields = SplitTabs(line);
        if (fields.size() > columns) {
            std::fprintf(stderr, "%s:%u: %zu fields, the sheet has %zu columns\n", path.c_str(),
                         unsigned(row + 1), fields.size(), columns);
            return false;
        }
        for (size_t c = 0; c < fields.size(); ++c) {
            std::string text;
            if (!Unescape(fields[c], &text)) {
                std::fprintf(stderr, "%s:%u: column %c: unknown escape (use \\n, \\t or \\\\)\n",
                             path.c_str(), unsigned(row + 1), char('A' + c));
                return false;
            }
            if (text.empty())
                continue;  // an empty cell
            double number = 0;
            // Only the first line gets the bold header format.
            lxw_format *format = row == 0 ? header : nullptr;
            lxw_error rc;
            // An 'N' column whose field is not a number falls back to a string cell, which is how
            // header names and markers pass.
            if (sheet.kinds[c] == 'N' && IsNumber(text, &number))
                rc = worksheet_write_number(ws, row, lxw_col_t(c), number, format);
            else
                rc = worksheet_write_string(ws, row, lxw_col_t(c), text.c_str(), format);
            if (rc != LXW_NO_ERROR) {
                std::fprintf(stderr, "%s:%u: %s\n", path.c_str(), unsigned(row + 1), lxw_strerror(rc));
                return false;
            }
        }
        ++row;
    }
    // Keeps the header row in view while scrolling.
    worksheet_freeze_panes(ws, 1, 0);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkseries <folder with Parameter.tsv, Monitor.tsv, Operation.tsv, AlarmCode.tsv> <workbook>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string target = argv[2];
    const std::string temp = target + ".tmp";

    // Writing to a temporary file and renaming it afterwards leaves an existing workbook untouched
    // when any step fails.
    lxw_workbook *wb = workbook_new(temp.c_str());
    if (!wb) {
        std::fprintf(stderr, "mkseries: cannot create %s\n", temp.c_str());
        return 1;
    }
    lxw_format *wrap = workbook_add_format(wb);
    format_set_text_wrap(wrap);
    format_set_align(wrap, LXW_ALIGN_VERTICAL_TOP);
    lxw_format *header = workbook_add_format(wb);
    format_set_bold(header);

    bool ok = true;
    // Once a sheet fails, the short-circuit skips the rest, and each failure has already printed
    // its own message.
    for (const SheetSpec &sheet : SHEETS)
        ok = ok && WriteSheet(wb, sheet, folder, wrap, header);
    // The close runs even after a failure so the workbook is released, but its error is reported
    // only if the sheets succeeded.
    const lxw_error rc = workbook_close(wb);
    if (ok && rc != LXW_NO_ERROR) {
        std::fprintf(stderr, "mkseries: cannot write %s: %s\n", temp.c_str(), lxw_strerror(rc));
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        std::perror(("mkseries: " + target).c_str());
        ok = false;
    }
    if (!ok) {
        // Exit code 1 covers every failure after the arguments are checked; 2 is kept for wrong
        // usage.
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
