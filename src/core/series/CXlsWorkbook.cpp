#include "core/series/CXlsWorkbook.h"
#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>
#include <freexl.h>
#include <cstdio>
#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

// AddressSanitizer reserves terabytes of address space when a program starts.
#if defined(__SANITIZE_ADDRESS__)
#define VQ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VQ_ADDRESS_SANITIZER 1
#endif
#endif

namespace {
// FreeXL counts days with every fourth year a leap year (as the 1900 date system does for
// 1900 itself); counting back the same way gives the serial number it started from.
bool IsLeapCounted(int year) { return year % 4 == 0; }

qint64 DaysFromYearStart(int year, int month, int day)
{
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    qint64 days = day - 1;
    for (int m = 1; m < month; ++m)
        days += DAYS[m - 1] + (m == 2 && IsLeapCounted(year) ? 1 : 0);
    return days;
}

qint64 DaysBetweenYears(int from, int to)
{
    qint64 days = 0;
    for (int y = from; y < to; ++y)
        days += 365 + (IsLeapCounted(y) ? 1 : 0);
    return days;
}

QString OpenErrorText(int rc)
{
    switch (rc) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("The file cannot be opened.");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("The workbook claims a sheet too large to be held in memory; it is damaged or not a definition workbook.");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("The file holds no Excel 97-2003 workbook; it may be another Office document or a workbook encrypted with a password.");
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX:
    case FREEXL_ILLEGAL_RK_VALUE:
        return QStringLiteral("The workbook is damaged: its sheet records cannot be read.");
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
        return QStringLiteral("The workbook's texts are in a character set that cannot be read.");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("The file is damaged: it starts like an Excel 97-2003 workbook but its "
                              "inner structure is broken; the file may be truncated.");
    default:
        return QStringLiteral("The file is damaged or is not an Excel 97-2003 workbook that can be read (reader error %1).").arg(rc);
    }
}
}  // namespace

bool CXlsWorkbook::SerialFromText(const char *text, bool date1904, double *serial)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    double days = 0, seconds = 0;
    if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) == 6
        || std::sscanf(text, "%4d-%2d-%2d", &y, &mo, &d) == 3) {
        if (mo < 1 || mo > 12 || d < 1 || d > 31 || y < 1900 || y > 9999)
            return false;
        // Serial 1 is 1 January 1900, or 2 January 1904 in the 1904 date system.
        if (date1904)
            days = double(DaysBetweenYears(1904, y) + DaysFromYearStart(y, mo, d));
        else
            days = double(DaysBetweenYears(1900, y) + DaysFromYearStart(y, mo, d) + 1);
    } else if (std::sscanf(text, "%2d:%2d:%2d", &h, &mi, &s) != 3) {
        return false;
    }
    seconds = h * 3600.0 + mi * 60.0 + s;
    *serial = days + seconds / 86400.0;
    return true;
}

namespace {
const char *const DAMAGED = "The file is damaged: reading it as an Excel 97-2003 workbook failed.";

CellValue CellFrom(const FreeXL_CellValue &v, bool date1904)
{
    CellValue cell;
    switch (v.type) {
    case FREEXL_CELL_INT:
        cell.kind = CellKind::Number;
        cell.number = v.value.int_value;
        break;
    case FREEXL_CELL_DOUBLE:
        cell.kind = CellKind::Number;
        cell.number = v.value.double_value;
        break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        cell.kind = CellKind::Text;
        cell.text = QString::fromUtf8(v.value.text_value);
        break;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        cell.kind = v.value.text_value && CXlsWorkbook::SerialFromText(v.value.text_value, date1904, &cell.number)
                        ? CellKind::Number
                        : CellKind::Other;
        break;
    default:
        cell.kind = CellKind::Other;
        break;
    }
    return cell;
}

int Mb(qint64 bytes) { return int(bytes / (1024 * 1024)); }

QString BeyondCaps(const QString &what)
{
    return QStringLiteral("The workbook is damaged or is not a definition workbook: %1.").arg(what);
}

// The memory of the reader program. FreeXL reads the whole workbook when it opens it, and
// keeps a place for every cell of a sheet's used area as the sheet claims it, before the
// reader can look at anything: beyond this bound a crafted file fails in FreeXL, as a
// sheet too large to be held, instead of filling the machine's memory. A build with
// AddressSanitizer goes without it.
void LimitReaderMemory()
{
#if defined(Q_OS_LINUX) && !defined(VQ_ADDRESS_SANITIZER)
    rlimit limit {};
    if (getrlimit(RLIMIT_DATA, &limit) != 0)
        return;
    const rlim_t bound = rlim_t(CXlsWorkbook::READER_MEMORY_LIMIT);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < bound)
        return;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > bound)
        limit.rlim_cur = bound;
    setrlimit(RLIMIT_DATA, &limit);
