#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// Reads a CSV file with Python's csv module (the standard dialect, strict, UTF-8), an
// independent reader of the format. Empty on success, else why the file did not parse.
QString ReadCsv(const QString &path, QList<QStringList> *rows);

// Reads the file as ReadCsv does and takes the given column of every row after the
// header as a local date and time, as Python's datetime reads "2024-05-01 14:03:22.480"
// in the time zone of the environment; *ms gets each as milliseconds since 1970. Empty on
// success, else why not (a field that is no date and time among them).
QString ReadLocalTimes(const QString &path, int column, QList<qint64> *ms);
