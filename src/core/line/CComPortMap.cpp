/*
 * Maps COM numbers to serial devices, links and network addresses. Ports builds a number-to-path
 * map in three layers, each able to replace the one before: system devices, then COM<n> symbolic
 * links in the link folder, then COM<n>.net files holding an address. DevicePath and FreeNumber
 * are worked out from Ports. SetNetworkPort and RemoveNetworkPort write and delete the .net files
 * that NetworkAddress reads back. ByIdName finds a device's stable name by comparing canonical
 * paths.
 */
#include "core/line/CComPortMap.h"
#include "core/line/CNetAddress.h"
#include "core/series/CProgramFolders.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QMap>
#include <QRegularExpression>
#ifdef Q_OS_WIN
#include <QSerialPortInfo>
#endif

CComPortMap::CComPortMap(const QString &programDir) : m_strProgramDir(programDir) {}

QString CComPortMap::LinkFolder() const
{
    return CProgramFolders::ComLinkDirIn(m_strProgramDir);
}

int CComPortMap::ComNumberForDevice(const QString &deviceName)
{
    static const QRegularExpression re(QStringLiteral("^tty(S|USB|ACM)(\\d{1,3})$"));
    const auto m = re.match(deviceName);
    if (!m.hasMatch())
        return 0;
    const int k = m.captured(2).toInt();
    const QString kind = m.captured(1);
    // ttyS0 gives 1, ttyUSB2 gives 35 and ttyACM5 gives 70. ttyS255 would give 256 and so returns
    // 0.
    const int base = kind == QLatin1String("S") ? 1 : kind == QLatin1String("USB") ? 33 : 65;
    const int n = base + k;
    return n <= 255 ? n : 0;
}

QList<ComPortEntry> CComPortMap::Ports() const
{
    // Keyed by number, so the output comes sorted and a later layer's insert replaces an earlier
    // one.
    QMap<int, QString> ports;
#ifdef Q_OS_WIN
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const QString name = info.portName();
        if (name.startsWith(QLatin1String("COM")))
            ports.insert(name.mid(3).toInt(), name);
    }
#else
    const QDir dev(QStringLiteral("/dev"));
    const QStringList names = dev.entryList({QStringLiteral("ttyS*"), QStringLiteral("ttyUSB*"),
                                             QStringLiteral("ttyACM*")},
                                            QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const int n = ComNumberForDevice(name);
        if (n > 0)
            ports.insert(n, dev.filePath(name));
    }
#endif
    // Links override the device rule for their number.
    const QDir links(LinkFolder());
    static const QRegularExpression linkName(QStringLiteral("^COM(\\d{1,3})$"));
    for (const QFileInfo &fi : links.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const auto m = linkName.match(fi.fileName());
        if (!m.hasMatch())
            continue;
        const int n = m.captured(1).toInt();
        if (n < 1 || n > 255)
            continue;
        const QString target = fi.symLinkTarget();
        // A link whose target is gone is skipped, so the device rule keeps that number.
        if (!target.isEmpty() && QFileInfo::exists(target))
            ports.insert(n, target);
    }
    // Network ports override devices and links of their number.
    QMap<int, QString> net;
    static const QRegularExpression netName(QStringLiteral("^COM(\\d{1,3})\\.net$"));
    for (const QFileInfo &fi : links.entryInfoList({QStringLiteral("COM*.net")}, QDir::Files)) {
        const auto m = netName.match(fi.fileName());
        const int n = m.hasMatch() ? m.captured(1).toInt() : 0;
        if (n < 1 || n > 255)
            continue;
        // A .net file whose text is not a valid address adds nothing.
        const QString address = NetworkAddress(n);
        if (!address.isEmpty()) {
            net.insert(n, address);
            // An empty placeholder puts the number in the map even when no device or link has it.
            ports.insert(n, QString());
        }
    }
    QList<ComPortEntry> out;
    for (auto it = ports.cbegin(); it != ports.cend(); ++it) {
        if (net.contains(it.key()))
            out.append(ComPortEntry{it.key(), QString(), QString(), net.value(it.key())});
        else
            out.append(ComPortEntry{it.key(), it.value(), ByIdName(it.value()), QString()});
    }
    return out;
}

QString CComPortMap::NetFile(int com) const
{
    return LinkFolder() + QStringLiteral("/COM%1.net").arg(com);
}

QString CComPortMap::NetworkAddress(int com) const
{
    QFile f(NetFile(com));
    if (com < 1 || com > 255 || !f.open(QIODevice::ReadOnly))
        return QString();
    CNetAddress a;
    // One line; a file that holds no address names no port.
    if (!CNetAddress::Parse(QString::fromUtf8(f.read(1024)).trimmed(), &a).isEmpty())
        return QString();
    return a.Text();
}

QString CComPortMap::SetNetworkPort(int com, const QString &address) const
{
    CNetAddress a;
    const QString bad = CNetAddress::Parse(address, &a);
    if (!bad.isEmpty())
        return bad;
    if (com < 1 || com > 255)
        return QStringLiteral("COM%1 is not a port number from 1 to 255").arg(com);
    if (!QDir().mkpath(LinkFolder()))
        return QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(LinkFolder()));
    // QSaveFile replaces the file only on commit, so a failed write leaves the old address in
    // place.
    QSaveFile f(NetFile(com));
    if (!f.open(QIODevice::WriteOnly) || f.write(a.Text().toUtf8() + '\n') < 0 || !f.commit())
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(NetFile(com)), f.errorString());
    return QString();
}

QString CComPortMap::RemoveNetworkPort(int com) const
{
    QFile f(NetFile(com));
    // A file that does not exist is not an error, so removing an unknown port succeeds.
    if (f.exists() && !f.remove())
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(NetFile(com)), f.errorString());
    return QString();
}

int CComPortMap::FreeNumber() const
{
    QList<int> taken;
    for (const ComPortEntry &e : Ports())
        taken.append(e.nCom);
    for (int n = 1; n <= 255; ++n)
        if (!taken.contains(n) && !QFileInfo(LinkFolder() + QStringLiteral("/COM%1").arg(n)).isSymLink())
            return n;
    return 0;
}

QString CComPortMap::ByIdName(const QString &path) const
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return QString();
#else
    // udev names each USB serial adapter by maker, model and serial number, so the name
    // stays when the adapter moves to another socket or ttyUSB number.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return QString();
    const QDir byId(m_strByIdDir);
    // Sorted by name, so when two names point at one node the first by name is returned.
    for (const QFileInfo &fi : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (fi.canonicalFilePath() == target)
            return fi.absoluteFilePath();
    }
    return QString();
#endif
}

QString CComPortMap::DevicePath(int com) const
{
#ifdef Q_OS_WIN
    // Any positive number gives COM n without checking that the system has it.
    return com > 0 ? QStringLiteral("COM%1").arg(com) : QString();
#else
    for (const ComPortEntry &e : Ports())
        if (e.nCom == com)
            return e.strDevice;
    return QString();
#endif
}

QString CComPortMap::ToolTip(const ComPortEntry &e)
{
    if (!e.strAddress.isEmpty())
        return e.strAddress;
    // The stable name tells which adapter it is, whatever ttyUSB number it got today.
    QString tip = QDir::toNativeSeparators(e.strDevice);
    // The stable name is added only when it differs from the device path.
    if (!e.strById.isEmpty() && e.strById != e.strDevice)
        tip += u'\n' + e.strById;
    return tip;
}
