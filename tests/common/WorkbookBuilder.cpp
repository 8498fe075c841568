/*
 * Holds cells per sheet in a map keyed by (row, column), with the sheets' order kept in m_order.
 * Save streams the QDataStream form from Serialize to the mkworkbook child, which reads it back
 * with Deserialize, so both sides must stream the same members in the same order. Minimal builds a
 * fixed sample series workbook.
 */
#include "WorkbookBuilder.h"
#include <QDataStream>
#include <QProcess>

#ifndef VQ_MKWORKBOOK
#error "VQ_MKWORKBOOK must name the mkworkbook program"
#endif

void WorkbookBuilder::AddSheet(const QString &sheet)
{
    // A sheet already listed keeps its first position.
    if (!m_order.contains(sheet))
        m_order.append(sheet);
}

void WorkbookBuilder::Set(const QString &sheet, int row, int col, const QVariant &value)
{
    AddSheet(sheet);
    // A null value removes the cell rather than storing an empty one.
    if (value.isNull())
        m_cells[sheet].remove({row, col});
    else
        m_cells[sheet][{row, col}] = value;
}

void WorkbookBuilder::Row(const QString &sheet, int row, const QVariantList &cells)
{
    AddSheet(sheet);
    // cells[0] goes to column 1; a null entry is skipped, so a cell already set there stays.
    for (int c = 0; c < cells.size(); ++c)
        if (!cells[c].isNull())
            Set(sheet, row, c + 1, cells[c]);
}

bool WorkbookBuilder::Save(const QString &path) const
{
    QProcess p;
    // VQ_MKWORKBOOK is the program path fixed at build time.
    p.start(QStringLiteral(VQ_MKWORKBOOK), {path});
    if (!p.waitForStarted())
        return false;
    p.write(Serialize());
    // Closing the write channel gives mkworkbook end of input, so its readAll returns.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return false;
    // True only when mkworkbook exits normally with code 0 within 60 seconds.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray WorkbookBuilder::Serialize() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << m_order << m_cells;
    return bytes;
}

bool WorkbookBuilder::Deserialize(const QByteArray &bytes, WorkbookBuilder *out)
{
    QDataStream in(bytes);
    in >> out->m_order >> out->m_cells;
    // A truncated or malformed stream leaves the status other than Ok.
    return in.status() == QDataStream::Ok;
}

WorkbookBuilder WorkbookBuilder::Minimal()
{
    WorkbookBuilder b;
    const QString P = QStringLiteral("Parameter");
    b.Row(P, 1, {"Code", "Name", "Setting Range", "Default", "Attr", "Unit", "Width", "Decimals", "Min", "Max", "Address"});
    b.Row(P, 2, {"P0 Basic"});
    // QVariant() leaves the unit cell empty; plain numbers become numeric cells and quoted ones
    // text cells.
    b.Row(P, 3, {"P0.00", "Control mode", "0: speed\n1: torque", "0", QString::fromUtf8("★"), QVariant(), "16", 0, 0, 1, 0});
    b.Row(P, 4, {"P0.01", "Rated speed", "0~6000", "3000", "", "rpm", "16", 0, 0, 6000, 1});
    b.Row(P, 5, {"P1 Gains"});
    b.Row(P, 6, {"P1.00", "Speed gain", "0.0~100.0", "10.0", QString::fromUtf8("●"), "Hz", "16", 1, -1000, 1000, 256});
    b.Row(P, 7, {"P1.01", "Position limit", "-99999~99999", "0", "", "pulse", "32", 0, -99999, 99999, 257});
    b.Row(P, 8, {"SECTION_END"});
    const QString M = QStringLiteral("Monitor");
    b.Row(M, 1, {"Item", "Name", "Unit", "Address"});
    b.Row(M, 2, {"U0.00", "Speed", "rpm", "4096"});
    b.Row(M, 3, {"SECTION_END"});
    const QString O = QStringLiteral("Operation");
    b.Row(O, 1, {"Item", "Register"});
    const char *ops[] = {"Speed", "DC bus voltage", "Current", "Given", "Feedback", "Run state", "Alarm",
                         "Command", "Reserved", "Reserved", "Speed set-point", "Reserved", "Reserved",
                         "Speed set-point (alt)", "Servo Enable code", "Forward Run code",
                         "Reverse Run code", "Servo Stop code"};
    const char *vals[] = {"4096", "4097", "4098", "4100", "4102", "4104", "4105", "4106", "0", "0",
                          "4107", "0", "0", "4108", "1", "2", "3", "4"};
    // The 18 names and registers are paired by index into rows 2 to 19, and the end row is 20.
    for (int i = 0; i < 18; ++i)
        b.Row(O, i + 2, {ops[i], vals[i]});
    b.Row(O, 20, {"SECTION_END"});
    const QString A = QStringLiteral("AlarmCode");
    b.Row(A, 1, {"Code", "Short", "Text"});
    b.Row(A, 2, {"RUN_STATES"});
    b.Row(A, 3, {0, "stop", "Stopped"});
    b.Row(A, 4, {1, "forward run", "Running forward"});
    b.Row(A, 5, {2, "reverse run", "Running in reverse"});
    b.Row(A, 6, {3, "enabled", "Enabled"});
    b.Row(A, 7, {"ALARM_CODE"});
    b.Row(A, 8, {1, "Er.01", "Overcurrent"});
    // The alarm code "5" is a string, so it becomes a text cell, unlike the numeric 1 above it.
    b.Row(A, 9, {"5", "Er.05", "Overvoltage"});
    b.Row(A, 10, {"COM_ALARM_CODE"});
    b.Row(A, 11, {"SECTION_END"});
    return b;
}
