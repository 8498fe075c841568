/*
 * Checks the station folders and record at start-up. Check creates Init, then, if Init.bin opens,
 * passes at most its first RECORD_BUFFER bytes to CheckRecord. Only after a good or absent record
 * does it create RecordResult and History and hide History. The first failure shows its box and
 * returns, so later folders are not made. CheckRecord depends only on the bytes and the given
 * date.
 */
#include "core/series/CStationFiles.h"
#include "core/series/CProgramFolders.h"
#include "core/base/VqMessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
// A 16-bit field is its low byte plus 256 times its high byte; the two bytes are not adjacent.
constexpr int OFS_YEAR_LOW = 10;
constexpr int OFS_YEAR_HIGH = 21;
constexpr int OFS_MONTH = 31;
constexpr int OFS_DAY = 36;
constexpr int OFS_COUNTER_LOW = 42;
constexpr int OFS_COUNTER_HIGH = 46;
constexpr int OFS_SUM_A = 106;  // sum of bytes 0..105
constexpr int OFS_SUM_B = 169;  // sum of bytes 107..168
constexpr int COUNTER_MAX = 32767;

// Any file-system entry of the name counts, a plain file or a dangling link too.
bool EntryExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void HideFolder(const QString &path)
{
#ifdef Q_OS_WIN
    SetFileAttributesW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                       FILE_ATTRIBUTE_HIDDEN);
#else
    // A folder has no hidden attribute here; the leading-dot convention would rename it.
    Q_UNUSED(path);
#endif
}
}

CStationFiles::Result CStationFiles::CheckRecord(const QByteArray &bytes, const QDate &today)
{
    // Zero-filled, so a short file reads zeros past its end; an empty file gives year 0 and fails
    // the year check first.
    unsigned char buf[RECORD_BUFFER] = {};
    const int n = int(qMin<qsizetype>(bytes.size(), RECORD_BUFFER));
    for (int i = 0; i < n; ++i)
        buf[i] = static_cast<unsigned char>(bytes[i]);

    const int year = buf[OFS_YEAR_HIGH] * 256 + buf[OFS_YEAR_LOW];
    if (year < 2014 || year > 2017)
        return STATION_BAD_YEAR;

    const int month = buf[OFS_MONTH];
    const int day = buf[OFS_DAY];
    const int counter = buf[OFS_COUNTER_HIGH] * 256 + buf[OFS_COUNTER_LOW];
    // Year, then month, then day decide: month 5 day 11 against today's month 5 day 10 is later;
    // an earlier month of the same year is not, whatever its day.
    bool later = year > today.year();
    if (year == today.year()) {
        later = month > today.month();
        if (month == today.month())
            later = day > today.day();
    }
    if (later || counter > COUNTER_MAX)
        return STATION_BAD_DATE;

    unsigned sumA = 0, sumB = 0;
    // Each stored checksum is compared with only the low 8 bits of its sum, and sum A's own byte
    // is left out of sum B.
    for (int i = 0; i < OFS_SUM_A; ++i)
        sumA += buf[i];
    for (int i = OFS_SUM_A + 1; i < OFS_SUM_B; ++i)
        sumB += buf[i];
    if (buf[OFS_SUM_A] != (sumA & 0xFF) || buf[OFS_SUM_B] != (sumB & 0xFF))
        return STATION_BAD_CHECKSUM;
    return STATION_OK;
}

CStationFiles::Result CStationFiles::Check(QObject *owner, const QString &programDir, const QDate &today,
                                           const std::function<void()> &hideOwner)
{
    const QString adminText = QString::fromUtf8("请以管理员模式运行！");
    const QString warnCaption = QString::fromUtf8("警告");
    const QDir dir(programDir);

    const QString init = CProgramFolders::InitDirIn(programDir);
    // mkdir creates one level only, so it fails when the data folder itself is missing.
    if (!QFileInfo(init).isDir() && !QDir().mkdir(init)) {
        VqMessageBox(owner, adminText, QString::fromUtf8("提示"), MB_ICONWARNING);
        return STATION_NO_INIT_FOLDER;
    }

    QFile record(CProgramFolders::StationRecordIn(programDir));
    // A missing or unreadable Init.bin is no error: the record checks are simply skipped.
    if (record.open(QIODevice::ReadOnly)) {
        const Result r = CheckRecord(record.read(RECORD_BUFFER), today);
        record.close();
        if (r != STATION_OK) {
            // A checksum failure shows its box over the still-visible window; only a bad year or
            // date hides it.
            if (r != STATION_BAD_CHECKSUM && hideOwner)
                hideOwner();
            const char *text = r == STATION_BAD_YEAR ? "配置文件初始化失败！"
                             : r == STATION_BAD_DATE ? "配置文件上次写入日期错误！"
                                                     : "配置文件数据错误，请勿随意修改！";
            VqMessageBox(owner, QString::fromUtf8(text), warnCaption, MB_ICONWARNING);
            return r;
        }
    }

    const QString promptCaption = QString::fromUtf8("提示！");
    const QString recordResult = dir.filePath(QStringLiteral("RecordResult"));
    // A file or dangling link of that name passes as the folder, and no mkdir is tried over it.
    if (!EntryExists(recordResult) && !QDir().mkdir(recordResult)) {
        VqMessageBox(owner, adminText, promptCaption, MB_ICONWARNING);
        return STATION_NO_RECORD_FOLDER;
    }
    const QString history = dir.filePath(QStringLiteral("History"));
    if (!EntryExists(history) && !QDir().mkdir(history)) {
        VqMessageBox(owner, adminText, promptCaption, MB_ICONWARNING);
        return STATION_NO_HISTORY_FOLDER;
    }
    // Hidden whether just made or already there; outside Windows this does nothing.
    HideFolder(history);
    return STATION_OK;
}