#endif
}
}  // namespace

bool CXlsWorkbook::Parse(const QString &path, const QStringList &wanted, QByteArray *reply, QString *error)
{
    reply->clear();
    // FreeXL opens any file, so the size is looked at first.
    if (QFileInfo(path).size() > FILE_LIMIT) {
        *error = BeyondCaps(QStringLiteral("the file is larger than %1 MB").arg(Mb(FILE_LIMIT)));
        return false;
    }

    const void *handle = nullptr;
    const QByteArray file = QFile::encodeName(path);
    const int rc = freexl_open(file.constData(), &handle);
    // FreeXL wants its handle closed even when opening failed.
    struct Closer {
        const void *&h;
        ~Closer() { if (h) freexl_close(h); }
    } closer{handle};
    if (rc != FREEXL_OK) {
        *error = OpenErrorText(rc);
        return false;
    }

    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        *error = QStringLiteral("The workbook is protected by a password; save it without a password and try again.");
        return false;
    }
    const bool date1904 = freexl_get_info(handle, FREEXL_BIFF_DATEMODE, &info) == FREEXL_OK
                          && info == FREEXL_BIFF_DATEMODE_1904;
    unsigned int sheetCount = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK) {
        *error = OpenErrorText(FREEXL_BIFF_INVALID_BOF);
        return false;
    }
    if (sheetCount > unsigned(SHEET_LIMIT)) {
        *error = BeyondCaps(QStringLiteral("it has more than %1 sheets").arg(SHEET_LIMIT));
        return false;
    }

    QStringList names;
    for (unsigned int s = 0; s < sheetCount; ++s) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &name) != FREEXL_OK || !name) {
            *error = OpenErrorText(FREEXL_BIFF_INVALID_BOF);
            return false;
        }
        names.append(QString::fromUtf8(name));
    }

    // Every sheet to be read, with its used area as FreeXL gives it, before any cell is read.
    struct Area {
        int sheet;
        unsigned int rows;
        unsigned short cols;
    };
    QList<Area> areas;
    qint64 area = 0;
    for (const int s : PickSheets(names, wanted)) {
        if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) != FREEXL_OK) {
            *error = OpenErrorText(FREEXL_BIFF_INVALID_BOF);
            return false;
        }
        Area a{s, 0, 0};
        if (freexl_worksheet_dimensions(handle, &a.rows, &a.cols) != FREEXL_OK)
            a.rows = a.cols = 0;  // a sheet without cells
        if (a.rows > MAX_ROWS || a.cols > MAX_COLS) {
            *error = QStringLiteral("The workbook is damaged: sheet \"%1\" claims %2 rows and %3 columns, more than "
                                    "an Excel 97-2003 sheet has.").arg(names[s]).arg(a.rows).arg(a.cols);
            return false;
        }
        area += qint64(a.rows) * a.cols;
        if (area > AREA_LIMIT) {
            *error = BeyondCaps(QStringLiteral("the sheets it reads claim more than %1 cells").arg(AREA_LIMIT));
            return false;
        }
        areas.append(a);
    }

    // The answer as CWorkbook::ReadCells reads it; each sheet's count of cells is filled
    // in once its cells are written.
    QDataStream out(reply, QIODevice::WriteOnly);
    out << true << QString() << quint32(areas.size());
    qint64 cellCount = 0;
    for (const Area &a : std::as_const(areas)) {
        if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(a.sheet)) != FREEXL_OK) {
            *error = OpenErrorText(FREEXL_BIFF_INVALID_BOF);
            return false;
        }
        out << names[a.sheet];
        const qsizetype countAt = reply->size();
        quint32 count = 0;
        out << count;
        for (unsigned int r = 0; r < a.rows; ++r) {
            for (unsigned short c = 0; c < a.cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK || v.type == FREEXL_CELL_NULL)
                    continue;
                const CellValue cell = CellFrom(v, date1904);
                if (++cellCount > CELL_LIMIT) {
                    *error = BeyondCaps(QStringLiteral("it holds more than %1 cells").arg(CELL_LIMIT));
                    return false;
                }
                WriteCell(out, CellKey(int(r) + 1, int(c) + 1), cell);
                ++count;
                if (reply->size() > REPLY_LIMIT) {
                    *error = BeyondCaps(QStringLiteral("its cells hold more than %1 MB").arg(Mb(REPLY_LIMIT)));
                    return false;
                }
            }
        }
        qToBigEndian(count, reply->data() + countAt);  // QDataStream's byte order
    }
    return out.status() == QDataStream::Ok;
}

