/*
 * Reads and writes a backup folder's manifest as JSON and supplies the helpers a backup needs:
 * drive file names, name checks, checksums, time stamps and changed rows. ToJson and FromJson use
 * the same keys, so a manifest written here reads back. FromJson builds its result in a separate
 * object, and Find and Put keep at most one entry per port and ID.
 */
#include "core/params/CBackupManifest.h"
#include "core/params/CParamCompare.h"
#include "core/series/CDefinitionTables.h"
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {
// FromJson rejects any document whose "kind" is not this text.
const QString KIND = QStringLiteral("velquist-backup");
}

// IsPlainFileName refuses this name, so no drive entry can point at the manifest itself.
QString CBackupManifest::FileName()
{
    return QStringLiteral("backup.json");
}

QByteArray CBackupManifest::ToJson() const
{
    QJsonArray drives;
    for (const BACKUP_DRIVE &d : m_Drives) {
        drives.append(QJsonObject{{QStringLiteral("port"), d.strPort},
                                  {QStringLiteral("id"), d.nId},
                                  {QStringLiteral("file"), d.strFile},
                                  {QStringLiteral("sha256"), d.strSha256},
                                  {QStringLiteral("time"), d.strTime},
                                  {QStringLiteral("result"), d.strResult},
                                  {QStringLiteral("error"), d.strError}});
    }
    // Writes SCHEMA and KIND, so FromJson accepts its own output.
    const QJsonObject doc{{QStringLiteral("schema"), SCHEMA},
                          {QStringLiteral("kind"), KIND},
                          {QStringLiteral("time"), m_strTime},
                          {QStringLiteral("series"),
                           QJsonObject{{QStringLiteral("name"), m_strSeries}, {QStringLiteral("code"), m_nSeriesCode}}},
                          {QStringLiteral("tool"), m_strTool},
                          {QStringLiteral("drives"), drives}};
    return QJsonDocument(doc).toJson(QJsonDocument::Indented);
}

QString CBackupManifest::FromJson(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("not JSON: %1 at byte %2").arg(parseError.errorString()).arg(parseError.offset);
    // For a document that is not an object, object() gives an empty object; the isObject test
    // below still rejects it.
    const QJsonObject o = doc.object();
    if (!doc.isObject() || o.value(QStringLiteral("kind")).toString() != KIND)
        return QStringLiteral("not a backup manifest (no \"kind\": \"%1\")").arg(KIND);
    // A missing or non-numeric "schema" reads as 0 and is refused as having no number.
    const int schema = o.value(QStringLiteral("schema")).toInt(0);
    if (schema < 1)
        return QStringLiteral("no \"schema\" number");
    if (schema > SCHEMA)
        return QStringLiteral("written in schema %1 by a newer version; this one reads schema %2").arg(schema).arg(SCHEMA);
    const QJsonObject series = o.value(QStringLiteral("series")).toObject();
    // Any JSON number passes isDouble, including whole numbers like 9.
    if (!series.value(QStringLiteral("code")).isDouble())
        return QStringLiteral("no series code");
    // The entries are built in a local manifest, so an error on a later drive leaves this one as
    // it was.
    CBackupManifest m;
    m.m_strTime = o.value(QStringLiteral("time")).toString();
    m.m_strSeries = series.value(QStringLiteral("name")).toString();
    m.m_nSeriesCode = series.value(QStringLiteral("code")).toInt();
    m.m_strTool = o.value(QStringLiteral("tool")).toString();
    const QJsonArray drives = o.value(QStringLiteral("drives")).toArray();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    for (int i = 0; i < drives.size(); ++i) {
        const QJsonObject d = drives[i].toObject();
        BACKUP_DRIVE b;
        b.strPort = d.value(QStringLiteral("port")).toString();
        // A missing ID reads as 0, which fails the 1..255 check below.
        b.nId = d.value(QStringLiteral("id")).toInt(0);
        b.strFile = d.value(QStringLiteral("file")).toString();
        b.strSha256 = d.value(QStringLiteral("sha256")).toString();
        b.strTime = d.value(QStringLiteral("time")).toString();
        b.strResult = d.value(QStringLiteral("result")).toString();
        b.strError = d.value(QStringLiteral("error")).toString();
        // The index counts from 1 in messages: the first entry is "drive 1".
        const QString which = QStringLiteral("drive %1").arg(i + 1);
        if (b.strPort.isEmpty() || b.nId < 1 || b.nId > 255)
            return QStringLiteral("%1: no port, or an ID outside 1..255").arg(which);
        // A drive without a file, such as one whose first backup failed, skips the name and
        // checksum checks. The pattern accepts only lower-case hex, which is what Sha256 produces.
        if (b.HasFile() && (!IsPlainFileName(b.strFile) || !hex.match(b.strSha256).hasMatch()))
            return QStringLiteral("%1: the file \"%2\" is not a plain name in the folder, or its sha256 is not "
                                  "64 hex digits")
                .arg(which, b.strFile);
        // Only entries already accepted are searched, so the second of two equal entries is the
        // one reported.
        if (m.Find(b.strPort, b.nId) >= 0)
            return QStringLiteral("%1: %2 ID %3 is listed twice").arg(which, b.strPort).arg(b.nId);
        m.m_Drives.append(b);
    }
    *this = m;
    return QString();
}

