// The value texts: what the user types into the edit and speed fields, and what the list
// and the edit field show. Typed text is refused or stored with the scaling it is shown
// with, and every value shown reads back as the same value.
#include "FuzzSupport.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CValueFormat.h"
#include <climits>
#include <cstring>
#include <memory>

namespace {
qint32 Int32At(const uint8_t *data)
{
    qint32 v = 0;
    std::memcpy(&v, data, 4);
    return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 13)
        return 0;
    const qint32 decimals = Int32At(data);
    const qint32 raw = Int32At(data + 4);
    const qint32 min = Int32At(data + 8);
    const QString width = (data[12] & 1) ? QStringLiteral("16") : QStringLiteral("32");
    const qint32 max = raw ^ min;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 13), qsizetype(size - 13));

    const SCALED_VALUE typed = CValueFormat::ParseScaledValue(text, decimals);
    const bool shown = (decimals >= 0 && decimals <= 5) || decimals == CELL_NONE;
    FUZZ_CHECK(!typed.bValid || shown);
    if (typed.bValid) {
        // The typed number with its sign, scaled to the decimals shown, truncated: worked
        // out here in 128 bits, it must be what was stored.
        const int d = decimals == CELL_NONE ? 0 : decimals;
        const int point = int(text.indexOf(u'.'));
        const int fraction = point < 0 ? 0 : int(text.size()) - point - 1;
        __int128 exact = typed.nTyped;
        for (int i = fraction; i < d; ++i)
            exact *= 10;
        for (int i = d; i < fraction && exact != 0; ++i)
            exact /= 10;
        if (QString(text).remove(u'.').startsWith(u'-'))
            exact = -exact;
        FUZZ_CHECK(exact == typed.nValue);
        // Shown in the field and read back, the stored value stays what it is.
        const QString again = CValueFormat::FormatEditValue(typed.nValue, QStringLiteral("32"), decimals, INT_MIN, INT_MAX);
        const SCALED_VALUE reread = CValueFormat::ParseScaledValue(again, decimals);
        FUZZ_CHECK(reread.bValid && reread.nValue == typed.nValue);
    }

    const QString edit = CValueFormat::FormatEditValue(raw, width, decimals, min, max);
    if (shown && width == QLatin1String("32")) {
        const SCALED_VALUE back = CValueFormat::ParseScaledValue(edit, decimals);
        FUZZ_CHECK(back.bValid && back.nValue == raw);
    }

    static std::unique_ptr<CDefinitionTables> defs = std::make_unique<CDefinitionTables>();
    const int row = 5;
    defs->m_ParamText[row][PT_WIDTH] = width;
    defs->m_ParamText[row][PT_UNIT] = text.left(8);
    defs->m_ParamNum[row][PN_DECIMALS] = decimals;
    defs->m_ParamNum[row][PN_MIN] = min;
    defs->m_ParamNum[row][PN_MAX] = max;
    defs->m_ParamValue[row] = raw;
    FUZZ_CHECK(!CValueFormat::FormatParamValue(*defs, row).isEmpty());
    return 0;
}
