#pragma once
#include <QString>
#include <cstdint>
#include <vector>

struct _modbus_mapping_t;

// Where the live values and commands of the simulated drive sit, and the command codes,
// as the series workbook's Operation sheet gives them (rows by position). An address of
// -1 means the workbook names no register for it.
struct SimOperation {
    int nSpeed = -1;
    int nVoltage = -1;
    int nCurrent = -1;
    int nGiven = -1;     // 32-bit: low word here, high word next
    int nFeedback = -1;  // 32-bit
    int nRunState = -1;
    int nAlarm = -1;
    int nCommand = -1;
    int nSpeedSetA = -1;
    int nSpeedSetB = -1;
    int nCodeEnable = 0, nCodeForward = 0, nCodeReverse = 0, nCodeStop = 0;
};

// Every holding register the drive answers for: the parameters of the workbook (with
// their defaults) and the Operation registers. The values live in a libmodbus mapping of
// the whole address space so that libmodbus builds the normal replies; a separate map
// says which addresses the drive really has, since any other one is refused.
class CSimRegisters
{
public:
    CSimRegisters();
    ~CSimRegisters();
    CSimRegisters(const CSimRegisters &) = delete;
    CSimRegisters &operator=(const CSimRegisters &) = delete;

    // Reads the Parameter and Operation sheets. Returns an empty text on success,
    // otherwise what is wrong. Rows that cannot be served are reported in *warnings.
    QString LoadWorkbook(const QString &path, QStringList *warnings);

    // Raw default of a parameter: the display text with its decimals, e.g. "10.0" with
    // one decimal is 100. Hexadecimal "0x..." is taken as is. *ok is false for a text
    // that is no number.
    static qint64 ParseDefault(const QString &text, int decimals, bool *ok);

    bool IsKnown(int addr) const;
    bool AllKnown(int addr, int count) const;
    void AddRegister(int addr, quint16 value);

    quint16 Get(int addr) const;
    void Set(int addr, quint16 value);
    // 32-bit value in two registers, low word at addr.
    qint32 Get32(int addr) const;
    void Set32(int addr, qint32 value);

    int Count() const { return m_nCount; }
    const SimOperation &Operation() const { return m_Op; }
    _modbus_mapping_t *Mapping() { return m_pMap; }

private:
    _modbus_mapping_t *m_pMap = nullptr;
    std::vector<std::uint8_t> m_Known;
    int m_nCount = 0;
    SimOperation m_Op;
};