// Linear search that returns the first match. Ports are compared exactly and case-sensitively, so
// "COM7" and "com7" are different entries.
int CBackupManifest::Find(const QString &port, int id) const
{
    for (int i = 0; i < m_Drives.size(); ++i) {
        if (m_Drives[i].strPort == port && m_Drives[i].nId == id)
            return i;
    }
    return -1;
}

// A replacement keeps the entry's position, so the drives stay in the order they were first added.
void CBackupManifest::Put(const BACKUP_DRIVE &drive)
{
    const int at = Find(drive.strPort, drive.nId);
    if (at >= 0)
        m_Drives[at] = drive;
    else
        m_Drives.append(drive);
}

// Example: "/dev/ttyUSB0" with ID 3 becomes "_dev_ttyUSB0", then "dev_ttyUSB0" once the leading
// '_' is stripped, giving "dev_ttyUSB0_ID3.txt". Only ASCII letters survive, so any other letter
// becomes '_'. If nothing is left of the port, the name is "_ID3.txt".
QString CBackupManifest::DriveFileName(const QString &port, int id)
{
    QString stem = port;
    for (QChar &c : stem) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                           || c == u'-' || c == u'.';
        if (!plain)
            c = u'_';
    }
    // No hidden file, no name starting with a separator.
    while (stem.startsWith(u'_') || stem.startsWith(u'.'))
        stem.remove(0, 1);
    return QStringLiteral("%1_ID%2.txt").arg(stem).arg(id);
}

bool CBackupManifest::IsPlainFileName(const QString &name)
{
    // Refuses both kinds of path separator, ':' and a leading '.', which also rules out "..".
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') && !name.contains(u'\\')
           && !name.contains(u':') && name != FileName();
}

QString CBackupManifest::Sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString CBackupManifest::Now()
{
    // The time is converted to a fixed offset from UTC, so the ISO text ends with that offset, as
    // in "T10:15:02+01:00".
    return QDateTime::currentDateTime().toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
        .toString(Qt::ISODate);
}

QList<int> CBackupManifest::ChangedRows(const CDefinitionTables &defs, const QVector<qint32> &before,
                                       const QVector<qint32> &after)
{
    QList<int> rows;
    // The count is bounded by the shorter set and by PARAM_ROWS. Rows beyond a shorter set are
    // never reported, and row 0 is skipped, as in CParamCompare.
    const int n = qMin(qMin(int(before.size()), int(after.size())), PARAM_ROWS);
    for (int r = 1; r < n; ++r) {
        if (CParamCompare::IsParameter(defs, r) && !CParamCompare::SameValue(defs, r, before[r], after[r]))
            rows.append(r);
    }
    return rows;
}
