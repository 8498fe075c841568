// Writes the workbook that WorkbookBuilder::Save streams to standard input; the path is
// the only argument. Exit code 0 when written. It is a program of its own so that
// libxlsxwriter never shares a process with the tool's workbook reader.
#include "WorkbookBuilder.h"
#include <QFile>
#include <xlsxwriter.h>

namespace {
bool Write(const WorkbookBuilder &b, const QString &path)
{
    const QByteArray file = path.toLocal8Bit();
    lxw_workbook *wb = workbook_new(file.constData());
    if (!wb)
        return false;
    for (const QString &name : b.Sheets()) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, name.toUtf8().constData());
        const auto cells = b.Cells(name);
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            const int r = it.key().first - 1, c = it.key().second - 1;
            const QVariant &v = it.value();
            if (v.typeId() == QMetaType::Bool)
                worksheet_write_boolean(ws, r, c, v.toBool(), nullptr);
            else if (v.typeId() == QMetaType::QString)
                worksheet_write_string(ws, r, c, v.toString().toUtf8().constData(), nullptr);
            else
                worksheet_write_number(ws, r, c, v.toDouble(), nullptr);
        }
    }
    return workbook_close(wb) == LXW_NO_ERROR;
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 2;
    WorkbookBuilder b;
    if (!WorkbookBuilder::Deserialize(in.readAll(), &b))
        return 3;
    return Write(b, QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