const char *const CXlsWorkbook::READER_NAME = "velquist-xls-reader";

QString CXlsWorkbook::ReaderPath()
{
    QString name = QString::fromLatin1(READER_NAME);
#ifdef Q_OS_WIN
    name += QStringLiteral(".exe");
#endif
    // Beside the program (the build tree, a portable folder, Windows), else where an
    // installation keeps helper programs, relative to the program's own folder.
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &candidate : {dir + u'/' + name,
                                     dir + QStringLiteral("/" VQ_LIBEXEC_FROM_BIN "/") + name}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QString();
}

// The wait for the child is a bounded one on the caller's thread, not an event loop: the
// start-up dialog, the command line and the simulated drive all open workbooks this way,
// and none of them may run its own events (the dialog's timer steps its load) while a load
// is being begun. The caps keep a definition workbook's answer to some tens of
// milliseconds, and PARSE_LIMIT_MS keeps any file's within two seconds.
bool CXlsWorkbook::Load(const QString &path, QString *error, const QStringList &sheets)
{
    QString dummy;
    QString &err = error ? *error : dummy;
    const QString reader = ReaderPath();
    if (reader.isEmpty()) {
        err = QStringLiteral("Excel 97-2003 workbooks cannot be read: the program %1 is missing beside "
                             "the program; install the program again.").arg(QString::fromLatin1(READER_NAME));
        return false;
    }

    QElapsedTimer clock;
    clock.start();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setProgram(reader);
    child.setArguments(QStringList{path} + sheets);
    child.start(QIODevice::ReadOnly);
    QByteArray in;
    bool failed = !child.waitForStarted(PARSE_LIMIT_MS);
    while (!failed && child.state() != QProcess::NotRunning) {
        const qint64 left = PARSE_LIMIT_MS - clock.elapsed();
        if (left <= 0) {
            failed = true;  // hung, or busy beyond any definition workbook
            break;
        }
        child.waitForReadyRead(int(qMin<qint64>(left, 100)));
        in += child.readAllStandardOutput();
        failed = in.size() > REPLY_LIMIT;
    }
    if (!failed) {
        in += child.readAllStandardOutput();
        failed = in.size() > REPLY_LIMIT;
    }
    if (failed) {
        child.kill();
        child.waitForFinished(5000);
        err = QString::fromLatin1(DAMAGED);
        return false;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        err = QString::fromLatin1(DAMAGED);
        return false;
    }
    QDataStream s(in);
    bool ok = false;
    s >> ok >> err;
    if (s.status() != QDataStream::Ok) {
        err = QString::fromLatin1(DAMAGED);
        return false;
    }
    if (!ok)
        return false;
    if (!ReadCells(s)) {
        err = QString::fromLatin1(DAMAGED);
        return false;
    }
    err.clear();
    return true;
}

int CXlsWorkbook::ReaderMain(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    LimitReaderMemory();
    QStringList sheets;
    for (int i = 2; i < argc; ++i)
        sheets.append(QString::fromLocal8Bit(argv[i]));
    QByteArray out;
    QString err;
    if (!Parse(QFile::decodeName(argv[1]), sheets, &out, &err)) {
        out.clear();
        QDataStream s(&out, QIODevice::WriteOnly);
        s << false << err;
    }
#ifdef Q_OS_WIN
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    QFile stdOut;
    if (!stdOut.open(stdout, QIODevice::WriteOnly) || stdOut.write(out) != out.size() || !stdOut.flush())
        return 1;
    return 0;
}
