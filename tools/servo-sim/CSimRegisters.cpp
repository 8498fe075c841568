/*
 * Builds the drive's holding registers from the series workbook. One libmodbus mapping covers all
 * 65536 addresses so that libmodbus can build replies from it, and a parallel byte map marks and
 * counts the addresses the drive really has. LoadWorkbook fills Parameter registers with their
 * parsed defaults, then reserves the Operation registers at 0, overwriting any default at the same
 * address. Get and Set accept any in-range address, known or not; only AddRegister marks one
 * known.
 */
#include "CSimRegisters.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CWorkbook.h"
#include <modbus.h>
#include <cmath>

namespace {

constexpr int ADDRESS_SPACE = 65536;
constexpr int PARAM_LAST_ROW = 1999;
constexpr int OPERATION_LAST_ROW = 30;

// A row ends its sheet when column A is empty or reads SECTION_END.
bool IsEndRow(const CWorkbook &wb, const QString &sheet, int row)
{
    const CellValue a = wb.Cell(sheet, row, 1);
    return a.kind == CellKind::Empty
           || (a.kind == CellKind::Text && a.text == TextSectionEnd());
}

QString TextOf(const CellValue &c)
{
    return c.kind == CellKind::Text ? c.text : TextNull();
}

}  // namespace

CSimRegisters::CSimRegisters()
    : m_pMap(modbus_mapping_new_start_address(0, 0, 0, 0, 0, ADDRESS_SPACE, 0, 0)),
      m_Known(ADDRESS_SPACE, 0)
{
}

CSimRegisters::~CSimRegisters()
{
    modbus_mapping_free(m_pMap);
}

bool CSimRegisters::IsKnown(int addr) const
{
    return addr >= 0 && addr < ADDRESS_SPACE && m_Known[addr];
}

bool CSimRegisters::AllKnown(int addr, int count) const
{
    for (int i = 0; i < count; ++i)
        if (!IsKnown(addr + i))
            return false;
    // A count of 0 or less gives false, even though the loop finds nothing unknown.
    return count > 0;
}

void CSimRegisters::AddRegister(int addr, quint16 value)
{
    if (addr < 0 || addr >= ADDRESS_SPACE)
        return;
    // A register added twice is counted once; the later value wins.
    if (!m_Known[addr]) {
        m_Known[addr] = 1;
        ++m_nCount;
    }
    m_pMap->tab_registers[addr] = value;
}

quint16 CSimRegisters::Get(int addr) const
{
    return addr >= 0 && addr < ADDRESS_SPACE ? m_pMap->tab_registers[addr] : 0;
}

void CSimRegisters::Set(int addr, quint16 value)
{
    if (addr >= 0 && addr < ADDRESS_SPACE)
        m_pMap->tab_registers[addr] = value;
}

qint32 CSimRegisters::Get32(int addr) const
{
    // Low word first: 0x5678 at addr and 0x1234 at addr + 1 read as 0x12345678.
    const quint32 v = quint32(Get(addr)) | quint32(Get(addr + 1)) << 16;
    return qint32(v);
}

void CSimRegisters::Set32(int addr, qint32 value)
{
    Set(addr, quint16(quint32(value) & 0xFFFF));
    Set(addr + 1, quint16(quint32(value) >> 16));
}

// "10.0" with one decimal gives 100; "1.25" gives 12, and the next digit 5 rounds it to 13;
// "-1.25" gives -13, since the magnitude is rounded; ".5" with no decimals gives 1.
qint64 CSimRegisters::ParseDefault(const QString &text, int decimals, bool *ok)
{
    *ok = false;
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const qint64 v = t.mid(2).toLongLong(ok, 16);
        return *ok ? v : 0;
    }
    int i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        neg = t[i++] == u'-';
    qint64 whole = 0;
    int digits = 0;
    for (; i < t.size() && t[i].isDigit(); ++i, ++digits)
        whole = qMin<qint64>(whole * 10 + t[i].digitValue(), qint64(1) << 40);
    QString frac;
    if (i < t.size() && t[i] == u'.') {
        for (++i; i < t.size() && t[i].isDigit(); ++i)
            frac += t[i];
    }
    // Any character after the number, or no digits at all as in "-" or ".", makes the text no
    // number.
    if (i != t.size() || (digits == 0 && frac.isEmpty()))
        return 0;
    // Scale to the register's decimals; digits beyond them are rounded half up.
    qint64 v = whole;
    for (int d = 0; d < decimals; ++d)
        v = v * 10 + (d < frac.size() ? frac[d].digitValue() : 0);
    if (frac.size() > decimals && frac[decimals].digitValue() >= 5)
        ++v;
    *ok = true;
    return neg ? -v : v;
}

