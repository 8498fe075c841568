#pragma once
#include <QDate>
#include <QString>
#include <functional>

class QObject;

// The station folders ("Init", "RecordResult", "History") in the data folder, which is
// the program's folder unless the program is installed (CProgramFolders), and the optional
// station record Init/Init.bin, checked once when the main window opens. Every failure is
// one message box owned by the main window, which then closes and ends the program.
class CStationFiles
{
public:
    enum Result {
        STATION_OK,
        STATION_NO_INIT_FOLDER,     // "Init" could not be created
        STATION_BAD_YEAR,           // Init.bin: year outside 2014..2017
        STATION_BAD_DATE,           // Init.bin: dated after today, or counter over 32767
        STATION_BAD_CHECKSUM,       // Init.bin: a checksum does not match
        STATION_NO_RECORD_FOLDER,   // "RecordResult" could not be created
        STATION_NO_HISTORY_FOLDER,  // "History" could not be created
    };

    static constexpr int RECORD_BUFFER = 320;

    // Makes sure the folders exist and checks Init.bin against today's date. On a failure
    // shows its box (owned by owner) and returns the case; the caller then closes its
    // window. hideOwner, when given, is called just before the boxes of a bad year or
    // date, for the window to hide itself first.
    static Result Check(QObject *owner, const QString &programDir, const QDate &today,
                        const std::function<void()> &hideOwner = {});

    // The record's checks alone, on the bytes of the file (at most the first 320 are
    // read; a shorter file reads zero beyond its end). Returns STATION_OK or the case.
    static Result CheckRecord(const QByteArray &bytes, const QDate &today);
};
