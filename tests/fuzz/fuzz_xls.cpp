// The .xls reader through its containment: the bytes are written to a file and opened as
// the load opens a workbook, so the reader library runs in its child process. A crash or
// hang there must come back as the damaged-file sentence; the program goes on.
#include "FuzzSupport.h"
#include "core/series/CWorkbook.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.xls"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QString error = QStringLiteral("not cleared");
    const auto wb = CWorkbook::Open(path, &error);
    FUZZ_CHECK(bool(wb) == error.isEmpty());
    FUZZ_CHECK(wb || error.endsWith(u'.'));
    if (wb) {
        for (const QString &sheet : wb->SheetNames())
            wb->Cell(sheet, 1, 1);
    }
    return 0;
}
