#pragma once
// What may reach a drive, worked out here on its own, from the row's definition alone: the
// oracle of the fuzz targets whose inputs end in a write (the parameter file, typed
// values). A write is right when the drive, its registers holding what was sent, holds
// the value the list shows for it, within the row's Min..Max.
#include "core/series/CDefinitionTables.h"

namespace FuzzWriteOracle {

// The value the list shows for raw: a 16-bit register above the maximum and within
// 65536 - |min| of 65536 holds a negative setting.
inline qint64 Shown(const CDefinitionTables &d, int r, qint32 raw)
{
    const qint64 min = d.m_ParamNum[r][PN_MIN], max = d.m_ParamNum[r][PN_MAX];
    const qint64 absMin = min < 0 ? -min : min;
    if (d.m_ParamText[r][PT_WIDTH] == QLatin1String("16") && raw > max && 65536 - absMin <= raw && raw < 65536)
        return qint64(raw) - 65536;
    return raw;
}

// The drive's registers hold held (16 bits, or the 32-bit pair): true when that is the
// value the list shows for raw, within Min..Max (an empty Minimum cell: none). A 16-bit
// register reads as signed when the minimum is negative.
inline bool HoldsInRange(const CDefinitionTables &d, int r, qint32 raw, quint32 held)
{
    const int min = d.m_ParamNum[r][PN_MIN], max = d.m_ParamNum[r][PN_MAX];
    qint64 drive = qint32(held);
    if (d.m_ParamText[r][PT_WIDTH] == QLatin1String("16")) {
        if (held > 0xFFFF)
            return false;
        drive = min != CELL_NONE && min < 0 ? qint64(qint16(quint16(held))) : qint64(held);
    }
    return drive == Shown(d, r, raw) && (min == CELL_NONE || drive >= min) && drive <= max;
}

// The same for a typed value, which stands for itself: the drive holds exactly value.
inline bool HoldsExactly(const CDefinitionTables &d, int r, qint32 value, quint32 held)
{
    return Shown(d, r, value) == value && HoldsInRange(d, r, value, held);
}

// Whether the row may take raw at all: some register contents hold it within range.
inline bool InRange(const CDefinitionTables &d, int r, qint32 raw)
{
    if (d.m_ParamText[r][PT_WIDTH] == QLatin1String("32"))
        return HoldsInRange(d, r, raw, quint32(raw));
    const qint64 s = Shown(d, r, raw);
    return s >= -32768 && s <= 65535 && HoldsInRange(d, r, raw, quint32(s) & 0xFFFF);
}

// The registers a write frame puts into the drive, from the frame's own bytes (function
// 0x06: one register; 0x10: two, the low word first); false for any other frame.
inline bool FrameWrites(const QByteArray &f, int *addr, quint32 *held, bool *is16)
{
    const auto word = [&](int at) { return quint32(quint8(f[at])) << 8 | quint8(f[at + 1]); };
    if (f.size() == 8 && quint8(f[1]) == 0x06) {
        *is16 = true;
        *held = word(4);
    } else if (f.size() == 13 && quint8(f[1]) == 0x10 && word(4) == 2 && quint8(f[6]) == 4) {
        *is16 = false;
        *held = word(7) | word(9) << 16;
    } else {
        return false;
    }
    *addr = int(word(2));
    return true;
}

}  // namespace FuzzWriteOracle
