// The parameter file reader, and what a download does with what it read. Any file is
// refused with its message or gives every row of the table once; whatever a file or the
// drive put in the table, saving and loading it again gives the same values; and no value
// a file brings reaches the line outside its row's range: the window's download frames
// are read back off the (fake) line and the command line's words are checked, each
// against the row's Min..Max and width worked out here on their own.
#include "FakeSerialLink.h"
#include "FuzzSupport.h"
#include "FuzzWriteOracle.h"
#include "core/line/CCommEngine.h"
#include "core/params/CParamFile.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CWriteRule.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>

using namespace FuzzWriteOracle;

namespace {
constexpr int ROWS = 220;  // about the demo series' parameter count

// Row kinds, by row index: every kind of row a series has, at and around its bounds.
struct KIND {
    const char *width;
    int min, max;
    const char *mark;  // "NULL": no mark
};
const KIND KINDS[] = {
    {"NULL", 0, 0, "NULL"},                          // a group title: no register
    {"16", 0, 10000, "\u2605"},                      // unsigned 16 bits
    {"16", -1000, 1000, "NULL"},                     // signed 16 bits, written only by name
    {"32", -1073741824, 1073741824, "\u2605"},       // signed 32 bits
    {"32", 1, 1073741824, ""},                       // 32 bits from 1
    {"16", 5, 750, "\u25CF"},                        // never changed
    {"16", 10, 6000, "\u2605"},                      // a positive minimum
    {"16", -40000, 40000, ""},                       // Min..Max beyond 16 bits
    {"16", 0, 70000, ""},                            // Max beyond 16 bits
    {"16", CELL_NONE, 500, ""},                      // no Minimum cell
};
constexpr int KIND_COUNT = int(sizeof KINDS / sizeof KINDS[0]);

struct Rig {
    std::unique_ptr<CDefinitionTables> defs = std::make_unique<CDefinitionTables>();
    FakeSerialLink link;
    FakeCommView view;
    std::unique_ptr<CCommEngine> eng;
    Rig()
    {
        CDefinitionTables &d = *defs;
        d.m_nParamCount = ROWS;
        d.m_nSeriesCode = 9;
        d.m_nExcFrameLen = 8;
        d.m_strSeriesCaption = QStringLiteral("HMR400 Series Servo");
        for (int r = 0; r < ROWS; ++r) {
            const KIND &k = KINDS[r % KIND_COUNT];
            const bool title = r == 0 || k.width == QLatin1String("NULL");
            d.m_ParamText[r][PT_CODE] = QStringLiteral("P%1.%2").arg(r / 40).arg(r % 40, 2, 10, QLatin1Char('0'));
            d.m_ParamText[r][PT_NAME] = title ? TextNull() : QStringLiteral("Parameter %1").arg(r);
            d.m_ParamText[r][PT_WIDTH] = QString::fromLatin1(k.width);
            d.m_ParamText[r][PT_ATTR] = QString::fromUtf8(k.mark);
            d.m_ParamText[r][PT_UNIT] = TextNull();
            d.m_ParamNum[r][PN_DECIMALS] = r % 3;
            d.m_ParamNum[r][PN_MIN] = k.min;
            d.m_ParamNum[r][PN_MAX] = k.max;
            d.m_ParamAddr[r] = title ? CELL_NONE : 2 * r;
        }
        eng = std::make_unique<CCommEngine>(d, link, view);
        eng->InitComm();
        eng->m_bPortWanted = 1;
        eng->m_bPortOpen = 1;
        link.m_bOpen = true;
    }
};

Rig &TheRig()
{
    static Rig rig;
    return rig;
}

bool Writable(const CDefinitionTables &d, int r, bool running, bool byName)
{
    const QString &mark = d.m_ParamText[r][PT_ATTR];
    return d.RegisterCount(r) > 0 && mark != MarkNever() && !(mark == MarkNoRun() && running)
           && (byName || mark != TextNull());
}

// The window's download (all rows, or every row by name as Compare asks): each frame put
// on the line is read back and checked; a row not sent that could have been must be
// named as refused, and one refused must be out of range.
void CheckWindowDownload(Rig &rig, bool byName, bool running)
{
    CDefinitionTables &d = *rig.defs;
    CCommEngine &e = *rig.eng;
    e.m_bServoRunning = running;
    rig.link.m_Written.clear();
    if (byName) {
        quint8 all[PARAM_ROWS];
        std::memset(all, 1, sizeof all);
        e.StartLimitedDownloadBatch(all);
    } else {
        e.StartDownloadBatch();
    }
    for (int refills = 0; e.m_bDownloadAll && refills < ROWS; ++refills) {
        e.FillDownloadBatch();
        for (int sends = 0; !e.IsQueueEmpty() && sends < QUEUE_SIZE; ++sends) {
            e.SendNext();
            e.m_bLineBusy = 0;  // as if answered: the next one may go
            e.m_nTxState = TX_IDLE;
        }
    }
    FUZZ_CHECK(!e.m_bDownloadAll && e.IsQueueEmpty());

    std::vector<bool> sent(ROWS, false);
    for (const QByteArray &f : std::as_const(rig.link.m_Written)) {
        int addr = 0;
        quint32 held = 0;
        bool is16 = false;
        FUZZ_CHECK(FrameWrites(f, &addr, &held, &is16));
        const int r = addr / 2;
        FUZZ_CHECK(addr % 2 == 0 && r > 0 && r < ROWS && d.m_ParamAddr[r] == addr);
        FUZZ_CHECK(is16 == (d.m_ParamText[r][PT_WIDTH] == QLatin1String("16")));
        FUZZ_CHECK(Writable(d, r, running, byName));
        FUZZ_CHECK(HoldsInRange(d, r, d.m_ParamValue[r], held));
        sent[r] = true;
    }
    for (int r = 1; r < ROWS; ++r) {
        if (!Writable(d, r, running, byName) && !(byName && d.RegisterCount(r) > 0))
            continue;
        const bool may = Writable(d, r, running, byName) && InRange(d, r, d.m_ParamValue[r]);
        FUZZ_CHECK(sent[r] == may);
        FUZZ_CHECK(may || e.m_BatchReply[r] == BR_NOT_ALLOWED);
    }
}

// The command line's download: the rule, then the words WriteRow puts on the line.
void CheckCliDownload(const CDefinitionTables &d, bool running)
{
    const CWriteRule rule(d);
    for (int r = 1; r < ROWS; ++r) {
        const qint32 v = d.m_ParamValue[r];
        const bool allowed = rule.Check(r, v, running).Allowed();
        FUZZ_CHECK(allowed == (Writable(d, r, running, true) && InRange(d, r, v)));
        if (!allowed)
            continue;
        quint32 held = 0;
        FUZZ_CHECK(rule.DriveWord(r, v, &held));
        FUZZ_CHECK(HoldsInRange(d, r, v, held));
        // A value read back holding that word is the same value, and no other is.
        const qint32 read = qint32(held);
        FUZZ_CHECK(rule.SameValue(r, v, read));
        if (d.RegisterCount(r) == 1)
            FUZZ_CHECK(!rule.SameValue(r, v, read ^ 1) && !rule.SameValue(r, v, read + 65536));
    }
}

void CheckWrites(Rig &rig, bool running)
{
    CheckWindowDownload(rig, false, running);
    CheckWindowDownload(rig, true, running);
    CheckCliDownload(*rig.defs, running);
}

void CheckRoundTrip(CDefinitionTables &defs)
{
    std::vector<int> before(defs.m_ParamValue, defs.m_ParamValue + ROWS);
    const QByteArray file = CParamFile::Write(defs);
    FUZZ_CHECK(file.size() <= CParamFile::MaxFileSize(defs));
    std::fill(defs.m_ParamValue, defs.m_ParamValue + PARAM_ROWS, 0x5A5A5A5A);
    const CParamFile::ParseResult again = CParamFile::Parse(file, defs);
    FUZZ_CHECK(again.nStatus == CParamFile::PARSE_OK && again.strError.isEmpty());
    FUZZ_CHECK(again.rows.size() == ROWS);
    CParamFile::Apply(again, defs);
    FUZZ_CHECK(std::equal(before.begin(), before.end(), defs.m_ParamValue));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Rig &rig = TheRig();
    CDefinitionTables &defs = *rig.defs;
    const QByteArray bytes = FuzzBytes(data, size);
    // The drive runs for inputs whose bytes add up to an odd sum.
    const bool running = std::accumulate(data, data + size, 0u) & 1;

    // The input as a file: whole, or refused with a reason (naming a line when the
    // header was good) and no rows.
    std::fill(defs.m_ParamValue, defs.m_ParamValue + PARAM_ROWS, 0);
    const CParamFile::ParseResult res = CParamFile::Parse(bytes, defs);
    FUZZ_CHECK((res.nStatus == CParamFile::PARSE_OK) == res.strError.isEmpty());
    if (res.nStatus == CParamFile::PARSE_OK) {
        FUZZ_CHECK(res.rows.size() == ROWS && res.nLine == 0);
        std::vector<bool> seen(ROWS, false);
        for (const CParamFile::Row &row : res.rows) {
            FUZZ_CHECK(row.nIndex >= 0 && row.nIndex < ROWS && !seen[size_t(row.nIndex)]);
            seen[size_t(row.nIndex)] = true;
        }
    } else {
        FUZZ_CHECK(res.rows.isEmpty());
        FUZZ_CHECK(res.nLine == 0 || res.strError.startsWith(QStringLiteral("line %1: ").arg(res.nLine)));
    }
    CParamFile::Apply(res, defs);
    FUZZ_CHECK(std::all_of(defs.m_ParamValue, defs.m_ParamValue + PARAM_ROWS, [](int v) { return v == 0; })
               || res.nStatus == CParamFile::PARSE_OK);
    if (res.nStatus == CParamFile::PARSE_OK) {
        CheckWrites(rig, running);
        CheckRoundTrip(defs);
    }

    // The input as the table's values, as a read-all could leave them: any 32-bit value.
    if (size >= 4) {
        for (int r = 0; r < ROWS; ++r) {
            quint32 v = 0;
            std::memcpy(&v, data + (4 * size_t(r)) % (size - 3), 4);
            defs.m_ParamValue[r] = qint32(v);
        }
        // Near the bounds too, where a wrong comparison would show.
        for (int r = 1; r < ROWS && r < int(size); ++r) {
            const int pick = data[r] % 8;
            const qint64 min = defs.m_ParamNum[r][PN_MIN], max = defs.m_ParamNum[r][PN_MAX];
            const qint64 near[] = {min, min - 1, max, max + 1, 65536 + min, 65535 + min, max + 65536, -1};
            if (data[r] & 0x80)
                defs.m_ParamValue[r] = qint32(near[pick]);
        }
        CheckWrites(rig, running);
        CheckRoundTrip(defs);
    }
    return 0;
}
