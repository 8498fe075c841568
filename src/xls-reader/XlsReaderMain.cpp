// velquist-xls-reader: parses one Excel 97-2003 workbook for the program, which runs it as
// a child process so that a damaged file that crashes the reader library costs a message
// box, not the program. Usage: velquist-xls-reader FILE [SHEET...]; the cells go to
// standard output.
#include "core/series/CXlsWorkbook.h"

int main(int argc, char **argv)
{
    return CXlsWorkbook::ReaderMain(argc, argv);
}
