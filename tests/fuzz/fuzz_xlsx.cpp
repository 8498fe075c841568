// The .xlsx/.xlsm reader on raw bytes: whatever the file holds, the reader answers with
// cells or with one sentence that says what is wrong, and never with both.
#include "FuzzSupport.h"
#include "core/series/CXlsxWorkbook.h"
#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = FuzzBytes(data, size);
    QBuffer package(&bytes);
    package.open(QIODevice::ReadOnly);
    CXlsxWorkbook wb;
    QString error = QStringLiteral("not cleared");
    const bool ok = wb.Load(&package, &error);
    FUZZ_CHECK(ok == error.isEmpty());
    FUZZ_CHECK(ok || error.endsWith(u'.'));
    if (ok) {
        for (const QString &sheet : wb.SheetNames()) {
            FUZZ_CHECK(wb.HasSheet(sheet));
            for (int row = 1; row <= 3; ++row)
                for (int col = 1; col <= 3; ++col)
                    wb.Cell(sheet, row, col);
        }
    }
    return 0;
}
