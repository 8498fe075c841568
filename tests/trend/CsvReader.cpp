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

// A naive datetime is local time: timestamp() converts it with the TZ of the environment.
const char TIMES_SCRIPT[] = R"(
import csv, datetime, json, sys
with open(sys.argv[1], newline='', encoding='utf-8', errors='strict') as f:
    rows = list(csv.reader(f, dialect='excel', strict=True))
column = int(sys.argv[2])
times = [round(datetime.datetime.strptime(r[column], '%Y-%m-%d %H:%M:%S.%f').timestamp() * 1000) for r in rows[1:]]
json.dump(times, sys.stdout)
)";

// Runs a script on the file; *doc gets what it printed.
QString RunPython(const char *script, const QStringList &args, QJsonDocument *doc)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return QStringLiteral("python3 is not installed (./vq installs it)");
    QProcess p;
    p.start(python, QStringList{QStringLiteral("-c"), QString::fromLatin1(script)} + args);
    if (!p.waitForFinished(30000))
        return QStringLiteral("python3 did not finish: %1").arg(p.errorString());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("the CSV reader refused the file: %1").arg(QString::fromUtf8(p.readAllStandardError()));
    QJsonParseError error;
    *doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    if (!doc->isArray())
        return QStringLiteral("unexpected answer of the reader: %1").arg(error.errorString());
    return QString();
}

}  // namespace

QString ReadLocalTimes(const QString &path, int column, QList<qint64> *ms)
{
    ms->clear();
    QJsonDocument doc;
    const QString error = RunPython(TIMES_SCRIPT, {path, QString::number(column)}, &doc);
    if (!error.isEmpty())
        return error;
    for (const QJsonValue &t : doc.array())
        ms->append(qint64(t.toDouble()));
    return QString();
}

QString ReadCsv(const QString &path, QList<QStringList> *rows)
{
    rows->clear();
    QJsonDocument doc;
    const QString error = RunPython(SCRIPT, {path}, &doc);
    if (!error.isEmpty())
        return error;
    for (const QJsonValue &row : doc.array()) {
        QStringList fields;
        for (const QJsonValue &field : row.toArray())
            fields << field.toString();
        rows->append(fields);
    }
    return QString();
}
