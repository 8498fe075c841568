#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class CCliSeries;

// The results of a command as a script reads them, in one shape for JSON and CSV:
// ports, each with the drives worked on it, each drive with its items (parameters,
// differences, changes). Every port and drive, and every item that can fail on its
// own, carries a status ("ok", "failed", "refused", "interrupted") and an error text
// (empty when ok).
//
// JSON (--json): one document, {"schema": 1, "command": ..., "exit": N, ..., "ports":
// [{"port", "status", "error", ..., "drives": [{"id", "status", "error", ..., ITEMS:
// [...]}]}]}. CSV (--csv): one header line, then one line per item, or per drive or port
// with nothing to list; a column takes its field from the item, else its drive, else
// its port, else the document. The man page and each command's --help list the fields.
//
// Each port is filled by its own bus thread only, so the bus threads need no lock.
class CCliReport
{
public:
    static constexpr int SCHEMA = 1;
    static const QString OK, FAILED, REFUSED, INTERRUPTED;

    // itemsKey: the name of the drives' item lists ("parameters"); columns: the CSV
    // header.
    CCliReport(const QString &command, const QString &itemsKey, const QStringList &columns);

    void SetPorts(const QStringList &ports);
    int PortCount() const { return int(m_Ports.size()); }
    void SetPort(int port, const QString &status, const QString &error = QString());
    void SetPortField(int port, const QString &key, const QJsonValue &value);
    // A drive of the port, in the order it is worked on; returns its index.
    int AddDrive(int port, int id);
    void SetDrive(int port, int drive, const QString &status, const QString &error = QString());
    void SetDriveField(int port, int drive, const QString &key, const QJsonValue &value);
    QString DriveStatus(int port, int drive) const;
    void AddItem(int port, int drive, const QJsonObject &item);
    // Document fields, and items that belong to no drive (two files compared).
    void SetField(const QString &key, const QJsonValue &value);
    void AddTopItem(const QJsonObject &item);
    // The document lists top items (an empty list too).
    void UseTopItems();
    // The ports have no "drives" (the port list).
    void NoDrives();

    QByteArray Json(int exitCode) const;
    QStringList Csv() const;

    // code, name, register and unit of a parameter row.
    static QJsonObject RowFields(const CCliSeries &series, int row);
    // prefix + "value" (the value as the list shows it) and prefix + "raw" (the number it
    // stands for: signed as the row's Min..Max implies).
    static void AddValue(QJsonObject *item, const CCliSeries &series, int row, qint32 raw,
                         const QString &prefix = QString());
    // The same fields as null: a row one side does not hold or was not read.
    static void AddNoValue(QJsonObject *item, const QString &prefix = QString());
    static QJsonObject Status(const QString &status, const QString &error = QString());

private:
    struct Drive {
        QJsonObject fields;
        QJsonArray items;
    };
    struct Port {
        QJsonObject fields;
        QList<Drive> drives;
    };
    static QString CsvText(const QJsonValue &v);

    QString m_strCommand;
    QString m_strItemsKey;
    QStringList m_Columns;
    QJsonObject m_Fields;
    QJsonArray m_TopItems;
    bool m_bTopItems = false;
    bool m_bDrives = true;
    QVector<Port> m_Ports;
};
