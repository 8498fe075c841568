#pragma once
#include <QString>
#include <QtGlobal>

struct CDefinitionTables;

// Why a value may not be written to a parameter row.
enum WriteVerdict {
    WV_ALLOWED = 0,
    WV_NO_REGISTER,   // the row has no register on the drive
    WV_NEVER,         // marked ●: never changed
    WV_STOPPED_ONLY,  // marked ★, and the drive reports running
    WV_OUT_OF_RANGE,  // outside Min..Max, or more than the row's registers hold
};

struct WRITE_VERDICT {
    int nVerdict = WV_ALLOWED;
    // Empty when allowed, else one line that names the row and says why:
    // "P1.10: 99999.9 is outside 0.0..1000.0 ms".
    QString strReason;
    QString strDetail;  // the same without the row's code: "99999.9 is outside 0.0..1000.0 ms"
    bool Allowed() const { return nVerdict == WV_ALLOWED; }
};

// The one rule for what may be written to a parameter row, whatever the value came from
// (typed, a file, a comparison): the value lies within the row's Min..Max, its registers
// hold it exactly (a 16-bit row takes -32768..32767 when its minimum is negative, else
// 0..65535), and the row's mark allows a change (● never, ★ only while the drive is
// stopped). Every path that sends a value to a drive asks here first.
//
// A raw value means what the parameter list shows for it: a 16-bit row's register holds
// a negative setting as its two's complement (65531 is -5 on a row whose minimum is
// negative), and the files and reads keep it in that form.
class CWriteRule
{
public:
    explicit CWriteRule(const CDefinitionTables &defs) : m_defs(defs) {}

    // The whole rule, for a raw value as the list, a file or a read holds it.
    WRITE_VERDICT Check(int row, qint32 raw, bool servoRunning) const;
    // The same for a value typed by the user, which stands for itself: 65531 typed for a
    // row whose minimum is negative is refused, not taken for the register of -5.
    WRITE_VERDICT CheckTyped(int row, qint32 value, bool servoRunning) const;
    // The value alone: the row has registers and they hold the value within Min..Max.
    WRITE_VERDICT CheckValue(int row, qint32 raw) const;
    // The row and its mark alone.
    WRITE_VERDICT CheckMark(int row, bool servoRunning) const;

    // The smallest and largest value the row takes, signed, in raw units.
    qint64 Lowest(int row) const;
    qint64 Highest(int row) const;
    // That range as the list shows values, with the unit: "0.0..1000.0 ms".
    QString RangeText(int row) const;
    // The value raw stands for, as the list shows it.
    qint64 Meaning(int row, qint32 raw) const;

    // The registers' contents after raw is written to the row (16 or 32 bits); false when
    // the registers cannot hold what raw stands for.
    bool DriveWord(int row, qint32 raw, quint32 *word) const;
    // Two raw values are the same setting in the drive: equal, or held as the same
    // register contents. Nothing is masked: 131067 is not 65531.
    bool SameValue(int row, qint32 a, qint32 b) const;
    // raw in the form a read of the drive gives it (a 16-bit register 0..65535); raw as it
    // is when the registers cannot hold it.
    qint32 DriveForm(int row, qint32 raw) const;

private:
    bool IsParameter(int row) const;
    WRITE_VERDICT Refuse(int row, int verdict, const QString &detail) const;
    bool Signed16(int row) const;

    const CDefinitionTables &m_defs;
};
