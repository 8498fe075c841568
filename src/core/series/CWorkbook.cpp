/*
 * Opens a workbook by reading its first eight bytes and passing the path to the .xlsx or .xls
 * loader that matches them, and keeps each parsed sheet as a hash of its non-empty cells keyed by
 * row and column. Loaders use PickSheets to choose sheets, AddSheet to create each one in workbook
 * order and ReadCells to take in a parse streamed from another process. FindSheet then resolves a
 * name exactly first and by case folding second, for both HasSheet and Cell. AddSheet fills
 * m_Sheets, m_SheetOrder and m_FoldedNames together.
 */
#include "core/series/CWorkbook.h"
#include "core/series/CXlsWorkbook.h"
#include "core/series/CXlsxWorkbook.h"
#include <QFile>
#include <QFileInfo>

namespace {
const char ZIP_SIGNATURE[] = "PK";
// Compound File Binary Format header signature ([MS-CFB] 2.2)
const char CFB_SIGNATURE[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
}

std::unique_ptr<CWorkbook> CWorkbook::Open(const QString &path, QString *error, const QStringList &sheets)
{
    QString dummy;
    // error may be null, so err points either at the caller's string or at a local one, and later
    // lines can assign to it without checking.
    QString &err = error ? *error : dummy;
    err.clear();

    if (QFileInfo(path).isDir()) {
        err = QStringLiteral("It is a folder, not a workbook file.");
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err = QStringLiteral("The file cannot be opened: %1.").arg(file.errorString());
        return nullptr;
    }
    // Eight bytes covers the whole compound-file signature. A shorter file is still tested: a
    // 5-byte file that starts with "PK" goes to the .xlsx loader.
    const QByteArray head = file.read(8);
    if (head.isEmpty()) {
        // A read that returns nothing is either a device error or a zero-length file, and each
        // gets its own sentence.
        err = file.error() != QFileDevice::NoError
                  ? QStringLiteral("The file cannot be read: %1.").arg(file.errorString())
                  : QStringLiteral("The file is empty; it is not a workbook.");
        return nullptr;
    }
    // The loaders open the path again themselves, so this handle is needed only for the signature.
    file.close();

    if (head.startsWith(ZIP_SIGNATURE)) {
        std::unique_ptr<CXlsxWorkbook> wb(new CXlsxWorkbook);
        if (!wb->Load(path, &err, sheets))
            return nullptr;
        return wb;
    }
    // All eight bytes must match, so a file shorter than eight bytes never goes to the .xls
    // loader.
    if (head == QByteArray(CFB_SIGNATURE, 8)) {
        std::unique_ptr<CXlsWorkbook> wb(new CXlsWorkbook);
        if (!wb->Load(path, &err, sheets))
            return nullptr;
        return wb;
    }
    err = QStringLiteral("The file is not a workbook: it is neither an Excel workbook package "
                         "(.xlsx, .xlsm) nor an Excel 97-2003 workbook (.xls).");
    return nullptr;
}

// Example: names {"Main","main","Data"}, wanted {"MAIN","Data","main"}: "MAIN" has no exact match
// and folds to index 0, "Data" is 2, "main" is exactly 1, giving {0,2,1}. A wanted name that
// matches nothing is dropped, and an index that is already picked is not added again.
QList<int> CWorkbook::PickSheets(const QStringList &names, const QStringList &wanted)
{
    QList<int> picked;
    if (wanted.isEmpty()) {
        for (int i = 0; i < names.size(); ++i)
            picked.append(i);
        return picked;
    }
    for (const QString &name : wanted) {
        qsizetype at = names.indexOf(name);
        if (at < 0) {
            const QString folded = name.toCaseFolded();
            for (qsizetype i = 0; i < names.size() && at < 0; ++i)
                if (names[i].toCaseFolded() == folded)
                    at = i;
        }
        if (at >= 0 && !picked.contains(int(at)))
            picked.append(int(at));
    }
    return picked;
}

CWorkbook::SheetCells &CWorkbook::AddSheet(const QString &name)
{
    auto it = m_Sheets.find(name);
    if (it != m_Sheets.end())
        return *it;
    m_SheetOrder.append(name);
    // insert replaces an earlier entry, so when two names fold alike, the folded lookup finds the
    // one added last.
    m_FoldedNames.insert(name.toCaseFolded(), name);
    // A name that is already present returns its existing hash, so a name repeated in a stream
    // merges its cells into one sheet.
    return m_Sheets[name];
}

const CWorkbook::SheetCells *CWorkbook::FindSheet(const QString &name) const
{
    auto it = m_Sheets.constFind(name);
    if (it != m_Sheets.cend())
        return &*it;
    auto folded = m_FoldedNames.constFind(name.toCaseFolded());
    if (folded == m_FoldedNames.cend())
        return nullptr;
    it = m_Sheets.constFind(*folded);
    return it != m_Sheets.cend() ? &*it : nullptr;
}

bool CWorkbook::HasSheet(const QString &name) const
{
    return FindSheet(name) != nullptr;
}

CellValue CWorkbook::Cell(const QString &sheet, int row, int col) const
{
    const SheetCells *cells = FindSheet(sheet);
    // A missing key makes value() return a default CellValue, which is Empty. Row or column 0 or
    // below is never looked up.
    if (!cells || row < 1 || col < 1)
        return {};
    return cells->value(CellKey(row, col));
}

void CWorkbook::WriteCell(QDataStream &out, quint64 key, const CellValue &cell)
{
    // The fields must stay in the same order that ReadCells reads them.
    out << key << qint32(cell.kind) << cell.text << cell.number;
}

bool CWorkbook::ReadCells(QDataStream &in)
{
    quint32 sheets = 0;
    in >> sheets;
    // Each loop stops at the first stream error, and the counts read from the stream are used only
    // as loop bounds.
    for (quint32 s = 0; s < sheets && in.status() == QDataStream::Ok; ++s) {
        QString name;
        quint32 count = 0;
        in >> name >> count;
        SheetCells &cells = AddSheet(name);
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            quint64 key = 0;
            qint32 kind = 0;
            CellValue cell;
            in >> key >> kind >> cell.text >> cell.number;
            // The kind is clamped into the enum, so a corrupt 7 becomes Other and -1 becomes
            // Empty.
            cell.kind = CellKind(qBound(0, int(kind), int(CellKind::Other)));
            cells.insert(key, cell);
        }
    }
    // Sheets added before a failure stay in place, and the caller must treat false as a failed
    // load.
    return in.status() == QDataStream::Ok;
}
