#pragma once
#include <QByteArray>
#include <QString>

// Reading a file the user named, whatever it is: a regular file, a FIFO whose writer
// has not come yet, standard input ("-"). The wait for a writer or for more bytes ends
// at once on SIGINT or SIGTERM (CCliInterrupt).
class CCliFile
{
public:
    enum Result { READ_OK, READ_FAILED, READ_INTERRUPTED };

    // Reads path ("-": standard input) up to limit bytes and one more, so that the
    // caller sees a file too long for it. On READ_FAILED, *why says what the system said.
    static Result Read(const QString &path, qint64 limit, QByteArray *bytes, QString *why);
};
