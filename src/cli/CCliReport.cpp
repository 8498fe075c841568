/*
 * Collects a command's outcome as nested JSON objects (report fields, one entry per port, drives
 * under each port, items under each drive or at the top) and renders them as an indented JSON
 * document or as CSV lines. SetPorts must come before any per-port or per-drive call, since those
 * index the ports and drives directly; AddDrive returns the index the later drive calls take. In
 * CSV each line looks a column up from the innermost object outward, so an item inherits its
 * drive's, port's and the report's fields.
 */
#include "cli/CCliReport.h"
#include "cli/CCliSeries.h"
#include "cli/CliText.h"
#include "core/series/CWriteRule.h"
#include <QJsonDocument>

const QString CCliReport::OK = QStringLiteral("ok");
const QString CCliReport::FAILED = QStringLiteral("failed");
const QString CCliReport::REFUSED = QStringLiteral("refused");
const QString CCliReport::INTERRUPTED = QStringLiteral("interrupted");

namespace {
const QString PORT = QStringLiteral("port");
const QString ID = QStringLiteral("id");
const QString STATUS = QStringLiteral("status");
const QString ERROR = QStringLiteral("error");
const QString DRIVES = QStringLiteral("drives");
}  // namespace

CCliReport::CCliReport(const QString &command, const QString &itemsKey, const QStringList &columns)
    : m_strCommand(command), m_strItemsKey(itemsKey), m_Columns(columns)
{
}

void CCliReport::SetPorts(const QStringList &ports)
{
    // SetPorts replaces every port: each starts ok, with an empty error and no drives; port
    // indices below are places in this list.
    m_Ports.resize(ports.size());
    for (int i = 0; i < ports.size(); ++i) {
        m_Ports[i].fields = QJsonObject{{PORT, ports[i]}, {STATUS, OK}, {ERROR, QString()}};
        m_Ports[i].drives.clear();
    }
}

void CCliReport::SetPort(int port, const QString &status, const QString &error)
{
    m_Ports[port].fields[STATUS] = status;
    m_Ports[port].fields[ERROR] = error;
}

void CCliReport::SetPortField(int port, const QString &key, const QJsonValue &value)
{
    m_Ports[port].fields[key] = value;
}

int CCliReport::AddDrive(int port, int id)
{
    Drive d;
    d.fields = QJsonObject{{ID, id}, {STATUS, OK}, {ERROR, QString()}};
    m_Ports[port].drives.append(d);
    // The new drive's index within its port, for SetDrive, SetDriveField, DriveStatus and AddItem.
    return int(m_Ports[port].drives.size()) - 1;
}

void CCliReport::SetDrive(int port, int drive, const QString &status, const QString &error)
{
    QJsonObject &f = m_Ports[port].drives[drive].fields;
    f[STATUS] = status;
    f[ERROR] = error;
}

void CCliReport::SetDriveField(int port, int drive, const QString &key, const QJsonValue &value)
{
    m_Ports[port].drives[drive].fields[key] = value;
}

QString CCliReport::DriveStatus(int port, int drive) const
{
    return m_Ports[port].drives[drive].fields[STATUS].toString();
}

void CCliReport::AddItem(int port, int drive, const QJsonObject &item)
{
    m_Ports[port].drives[drive].items.append(item);
}

void CCliReport::SetField(const QString &key, const QJsonValue &value)
{
    m_Fields[key] = value;
}

void CCliReport::NoDrives()
{
    m_bDrives = false;
}

void CCliReport::UseTopItems()
{
    m_bTopItems = true;
}

void CCliReport::AddTopItem(const QJsonObject &item)
{
    // Adding a top item also turns the top array on; UseTopItems does so without items, so an
    // empty array still appears.
    m_bTopItems = true;
    m_TopItems.append(item);
}

