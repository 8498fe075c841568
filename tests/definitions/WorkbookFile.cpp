/*
 * Records workbook cells as a list of operations and, on Save, sends them to the mkworkbook child
 * program, which writes the file at the given path. Row and AddSheet both add operations; Save
 * turns the list, after a minimal flag and a count, into one QDataStream message written to the
 * child's standard input.
 */
#include "WorkbookFile.h"
#include <QDataStream>
#include <QProcess>

#ifndef VQ_MKWORKBOOK
#error "VQ_MKWORKBOOK must name the mkworkbook program"
#endif

void WorkbookFile::Set(const QString &sheet, int row, int col, const QVariant &value)
{
    m_Ops.append({sheet, row, col, value});
}

void WorkbookFile::Row(const QString &sheet, int row, const QVariantList &cells)
{
    // The sheet is added first, so it exists even when every cell of the row is null.
    AddSheet(sheet);
    for (int c = 0; c < cells.size(); ++c)
        if (!cells[c].isNull())
            Set(sheet, row, c + 1, cells[c]);
}

void WorkbookFile::AddSheet(const QString &sheet)
{
    m_Ops.append({sheet, 0, 0, QVariant()});
}

WorkbookFile WorkbookFile::Minimal()
{
    WorkbookFile f;
    f.m_bMinimal = true;
    return f;
}

bool WorkbookFile::Save(const QString &path) const
{
    QByteArray script;
    QDataStream out(&script, QIODevice::WriteOnly);
    // Field order here must be the order the child program reads: the flag, the count, then sheet,
    // row, column and value per operation.
    out << m_bMinimal << qint32(m_Ops.size());
    for (const Op &op : m_Ops)
        out << op.sheet << qint32(op.row) << qint32(op.col) << op.value;

    QProcess p;
    p.start(QStringLiteral(VQ_MKWORKBOOK), {path});
    if (!p.waitForStarted())
        return false;
    p.write(script);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return false;
    // Success needs the child to have started, ended within 60 seconds and exited normally with
    // code 0.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
