#include "cli/CCliSeries.h"
#include "definitions/CLoadSequence.h"
#include "definitions/CProgramFolders.h"
#include "definitions/CServoSeries.h"
#include "mainwnd/CValueFormat.h"
#include "res/VqMessageBox.h"

namespace {
constexpr int ADDR_NONE = 0xFFFF;  // a parameter row without a register
}

CCliSeries::CCliSeries() : m_pDefs(std::make_unique<CDefinitionTables>()) {}

CCliSeries::~CCliSeries() = default;

bool CCliSeries::Load(const CProgramFolders &folders, const QString &workbook, QString *error)
{
    const SERVO_SERIES &series = CServoSeries::All().first();
    CServoSeries::Select(series, *m_pDefs);
    const QString path = workbook.isEmpty() ? folders.WorkbookPath(series.strWorkbook) : workbook;

    // The load tells its failures in a message box; here they become the error line.
    QString told;
    const VqMessageHandler previous = VqSetMessageHandler([&told](const VqMessage &m) {
        told = m.text;
        return 1;
    });
    CLoadSequence load(*m_pDefs);
    bool ok = load.BeginLoad(path, folders.ConfigPath());
    while (ok) {
        const CLoadSequence::StepResult r = load.Step();
        if (r == CLoadSequence::LOAD_DONE)
            break;
        if (r != CLoadSequence::LOAD_RUNNING)
            ok = false;
    }
    VqSetMessageHandler(previous);
    if (!ok && error)
        *error = told.isEmpty() ? QStringLiteral("the servo definition file %1 could not be loaded").arg(path)
                                : told;
    return ok;
}

int CCliSeries::FindCode(const QString &code) const
{
    const QString want = code.trimmed();
    const int rows = qMin(m_pDefs->m_nParamCount, PARAM_ROWS);
    for (int r = 1; r < rows; ++r) {
        if (m_pDefs->m_ParamText[r][PT_NAME] != TextNull()
            && m_pDefs->m_ParamText[r][PT_CODE].compare(want, Qt::CaseInsensitive) == 0)
            return r;
    }
    return -1;
}

int CCliSeries::Registers(int row) const
{
    if (row < 1 || row >= qMin(m_pDefs->m_nParamCount, PARAM_ROWS))
        return 0;
    const int addr = m_pDefs->m_ParamAddr[row];
    const QString &width = m_pDefs->m_ParamText[row][PT_WIDTH];
    const int count = width == QLatin1String("16") ? 1 : width == QLatin1String("32") ? 2 : 0;
    if (addr < 0 || addr + count > ADDR_NONE)
        return 0;
    return count;
}

QList<int> CCliSeries::ReadableRows() const
{
    QList<int> rows;
    for (int r = 1; r < qMin(m_pDefs->m_nParamCount, PARAM_ROWS); ++r) {
        if (Registers(r) > 0)
            rows.append(r);
    }
    return rows;
}

bool CCliSeries::IsDownloaded(int row) const
{
    const QString &attr = m_pDefs->m_ParamText[row][PT_ATTR];
    return Registers(row) > 0 && attr != MarkNever() && attr != TextNull();
}

bool CCliSeries::IsNeverChanged(int row) const
{
    return m_pDefs->m_ParamText[row][PT_ATTR] == MarkNever();
}

bool CCliSeries::IsStoppedOnly(int row) const
{
    return m_pDefs->m_ParamText[row][PT_ATTR] == MarkNoRun();
}

REG_ITEM CCliSeries::Item(int row) const
{
    return REG_ITEM{m_pDefs->m_ParamAddr[row], Registers(row)};
}

QList<REG_ITEM> CCliSeries::Items(const QList<int> &rows) const
{
    QList<REG_ITEM> items;
    for (int r : rows)
        items.append(Item(r));
    return items;
}

QString CCliSeries::Code(int row) const
{
    return m_pDefs->m_ParamText[row][PT_CODE];
}

QString CCliSeries::Name(int row) const
{
    const QString &name = m_pDefs->m_ParamText[row][PT_NAME];
    return name == TextNull() ? QString() : name;
}

QString CCliSeries::Unit(int row) const
{
    const QString &unit = m_pDefs->m_ParamText[row][PT_UNIT];
    return unit == TextNull() ? QString() : unit;
}

QString CCliSeries::ValueText(int row, qint32 raw) const
{
    const int *n = m_pDefs->m_ParamNum[row];
    return CValueFormat::FormatListValue(raw, m_pDefs->m_ParamText[row][PT_WIDTH], n[PN_DECIMALS], n[PN_MIN],
                                         n[PN_MAX]);
}

bool CCliSeries::SameValue(int row, qint32 a, qint32 b) const
{
    if (Registers(row) == 1)
        return (a & 0xFFFF) == (b & 0xFFFF);
    return a == b;
}

int CCliSeries::OperationRegister(int opRow) const
{
    return opRow >= 0 && opRow < OPERATION_ROWS ? m_pDefs->m_OperationValue[opRow] : -1;
}
