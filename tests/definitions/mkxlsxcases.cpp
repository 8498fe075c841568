// Writes the libxlsxwriter workbooks of tst_CWorkbook into the folder given as the only
// argument. It runs as a child process of the test: libxlsxwriter's minizip and the one
// inside QuaZip export the same function names, so a process holding both writes broken
// packages. Exit code 0 when every workbook was written.
#include "WorkbookBuilder.h"
#include <QString>
#include <xlsxwriter.h>

namespace {

// The same cells twice: with shared strings, and in the constant-memory mode, which
// writes inline strings.
bool WriteCells(const QString &path, bool inlineStrings)
{
    const QByteArray file = path.toLocal8Bit();
    lxw_workbook_options options = {};
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *wb = workbook_new_opt(file.constData(), &options);
    if (!wb)
        return false;
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Cells");
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "yyyy-mm-dd hh:mm");
    worksheet_write_string(ws, 0, 0, "Text", nullptr);
    worksheet_write_number(ws, 0, 1, 42, nullptr);
    worksheet_write_number(ws, 0, 2, -3.9, nullptr);
    worksheet_write_boolean(ws, 0, 3, 1, nullptr);
    worksheet_write_string(ws, 0, 4, "0: Position mode\n1: Speed mode\n2: Torque mode", nullptr);
    worksheet_write_formula_num(ws, 0, 5, "=B1*2", nullptr, 84);
    worksheet_write_formula_str(ws, 0, 6, "=A1&\"!\"", nullptr, "Text!");
    lxw_rich_string_tuple part1 = {bold, const_cast<char *>("Bold")};
    lxw_rich_string_tuple part2 = {nullptr, const_cast<char *>(" and plain")};
    lxw_rich_string_tuple *rich[] = {&part1, &part2, nullptr};
    worksheet_write_rich_string(ws, 0, 7, rich, nullptr);
    lxw_datetime date = {2024, 3, 1, 18, 0, 0};
    worksheet_write_datetime(ws, 0, 8, &date, dateFormat);
    worksheet_write_string(ws, 0, 9, "\xE2\x98\x85 <&> \"q\"", nullptr);
    worksheet_write_blank(ws, 0, 10, bold);
    worksheet_write_string(ws, 2, 0, "  padded  ", nullptr);
    return workbook_close(wb) == LXW_NO_ERROR;
}

// Sheets in another order than the tool reads them, and one more.
bool WriteOrder(const QString &path)
{
    WorkbookBuilder b;
    b.Set(QStringLiteral("AlarmCode"), 1, 1, "alarmcode");
    b.Set(QStringLiteral("Operation"), 1, 1, "operation");
    b.AddSheet(QStringLiteral("Notes"));
    b.Set(QStringLiteral("Monitor"), 1, 1, "monitor");
    b.Set(QStringLiteral("Parameter"), 1, 1, "parameter");
    return b.Save(path);
}

// A Parameter sheet of 2000 rows, for the parsing benchmark.
bool WriteBig(const QString &path)
{
    const QString P = QStringLiteral("Parameter");
    WorkbookBuilder b;
    b.Row(P, 1, {"Code", "Name", "Setting Range", "Default", "Mark", "Unit", "Width", "Decimals", "Min", "Max", "Address"});
    for (int r = 2; r <= 2000; ++r)
        b.Row(P, r, {QStringLiteral("P%1.%2").arg(r / 100).arg(r % 100, 2, 10, QChar(u'0')),
                     QStringLiteral("Parameter %1").arg(r), QStringLiteral("0: Off\n1: On\n2: Auto"), "1",
                     QString::fromUtf8("\xE2\x98\x85"), "rpm", "16", 1, -1000, r, r});
    b.Row(QStringLiteral("Monitor"), 1, {"Code"});
    return b.Save(path);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]) + u'/';
    const bool ok = WriteCells(dir + QStringLiteral("writer-shared.xlsx"), false)
                    && WriteCells(dir + QStringLiteral("writer-inline.xlsx"), true)
                    && WriteOrder(dir + QStringLiteral("order.xlsx"))
                    && WriteBig(dir + QStringLiteral("big.xlsx"))
                    && WorkbookBuilder::Minimal().Save(dir + QStringLiteral("minimal.xlsx"));
    return ok ? 0 : 1;
}
