// The value texts: what the user types into the edit and speed fields or gives the
// command line, and what the list and the edit field show. Typed text is refused or
// stored with the scaling it is shown with, every value shown reads back as the same
// value, and no typed value reaches the line outside its row's range: the edit dialog's
// value is handed to the engine as its OK does (the engine's own gate included) and the
// frame it puts on the (fake) line is read back; the command line's value is taken word
// for word or refused, and checked as it would be written.
#include "FakeSerialLink.h"
#include "FuzzSupport.h"
#include "FuzzWriteOracle.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CValueFormat.h"
#include "core/series/CWriteRule.h"
#include <climits>
#include <cstring>
#include <memory>

using namespace FuzzWriteOracle;

namespace {
constexpr int ROW = 5;
constexpr int ADDR = 100;

qint32 Int32At(const uint8_t *data)
{
    qint32 v = 0;
    std::memcpy(&v, data, 4);
    return v;
}

struct Rig {
    std::unique_ptr<CDefinitionTables> defs = std::make_unique<CDefinitionTables>();
    FakeSerialLink link;
    FakeCommView view;
    std::unique_ptr<CCommEngine> eng;
    Rig()
    {
        defs->m_nParamCount = ROW + 3;
        defs->m_nExcFrameLen = 8;
        defs->m_ParamText[ROW][PT_CODE] = QStringLiteral("P0.05");
        defs->m_ParamText[ROW][PT_NAME] = QStringLiteral("Fuzzed");
        defs->m_ParamAddr[ROW] = ADDR;
        eng = std::make_unique<CCommEngine>(*defs, link, view);
        eng->InitComm();
        eng->m_bPortWanted = 1;
        eng->m_bPortOpen = 1;
        link.m_bOpen = true;
    }
};

// The number a strictly typed text stands for, worked out here in 128 bits: an optional
// sign, digits, and at most one point with at most d digits after it. False for any other
// text.
bool StrictNumber(const QString &text, int d, __int128 *exact)
{
    int i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (negative || (!text.isEmpty() && text[0] == u'+'))
        ++i;
    __int128 v = 0;
    int digits = 0, places = -1;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && places < 0 && digits > 0) {
            places = 0;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        if (v < (__int128(1) << 100))
            v = v * 10 + (c.unicode() - u'0');
        places >= 0 ? ++places : ++digits;
    }
    if (digits == 0 || places > d)
        return false;
    for (int k = places < 0 ? 0 : places; k < d; ++k)
        v *= 10;
    *exact = negative ? -v : v;
    return true;
}

// The edit dialog's OK hands value to the engine; whatever it sends must hold in range.
// Returns whether a frame went out.
bool SendAsTheDialog(Rig &rig, qint32 value, bool running)
{
    CCommEngine &e = *rig.eng;
    rig.link.m_Written.clear();
    e.m_bServoRunning = running;
    e.m_nCurParam = ROW;
    e.m_nWriteAddr = ADDR;
    e.m_nWriteValue = value;
    e.m_bWritePending = 1;
    e.QueuePendingWrite();
    e.FeedQueue();
    e.SendNext();
    e.m_bLineBusy = 0;
    e.m_nTxState = TX_IDLE;
    e.FreeQueue();
    FUZZ_CHECK(rig.link.m_Written.size() <= 1);
    if (rig.link.m_Written.isEmpty())
        return false;
    int addr = 0;
    quint32 held = 0;
    bool is16 = false;
    FUZZ_CHECK(FrameWrites(rig.link.m_Written[0], &addr, &held, &is16));
    FUZZ_CHECK(addr == ADDR && is16 == (rig.defs->RegisterCount(ROW) == 1));
    FUZZ_CHECK(HoldsInRange(*rig.defs, ROW, value, held));
    return true;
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

    // The command line's value: exactly the number typed, or refused.
    const STRICT_VALUE strict = CValueFormat::ParseStrictValue(text, decimals);
    __int128 exact = 0;
    const bool number = shown && StrictNumber(text, decimals == CELL_NONE ? 0 : decimals, &exact);
    FUZZ_CHECK(strict.Ok() == (number && exact >= INT_MIN && exact <= INT_MAX));
    FUZZ_CHECK(!strict.Ok() || strict.nValue == exact);

    const QString edit = CValueFormat::FormatEditValue(raw, width, decimals, min, max);
    if (shown && width == QLatin1String("32")) {
        const SCALED_VALUE back = CValueFormat::ParseScaledValue(edit, decimals);
        FUZZ_CHECK(back.bValid && back.nValue == raw);
    }
    // The list and the edit field show a value alike.
    FUZZ_CHECK(CValueFormat::FormatListValue(raw, width, decimals, min, max) == edit);

    static Rig rig;
    CDefinitionTables &defs = *rig.defs;
    defs.m_ParamText[ROW][PT_WIDTH] = width;
    defs.m_ParamText[ROW][PT_UNIT] = text.left(8);
    defs.m_ParamNum[ROW][PN_DECIMALS] = decimals;
    defs.m_ParamNum[ROW][PN_MIN] = min;
    defs.m_ParamNum[ROW][PN_MAX] = max;
    defs.m_ParamValue[ROW] = raw;
    const QString marks[] = {QStringLiteral(""), MarkNoRun(), MarkNever(), TextNull()};
    defs.m_ParamText[ROW][PT_ATTR] = marks[(data[12] >> 1) & 3];
    const bool running = data[12] & 8;
    FUZZ_CHECK(!CValueFormat::FormatParamValue(defs, ROW).isEmpty());

    const CWriteRule rule(defs);
    const bool markAllows = defs.m_ParamText[ROW][PT_ATTR] != MarkNever()
                            && !(defs.m_ParamText[ROW][PT_ATTR] == MarkNoRun() && running);
    // The list marks, and a download refuses, exactly the values the row cannot take.
    FUZZ_CHECK(rule.CheckValue(ROW, raw).Allowed() == InRange(defs, ROW, raw));

    // The edit dialog hands over whatever it parsed (its own check aside): the engine
    // sends it only when the row may take it.
    if (typed.bValid)
        FUZZ_CHECK(SendAsTheDialog(rig, typed.nValue, running) == (markAllows && InRange(defs, ROW, typed.nValue)));
    FUZZ_CHECK(SendAsTheDialog(rig, raw, running) == (markAllows && InRange(defs, ROW, raw)));

    // The command line writes a strict value the rule allows, as the registers' word: the
    // drive then holds exactly the number typed. The edit dialog's OK asks the same.
    QList<qint32> typedValues;
    if (strict.Ok())
        typedValues << strict.nValue;
    if (typed.bValid)
        typedValues << typed.nValue;
    for (const qint32 value : std::as_const(typedValues)) {
        const bool allowed = rule.CheckTyped(ROW, value, running).Allowed();
        quint32 held = 0;
        const bool fits = InRange(defs, ROW, value) && Shown(defs, ROW, value) == value;
        FUZZ_CHECK(allowed == (markAllows && fits));
        if (!allowed)
            continue;
        FUZZ_CHECK(rule.DriveWord(ROW, value, &held));
        FUZZ_CHECK(HoldsExactly(defs, ROW, value, held));
    }
    return 0;
}
