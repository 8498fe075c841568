// The .xlsx reader past the zip layer: the input is the package's parts as text, each
// after a line "--- part/name", zipped here so that every check sum is right and the XML
// of the workbook, its relationships, the shared strings and the sheets is what varies.
#include "FuzzSupport.h"
#include "core/series/CXlsxWorkbook.h"
#include <QBuffer>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {
QList<QPair<QString, QByteArray>> SplitParts(const QByteArray &input)
{
    QList<QPair<QString, QByteArray>> parts;
    for (const QByteArray &chunk : input.split('\n')) {
        if (chunk.startsWith("--- ")) {
            parts.append({QString::fromUtf8(chunk.mid(4)).trimmed(), QByteArray()});
        } else if (!parts.isEmpty()) {
            parts.last().second += chunk;
            parts.last().second += '\n';
        }
    }
    return parts;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parts = SplitParts(FuzzBytes(data, size));
    if (parts.isEmpty() || parts.size() > 64)
        return 0;
    QByteArray zipped;
    {
        QBuffer out(&zipped);
        QuaZip zip(&out);
        if (!zip.open(QuaZip::mdCreate))
            return 0;
        for (const auto &part : parts) {
            if (part.first.isEmpty())
                continue;
            QuaZipFile file(&zip);
            // Stored, not compressed: quick, and the reader still checks every sum.
            if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(part.first), nullptr, 0, 0, 0))
                return 0;
            file.write(part.second);
            file.close();
        }
        zip.close();
    }
    QBuffer package(&zipped);
    package.open(QIODevice::ReadOnly);
    CXlsxWorkbook wb;
    QString error = QStringLiteral("not cleared");
    const bool ok = wb.Load(&package, &error);
    FUZZ_CHECK(ok == error.isEmpty());
    FUZZ_CHECK(ok || error.endsWith(u'.'));
    if (ok) {
        for (const QString &sheet : wb.SheetNames())
            for (int row = 1; row <= 4; ++row)
                for (int col = 1; col <= 4; ++col)
                    wb.Cell(sheet, row, col);
    }
    return 0;
}
