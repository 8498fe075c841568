// The COM map's stable names: the /dev/serial/by-id/ link udev makes for each USB adapter.
#include "core/line/CComPortMap.h"
#include "core/series/CProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class tst_CComPortMap : public QObject
{
    Q_OBJECT

private slots:
    void byIdNames()
    {
        // A stand-in /dev: two adapters, one of which udev named, linked as COM40 and COM41;
        // COM42 is linked through the stable name itself.
        QTemporaryDir dev, data;
        QVERIFY(QDir().mkpath(dev.filePath(u"serial/by-id"_s)));
        for (const char *name : {"ttyUSB0", "ttyUSB1"}) {
            QFile f(dev.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString byId = dev.filePath(u"serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"_s);
        QVERIFY(QFile::link(u"../../ttyUSB0"_s, byId));  // relative, as udev makes them
        const QString links = CProgramFolders::ComLinkDirIn(data.path());
        QVERIFY(QDir().mkpath(links));
        QVERIFY(QFile::link(dev.filePath(u"ttyUSB0"_s), links + u"/COM40"_s));
        QVERIFY(QFile::link(dev.filePath(u"ttyUSB1"_s), links + u"/COM41"_s));
        QVERIFY(QFile::link(byId, links + u"/COM42"_s));

        CComPortMap map(data.path());
        map.SetByIdFolder(dev.filePath(u"serial/by-id"_s));
        QMap<int, ComPortEntry> ports;
        for (const ComPortEntry &e : map.Ports())
            ports.insert(e.nCom, e);
        QCOMPARE(ports.value(40).strDevice, dev.filePath(u"ttyUSB0"_s));
        QCOMPARE(ports.value(40).strById, byId);
        QCOMPARE(ports.value(41).strById, QString());
        QCOMPARE(ports.value(42).strDevice, byId);
        QCOMPARE(ports.value(42).strById, byId);
        QCOMPARE(map.ByIdName(dev.filePath(u"missing"_s)), QString());
    }
};

QTEST_GUILESS_MAIN(tst_CComPortMap)
#include "tst_CComPortMap.moc"
