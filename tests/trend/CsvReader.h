#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// Reads a CSV file with Python's csv module (the standard dialect, strict, UTF-8), an
// independent reader of the format. Empty on success, else why the file did not parse.
QString ReadCsv(const QString &path, QList<QStringList> *rows);
