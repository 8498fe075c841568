// Writes a workbook with WorkbookBuilder from a script on standard input (see
// WorkbookFile::Save); the path is the only argument. Exit code 0 when written.
#include "WorkbookBuilder.h"
#include <QDataStream>
#include <QFile>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 2;
    const QByteArray script = in.readAll();
    QDataStream s(script);
    bool minimal = false;
    qint32 count = 0;
    s >> minimal >> count;
    WorkbookBuilder b = minimal ? WorkbookBuilder::Minimal() : WorkbookBuilder();
    for (qint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        QString sheet;
        qint32 row = 0, col = 0;
        QVariant value;
        s >> sheet >> row >> col >> value;
        if (row == 0)
            b.AddSheet(sheet);
        else
            b.Set(sheet, row, col, value);
    }
    if (s.status() != QDataStream::Ok)
        return 3;
    return b.Save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
