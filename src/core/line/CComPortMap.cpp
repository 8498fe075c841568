#include "core/line/CComPortMap.h"
#include "core/series/CProgramFolders.h"
#include <QDir>
#include <QFileInfo>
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
    const int base = kind == QLatin1String("S") ? 1 : kind == QLatin1String("USB") ? 33 : 65;
    const int n = base + k;
    return n <= 255 ? n : 0;
}

QList<ComPortEntry> CComPortMap::Ports() const
{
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
        if (!target.isEmpty() && QFileInfo::exists(target))
            ports.insert(n, target);
    }
    QList<ComPortEntry> out;
    for (auto it = ports.cbegin(); it != ports.cend(); ++it)
        out.append(ComPortEntry{it.key(), it.value(), ByIdName(it.value())});
    return out;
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
    // The stable name tells which adapter it is, whatever ttyUSB number it got today.
    QString tip = QDir::toNativeSeparators(e.strDevice);
    if (!e.strById.isEmpty() && e.strById != e.strDevice)
        tip += u'\n' + e.strById;
    return tip;
}
