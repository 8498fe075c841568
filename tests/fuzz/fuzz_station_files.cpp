// Init/Config.bin and Init/Init.bin as read at start-up: any bytes give settings within
// their ranges (what the settings dialog and the port can take) or the record's verdict,
// and saved settings read back as they were.
#include "FuzzSupport.h"
#include "core/series/CConfigFile.h"
#include "core/series/CStationFiles.h"
#include <QDate>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);

    CConfigFile cfg;
    cfg.Decode(bytes.left(CConfigFile::READ_BUFFER));
    FUZZ_CHECK(cfg.nBaud >= 0 && cfg.nBaud < CConfigFile::BAUD_COUNT);
    FUZZ_CHECK(cfg.nDataBits >= 0 && cfg.nDataBits <= 3);
    FUZZ_CHECK(cfg.nStopBits >= 0 && cfg.nStopBits <= 2);
    FUZZ_CHECK(cfg.nParity >= 0 && cfg.nParity <= 2);
    FUZZ_CHECK(cfg.nPort >= 0 && cfg.nPort <= 255);
    FUZZ_CHECK(!cfg.SettingsText().isEmpty());
    CConfigFile back;
    back.Decode(cfg.Encode(size));
    FUZZ_CHECK(back.nBaud == cfg.nBaud && back.nDataBits == cfg.nDataBits && back.nStopBits == cfg.nStopBits
               && back.nParity == cfg.nParity && back.nPort == cfg.nPort);

    for (const QDate today : {QDate(2016, 6, 15), QDate(2030, 1, 1)}) {
        const CStationFiles::Result r = CStationFiles::CheckRecord(bytes, today);
        FUZZ_CHECK(r == CStationFiles::STATION_OK || r == CStationFiles::STATION_BAD_YEAR
                   || r == CStationFiles::STATION_BAD_DATE || r == CStationFiles::STATION_BAD_CHECKSUM);
    }
    return 0;
}