QByteArray CCliReport::Json(int exitCode) const
{
    // The report's own fields go in first, so schema, command and exit overwrite any field of
    // those names.
    QJsonObject doc = m_Fields;
    doc[QStringLiteral("schema")] = SCHEMA;
    doc[QStringLiteral("command")] = m_strCommand;
    doc[QStringLiteral("exit")] = exitCode;
    QJsonArray ports;
    for (const Port &p : m_Ports) {
        QJsonObject port = p.fields;
        // NoDrives leaves the drives key out of every port; an empty items key leaves items out of
        // every drive.
        if (m_bDrives) {
            QJsonArray drives;
            for (const Drive &d : p.drives) {
                QJsonObject drive = d.fields;
                if (!m_strItemsKey.isEmpty())
                    drive[m_strItemsKey] = d.items;
                drives.append(drive);
            }
            port[DRIVES] = drives;
        }
        ports.append(port);
    }
    doc[QStringLiteral("ports")] = ports;
    // Top items go under the same key drives use for theirs.
    if (m_bTopItems)
        doc[m_strItemsKey] = m_TopItems;
    return QJsonDocument(doc).toJson(QJsonDocument::Indented);
}

QString CCliReport::CsvText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Numbers go out through toInteger, so 502.0 prints as 502.
    case QJsonValue::Double: return QString::number(v.toInteger(), 10);
    // Null, arrays and objects give an empty cell.
    default: return QString();
    }
}

QStringList CCliReport::Csv() const
{
    QStringList lines{m_Columns.join(QLatin1Char(','))};
    auto line = [this](const QList<const QJsonObject *> &chain) {
        QStringList cells;
        for (const QString &col : m_Columns) {
            QJsonValue v;
            for (const QJsonObject *o : chain) {
                // The first object in the chain holding the column wins, so an inner value hides
                // an outer one; a column no object holds gives an empty cell.
                if (o && o->contains(col)) {
                    v = o->value(col);
                    break;
                }
            }
            cells.append(CsvText(v));
        }
        return CliText::CsvLine(cells);
    };
    for (const Port &p : m_Ports) {
        // A port with no drives still gets one line from its own and the report's fields, as a
        // drive with no items does one level down.
        if (p.drives.isEmpty())
            lines.append(line({&p.fields, &m_Fields}));
        for (const Drive &d : p.drives) {
            if (d.items.isEmpty())
                lines.append(line({&d.fields, &p.fields, &m_Fields}));
            for (const QJsonValue &item : d.items) {
                const QJsonObject o = item.toObject();
                lines.append(line({&o, &d.fields, &p.fields, &m_Fields}));
            }
        }
    }
    // Top items follow all ports and draw only on themselves and the report's fields.
    for (const QJsonValue &item : m_TopItems) {
        const QJsonObject o = item.toObject();
        lines.append(line({&o, &m_Fields}));
    }
    return lines;
}

QJsonObject CCliReport::RowFields(const CCliSeries &series, int row)
{
    // The keys every row item shares, whatever the command adds to them.
    return QJsonObject{{QStringLiteral("code"), series.Code(row)},
                       {QStringLiteral("name"), series.Name(row)},
                       {QStringLiteral("register"), series.Item(row).nAddr},
                       {QStringLiteral("unit"), series.Unit(row)}};
}

// value holds the series' text for the raw value and raw the write rule's Meaning of it as a
// 64-bit integer; prefix lets one item carry more than one such pair.
void CCliReport::AddValue(QJsonObject *item, const CCliSeries &series, int row, qint32 raw, const QString &prefix)
{
    (*item)[prefix + QStringLiteral("value")] = series.ValueText(row, raw);
    (*item)[prefix + QStringLiteral("raw")] = qint64(CWriteRule(series.Defs()).Meaning(row, raw));
}

// Nulls keep the same keys in every item, and give empty CSV cells.
void CCliReport::AddNoValue(QJsonObject *item, const QString &prefix)
{
    (*item)[prefix + QStringLiteral("value")] = QJsonValue::Null;
    (*item)[prefix + QStringLiteral("raw")] = QJsonValue::Null;
}

// A status and error pair, with the same keys ports and drives use.
QJsonObject CCliReport::Status(const QString &status, const QString &error)
{
    return QJsonObject{{STATUS, status}, {ERROR, error}};
}
