// The parameter file reader, and the save-and-reload round trip. Any file is refused with
// its message or gives rows of the table; whatever a file or the drive put in the table,
// saving and loading it again gives the same values.
#include "FuzzSupport.h"
#include "core/series/CDefinitionTables.h"
#include "core/params/CParamFile.h"
#include <algorithm>
#include <cstring>
#include <memory>

namespace {
constexpr int ROWS = 220;  // about the demo series' parameter count

CDefinitionTables &Tables()
{
    static std::unique_ptr<CDefinitionTables> defs = [] {
        auto d = std::make_unique<CDefinitionTables>();
        d->m_nParamCount = ROWS;
        d->m_nSeriesCode = 9;
        d->m_strSeriesCaption = QStringLiteral("HMR400 Series Servo");
        for (int r = 0; r < ROWS; ++r)
            d->m_ParamAddr[r] = 256 * (r / 40) + r % 40;
        return d;
    }();
    return *defs;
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
    CDefinitionTables &defs = Tables();
    const QByteArray bytes = FuzzBytes(data, size);

    // The input as a file.
    std::fill(defs.m_ParamValue, defs.m_ParamValue + PARAM_ROWS, 0);
    const CParamFile::ParseResult res = CParamFile::Parse(bytes, defs);
    FUZZ_CHECK((res.nStatus == CParamFile::PARSE_OK) == res.strError.isEmpty());
    FUZZ_CHECK(res.rows.size() <= ROWS + 1);
    for (const CParamFile::Row &row : res.rows)
        FUZZ_CHECK(row.nIndex >= 0 && row.nIndex < ROWS);
    CParamFile::Apply(res, defs);
    if (res.nStatus == CParamFile::PARSE_OK)
        CheckRoundTrip(defs);

    // The input as the table's values, as a read-all could leave them: any 32-bit value.
    if (size >= 4) {
        for (int r = 0; r < ROWS; ++r) {
            quint32 v = 0;
            std::memcpy(&v, data + (4 * size_t(r)) % (size - 3), 4);
            defs.m_ParamValue[r] = qint32(v);
        }
        CheckRoundTrip(defs);
    }
    return 0;
}