QString CSimRegisters::LoadWorkbook(const QString &path, QStringList *warnings)
{
    QString error;
    const std::unique_ptr<CWorkbook> wb = CWorkbook::Open(path, &error);
    if (!wb)
        return QStringLiteral("cannot read %1: %2").arg(path, error);
    const QString P = QStringLiteral("Parameter");
    const QString O = QStringLiteral("Operation");
    if (!wb->HasSheet(P) || !wb->HasSheet(O))
        return QStringLiteral("%1 has no Parameter or Operation sheet").arg(path);

    for (int r = 2; r <= PARAM_LAST_ROW && !IsEndRow(*wb, P, r); ++r) {
        if (wb->Cell(P, r, 2).kind != CellKind::Text)
            continue;  // group header row
        const CellValue addrCell = wb->Cell(P, r, 11);
        if (addrCell.kind != CellKind::Number)
            continue;  // a parameter without a register
        const int addr = int(std::trunc(addrCell.number));
        // Column G reading 32 marks a two-register parameter, which needs addr + 1 as well.
        const bool wide = TextOf(wb->Cell(P, r, 7)) == QLatin1String("32");
        const QString code = TextOf(wb->Cell(P, r, 1));
        // A 32-bit parameter at 65535 is refused, as its high word would not fit.
        if (addr < 0 || addr + (wide ? 1 : 0) >= ADDRESS_SPACE) {
            warnings->append(QStringLiteral("%1: register %2 out of range").arg(code).arg(addr));
            continue;
        }
        const CellValue decCell = wb->Cell(P, r, 8);
        // Decimals come from column H, clamped to 0..9; a missing number means 0.
        const int decimals = decCell.kind == CellKind::Number ? qBound(0, int(decCell.number), 9) : 0;
        const QString def = TextOf(wb->Cell(P, r, 4));
        bool ok = false;
        const qint64 v = ParseDefault(def, decimals, &ok);
        // A default cell that is not text reads as TextNull and gets 0 without a warning.
        if (!ok && def != TextNull())
            warnings->append(QStringLiteral("%1: default \"%2\" is no number, 0 used").arg(code, def));
        // Stored in two's complement: -100 keeps 0xFF9C in the low word, and for a 32-bit
        // parameter 0xFFFF in the word above it.
        AddRegister(addr, quint16(quint64(v) & 0xFFFF));
        if (wide)
            AddRegister(addr + 1, quint16((quint64(v) >> 16) & 0xFFFF));
    }

    int op[OPERATION_ROWS] = {};
    // Each Operation row r, up to row 30, lands at op[r - 1] as the leading integer of its column
    // B.
    for (int r = 2; r <= OPERATION_LAST_ROW && !IsEndRow(*wb, O, r); ++r)
        op[r - 1] = CDefinitionTables::LeadingInt(TextOf(wb->Cell(O, r, 2)));
    // Row values of 0 stand for "no register" in the series' sheets.
    auto reg = [&](int row) { return op[row] > 0 && op[row] < ADDRESS_SPACE ? op[row] : -1; };
    // Negative or too large addresses also become -1, so the drive has no register for them.
    m_Op.nSpeed = reg(OP_SPEED);
    m_Op.nVoltage = reg(OP_VOLTAGE);
    m_Op.nCurrent = reg(OP_CURRENT);
    m_Op.nGiven = reg(OP_GIVEN);
    m_Op.nFeedback = reg(OP_FEEDBACK);
    m_Op.nRunState = reg(OP_RUN_STATE);
    m_Op.nAlarm = reg(OP_ALARM);
    m_Op.nCommand = reg(OP_COMMAND);
    m_Op.nSpeedSetA = reg(OP_SPEED_SET_A);
    m_Op.nSpeedSetB = reg(OP_SPEED_SET_B);
    // Command codes are values, not addresses, so they bypass reg and stay 0 when their row is
    // absent.
    m_Op.nCodeEnable = op[OP_CODE_ENABLE];
    m_Op.nCodeForward = op[OP_CODE_FORWARD];
    m_Op.nCodeReverse = op[OP_CODE_REVERSE];
    m_Op.nCodeStop = op[OP_CODE_STOP];

    // A live value sharing a parameter's address is warned about and then reset to 0, since
    // AddRegister overwrites.
    const int singles[] = {m_Op.nSpeed, m_Op.nVoltage, m_Op.nCurrent, m_Op.nRunState,
                           m_Op.nAlarm, m_Op.nCommand, m_Op.nSpeedSetA, m_Op.nSpeedSetB};
    for (int a : singles) {
        if (a < 0)
            continue;
        if (IsKnown(a))
            warnings->append(QStringLiteral("register %1 is both a parameter and a live value").arg(a));
        AddRegister(a, 0);
    }
    // 32-bit live values reserve both words and are skipped when the high word would fall outside;
    // no overlap warning is given for them.
    for (int a : {m_Op.nGiven, m_Op.nFeedback}) {
        if (a < 0 || a + 1 >= ADDRESS_SPACE)
            continue;
        AddRegister(a, 0);
        AddRegister(a + 1, 0);
    }
    return QString();
}
