#pragma once
#include <QString>
#include <QVector>

struct CDefinitionTables;

// What a written row was found to hold when it was read back.
enum ReadBackResult {
    RB_NONE = 0,      // not downloaded
    RB_VERIFIED,      // read back with the value sent
    RB_DIFFERS,       // read back with another value
    RB_REFUSED,       // the drive answered the write with an exception
    RB_NO_REPLY,      // the write got no reply, or one that did not belong to it
    RB_NOT_READ,      // written, but the read-back got no value
    RB_NOT_WRITTEN,   // the download was stopped before the row was sent
    RB_NOT_ALLOWED,   // not sent: the row may not take the value now (CWriteRule)
};

struct READBACK_ROW {
    int nRow = 0;
    qint32 nSent = 0;
    int nResult = RB_NONE;
    qint32 nRead = 0;  // the value read back (RB_VERIFIED, RB_DIFFERS)
    QString strWhy;    // why the row was not sent (RB_NOT_ALLOWED): "99999.9 is outside 0.0..1000.0 ms"
};

// Checks a download by reading it back: which rows to read, and what each row was found
// to hold. The replies are the engine's per-row batch replies (BatchReply), the values
// its shadow table; all tables have PARAM_ROWS entries.
class CReadBackCheck
{
public:
    // The rows of a download that reached the drive, so are worth reading back: their
    // write was answered. mask gets one flag per row; returns how many.
    static int ReadBackMask(const quint8 *writeReplies, quint8 *mask);
    // The outcome of each row of rows. sent: the values written, by row; readReplies
    // null when nothing was read back.
    static QVector<READBACK_ROW> Evaluate(const CDefinitionTables &defs, const QVector<int> &rows,
                                          const int *sent, const quint8 *writeReplies,
                                          const quint8 *readReplies, const int *readValues);
    static int CountVerified(const QVector<READBACK_ROW> &rows);
    // The outcome in a few words: "verified", "the drive holds 5.0ms", ...
    static QString ResultText(const CDefinitionTables &defs, const READBACK_ROW &row);
    // The one box after a download: how many rows hold the value sent and which do not.
    // *ok is set when every row does.
    static QString DownloadReport(const CDefinitionTables &defs, const QVector<READBACK_ROW> &rows, bool *ok);

    // "1 parameter", "n parameters".
    static QString Parameters(int n);

    static constexpr int REPORT_ROWS = 15;  // rows a report names before "and n more"
};
