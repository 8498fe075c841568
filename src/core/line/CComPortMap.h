#pragma once
#include <QList>
#include <QString>

// The tool speaks of ports as COM n. On Linux each serial device gets a number:
// /dev/ttyS<k> is COM(k+1), /dev/ttyUSB<k> COM(33+k), /dev/ttyACM<k> COM(65+k).
// A symbolic link Init/SerialComm/COM<n> in the data folder (CProgramFolders), pointing
// at any device, overrides the rule for that number. On Windows COM n is the native name.
// A network port is kept under a COM number as well: the file Init/SerialComm/COM<n>.net
// holds its address, and it overrides the device and the link of that number.
struct ComPortEntry {
    int nCom = 0;
    QString strDevice;  // path to open
    QString strById;    // the device's stable /dev/serial/by-id/ name, when udev gave it one
    QString strAddress; // a network port's address ("modbus-tcp://10.0.0.5:502"); no device then
};

class CComPortMap
{
public:
    // dataDir: the data folder, whose Init/SerialComm holds the links.
    explicit CComPortMap(const QString &dataDir);

    // The device of COM n, or an empty text when the system has no such port (or it is a
    // network port).
    QString DevicePath(int com) const;
    // The address of network port COM n, or an empty text.
    QString NetworkAddress(int com) const;
    // Keeps address (checked by CNetAddress) as network port COM n; returns an empty text
    // or why it could not be written.
    QString SetNetworkPort(int com, const QString &address) const;
    QString RemoveNetworkPort(int com) const;
    // The lowest COM number that no port has now, 0 when all 255 are taken.
    int FreeNumber() const;
    // Every port the system has now, by number.
    QList<ComPortEntry> Ports() const;
    // COM number of a device name ("ttyS0" -> 1), 0 when it follows no rule.
    static int ComNumberForDevice(const QString &deviceName);
    // The port's tooltip in a port list: its device, and its stable by-id name (or its
    // network address).
    static QString ToolTip(const ComPortEntry &e);
    QString LinkFolder() const;

    // The folder of the stable names; /dev/serial/by-id unless a test says otherwise.
    void SetByIdFolder(const QString &folder) { m_strByIdDir = folder; }
    // The stable name in that folder of the device at path (a link to the same device
    // node), or an empty text.
    QString ByIdName(const QString &path) const;

private:
    QString NetFile(int com) const;

    QString m_strProgramDir;
    QString m_strByIdDir = QStringLiteral("/dev/serial/by-id");
};
