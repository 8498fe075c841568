// The bus scan on a scripted bus: drives at chosen IDs and line settings.
#include "CommTestSupport.h"
#include "FakeSerialLink.h"
#include "core/line/CBusScanner.h"
#include <QtTest>

namespace {

// A bus with drives at some settings and IDs; the link's settings are those of the last
// opening. A drive answers a read with its ID, or with an exception when told so.
struct ScriptedBus {
    FakeSerialLink link;
    QSet<QString> drives;     // "settings/id"
    QSet<int> exceptionIds;   // answer with exception 02
    QStringList opened;
    QString failAt;           // settings that do not open

    ScriptedBus()
    {
        link.m_Responder = [this](const QByteArray &frame) -> QByteArrayList {
            const int id = quint8(frame.at(0));
            if (!drives.contains(QStringLiteral("%1/%2").arg(link.m_strSettings).arg(id)))
                return {};
            if (exceptionIds.contains(id))
                return {WithCrc(frame.left(1) + char(0x83) + char(0x02))};
            return {ReplyFor(frame, id)};
        };
    }
    CBusScanner::OpenFn Open()
    {
        return [this](const QString &settings, QString *error) {
            opened.append(settings);
            if (settings == failAt) {
                *error = QStringLiteral("no such port");
                return false;
            }
            link.m_strSettings = settings;
            link.m_bOpen = true;
            return true;
        };
    }
};

}  // namespace

class tst_CBusScanner : public QObject
{
    Q_OBJECT

private slots:
    void findsExactlyTheDrivesThatAnswer();
    void cancelStopsWithinOneRequest();
    void aSettingThatDoesNotOpen();
};

void tst_CBusScanner::findsExactlyTheDrivesThatAnswer()
{
    ScriptedBus bus;
    bus.drives = {"19200,E,8,1/3", "115200,N,8,1/7", "115200,N,8,1/12"};
    bus.exceptionIds = {12};  // a drive that lacks the probe register is there all the same
    CFastMaster master(bus.link);
    master.SetTimeoutMs(5);
    master.SetRetries(0);
    CBusScanner scanner(master, bus.Open());
    scanner.SetProbeRegister(0x0100);
    QStringList reported;
    scanner.onFound = [&](const SCAN_FOUND &f) { reported.append(QStringLiteral("%1/%2").arg(f.strSettings).arg(f.nId)); };
    int lastDone = 0, lastTotal = 0;
    scanner.onProgress = [&](int done, int total, const QString &, int) {
        QCOMPARE(done, lastDone + 1);
        lastDone = done;
        lastTotal = total;
    };
    QList<SCAN_FOUND> found;
    QString error;
    const QStringList settings{"19200,E,8,1", "115200,N,8,1"};
    QList<int> ids;
    for (int id = 1; id <= 15; ++id)
        ids.append(id);
    QVERIFY(scanner.Scan(settings, ids, &found, &error));
    QCOMPARE(bus.opened, settings);
    QCOMPARE(reported, QStringList({"19200,E,8,1/3", "115200,N,8,1/7", "115200,N,8,1/12"}));
    QCOMPARE(found.size(), 3);
    QCOMPARE(found[2].result.nOutcome, int(FAST_EXCEPTION));
    QCOMPARE(lastDone, 30);
    QCOMPARE(lastTotal, 30);
    // Each ID asked once with one register of the probe address.
    QCOMPARE(bus.link.m_Written.size(), 30);
    QCOMPARE(bus.link.m_Written[2], WithCrc(Hex("030301000001")));
    QCOMPARE(master.Timing().CharNs(), qint64(86806));  // the master follows the setting scanned
}

void tst_CBusScanner::cancelStopsWithinOneRequest()
{
    ScriptedBus bus;
    CFastMaster master(bus.link);
    master.SetTimeoutMs(5);
    master.SetRetries(0);
    CBusScanner scanner(master, bus.Open());
    scanner.onProgress = [&](int done, int, const QString &, int) {
        if (done == 4)
            scanner.Cancel();  // as the window's Cancel button would, from another thread
    };
    QList<SCAN_FOUND> found;
    QString error;
    QVERIFY(scanner.Scan({"9600,N,8,1", "19200,N,8,1"}, {1, 2, 3, 4, 5, 6}, &found, &error));
    QVERIFY(scanner.IsCancelled());
    QCOMPARE(bus.link.m_Written.size(), 4);
    QCOMPARE(bus.opened.size(), 1);
}

void tst_CBusScanner::aSettingThatDoesNotOpen()
{
    ScriptedBus bus;
    bus.drives = {"9600,N,8,1/1"};
    bus.failAt = "19200,N,8,1";
    CFastMaster master(bus.link);
    master.SetTimeoutMs(5);
    CBusScanner scanner(master, bus.Open());
    QList<SCAN_FOUND> found;
    QString error;
    QVERIFY(!scanner.Scan({"9600,N,8,1", "19200,N,8,1", "38400,N,8,1"}, {1, 2}, &found, &error));
    QCOMPARE(error, QStringLiteral("no such port"));
    QCOMPARE(found.size(), 1);  // what was found before stays
    QVERIFY(!scanner.Scan({"9600,X,8,1"}, {1}, &found, &error));
    QVERIFY(error.contains(QLatin1String("parity")));
}

QTEST_GUILESS_MAIN(tst_CBusScanner)
#include "tst_CBusScanner.moc"
