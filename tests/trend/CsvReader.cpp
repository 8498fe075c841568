#include "CsvReader.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Strict: a stray quote or a field split wrongly is an error, not a guess. A BOM would be
// read as part of the first field's name, so it shows as a wrong header.
const char SCRIPT[] = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8', errors='strict') as f:
    rows = list(csv.reader(f, dialect='excel', strict=True))
json.dump(rows, sys.stdout)
)";

}  // namespace

QString ReadCsv(const QString &path, QList<QStringList> *rows)
{
    rows->clear();
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return QStringLiteral("python3 is not installed (./vq installs it)");
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromLatin1(SCRIPT), path});
    if (!p.waitForFinished(30000))
        return QStringLiteral("python3 did not finish: %1").arg(p.errorString());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("the CSV reader refused the file: %1").arg(QString::fromUtf8(p.readAllStandardError()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    if (!doc.isArray())
        return QStringLiteral("unexpected answer of the reader: %1").arg(error.errorString());
    for (const QJsonValue &row : doc.array()) {
        QStringList fields;
        for (const QJsonValue &field : row.toArray())
            fields << field.toString();
        rows->append(fields);
    }
    return QString();
}
