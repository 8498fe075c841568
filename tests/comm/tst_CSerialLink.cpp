// The serial port over a pseudo-terminal: the test holds the master side and plays the
// drive; the link opens the slave side through an Init/SerialComm/COM<n> link.
#include "core/line/CSerialLink.h"
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Every test opens the link under this COM number, through a symbolic link at Init/SerialComm/COM9
// in the test's own directory; the last test opens it by device path instead.
constexpr int COM = 9;
// This bounds the Receive loop and every QTRY wait, so a link that never delivers fails the test
// instead of hanging it.
constexpr int WAIT_MS = 5000;

// The drive's side of a pseudo-terminal, in raw mode.
class PtyDrive
{
public:
    // openpty gives a master and slave pair and writes the slave's path into name. The slave is
    // put in raw mode so bytes cross unchanged and are not echoed back. It is then closed, leaving
    // only the master held here.
    bool Open()
    {
        char name[256] = {};
        int slave = -1;
        if (openpty(&m_nMaster, &slave, name, nullptr, nullptr) != 0)
            return false;
        termios tio;
        tcgetattr(slave, &tio);
        // Without raw mode the terminal's line discipline would buffer until a newline and echo
        // the link's own request back to it as if the drive had answered.
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
        ::close(slave);  // the link opens it by name
        m_strSlave = QString::fromLocal8Bit(name);
        return true;
    }
    ~PtyDrive() { Close(); }
    // Setting the descriptor to -1 makes a second Close, including the destructor's, do nothing.
    // Closing the master is how the tests pull the adapter out under an open link.
    void Close()
    {
        if (m_nMaster >= 0)
            ::close(m_nMaster);
        m_nMaster = -1;
    }
    // QCOMPARE inside a void helper only returns from Send when the write is short. The test still
    // fails, but its own code goes on running.
    void Send(const QByteArray &bytes) { QCOMPARE(::write(m_nMaster, bytes.constData(), size_t(bytes.size())), bytes.size()); }
    // Reads what the link sent, waiting up to WAIT_MS for count bytes.
    QByteArray Receive(int count)
    {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // This pumps the event loop before each poll of at most 10 ms, so writes the link queued
        // can reach the pty. It stops at count bytes or after WAIT_MS and may return fewer bytes;
        // the caller's comparison catches that.
        while (out.size() < count && t.elapsed() < WAIT_MS) {
            QCoreApplication::processEvents();  // the port writes from the event loop
            pollfd p{m_nMaster, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
                char buf[256];
                const ssize_t n = ::read(m_nMaster, buf, sizeof buf);
                if (n > 0)
                    out.append(buf, int(n));
            }
        }
        return out;
    }

    int m_nMaster = -1;
    QString m_strSlave;
};

}  // namespace

class tst_CSerialLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void settings_data();
    void settings();
    void missingPort();
    void stopBitsTheSystemLacks_data();
    void stopBitsTheSystemLacks();
    void framesBothWays();
    void deviceGoneClosesTheLink();
    void blockingMasterByDevicePath();

private:
    void LinkCom(const QString &device);
    QScopedPointer<QTemporaryDir> m_pDir;
};

// This runs before each test, so every test starts with an empty Init/SerialComm and no COM link
// left by an earlier one.
void tst_CSerialLink::init()
{
    m_pDir.reset(new QTemporaryDir);
    QVERIFY(m_pDir->isValid());
    QVERIFY(QDir(m_pDir->path()).mkpath(QStringLiteral("Init/SerialComm")));
}

// QFile::link does not replace an existing entry, so the old link is removed first. The link
// object is built on the same directory and resolves COM9 through this path.
void tst_CSerialLink::LinkCom(const QString &device)
{
    const QString link = m_pDir->filePath(QStringLiteral("Init/SerialComm/COM%1").arg(COM));
    QFile::remove(link);
    QVERIFY(QFile::link(device, link));
}

void tst_CSerialLink::settings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopTenths");

    // Stop bits are kept in tenths: 1 gives 10, 1.5 gives 15 and 2 gives 20.
    QTest::newRow("115200,N,8,1") << "115200,N,8,1" << true << 115200 << "N" << 8 << 10;
    QTest::newRow("9600,E,7,2") << "9600,E,7,2" << true << 9600 << "E" << 7 << 20;
    QTest::newRow("19200,O,8,1.5") << "19200,O,8,1.5" << true << 19200 << "O" << 8 << 15;
    // An empty text is valid and leaves the defaults 115200, N, 8 and 10 tenths in place.
    QTest::newRow("empty keeps the defaults") << "" << true << 115200 << "N" << 8 << 10;
    QTest::newRow("baud not a number") << "fast,N,8,1" << false << 0 << "" << 0 << 0;
    QTest::newRow("unknown parity") << "9600,X,8,1" << false << 0 << "" << 0 << 0;
    QTest::newRow("nine data bits") << "9600,N,9,1" << false << 0 << "" << 0 << 0;
    QTest::newRow("three stop bits") << "9600,N,8,3" << false << 0 << "" << 0 << 0;
    QTest::newRow("three fields") << "9600,N,8" << false << 0 << "" << 0 << 0;
}

void tst_CSerialLink::settings()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    SerialLineSettings s;
    // An empty returned string means the text parsed. Rows expected to fail stop before fetching
    // the fields they leave zero.
    const QString error = CSerialLink::ParseSettings(text, &s);
    QCOMPARE(error.isEmpty(), valid);
    if (!valid)
        return;
    QFETCH(int, baud);
    QFETCH(QString, parity);
    QFETCH(int, dataBits);
    QFETCH(int, stopTenths);
    QCOMPARE(s.nBaud, baud);
    QCOMPARE(QString(QLatin1Char(s.cParity)), parity);
    QCOMPARE(s.nDataBits, dataBits);
    QCOMPARE(s.nStopTenths, stopTenths);
}

// With no link at all, the error names the COM number. With a link to a device that does not
// exist, only a non-empty error is required, not its wording.
void tst_CSerialLink::missingPort()
{
    CSerialLink link(m_pDir->path());
    link.SetSettings(QStringLiteral("115200,N,8,1"));
    QString error;
    QVERIFY(!link.Open(COM, &error));
    QCOMPARE(error, QStringLiteral("COM%1 does not exist").arg(COM));
    QVERIFY(!link.IsOpen());

    LinkCom(QStringLiteral("/dev/velquist-no-such-device"));
    QVERIFY(!link.Open(COM, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!link.IsOpen());
}

void tst_CSerialLink::stopBitsTheSystemLacks_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("available");
    QTest::newRow("1") << "115200,N,8,1" << true;
    QTest::newRow("2") << "9600,E,8,2" << true;
    // 1.5 parses in settings(), but here the port must refuse to open with it.
    QTest::newRow("1.5") << "115200,N,8,1.5" << false;
}

// A POSIX serial driver has no 1.5 stop bits: the port must not open with 1 instead.
void tst_CSerialLink::stopBitsTheSystemLacks()
{
    QFETCH(QString, settings);
    QFETCH(bool, available);
    PtyDrive drive;
    QVERIFY(drive.Open());
    LinkCom(drive.m_strSlave);
    CSerialLink link(m_pDir->path());
    link.SetSettings(settings);
    QString error;
    QCOMPARE(link.Open(COM, &error), available);
    QCOMPARE(link.IsOpen(), available);
    // For every row, Open reports exactly what SettingsUnavailable says of the same text.
    QCOMPARE(error, link.SettingsUnavailable(settings));
    if (!available)
        QCOMPARE(error, QStringLiteral("The line setting of 1.5 stop bits is not available on this system.\r\n"
                                       "Please choose 1 or 2 stop bits in Config."));
}

void tst_CSerialLink::framesBothWays()
{
    PtyDrive drive;
    QVERIFY(drive.Open());
    LinkCom(drive.m_strSlave);
    CSerialLink link(m_pDir->path());
    int arrivals = 0;
    link.onBytesArrived = [&] { ++arrivals; };
    link.SetSettings(QStringLiteral("115200,N,8,1"));
    QString error;
    QVERIFY2(link.Open(COM, &error), qPrintable(error));
    QVERIFY(link.IsOpen());

    const QByteArray request = QByteArray::fromHex("010300000001840A");
    link.Write(request);
    QCOMPARE(drive.Receive(int(request.size())).toHex(' '), request.toHex(' '));

    const QByteArray reply = QByteArray::fromHex("010302002A399B");
    // The reply is sent in two parts. onBytesArrived must fire on the first part alone, and
    // ReadAll must gather bytes across both parts.
    drive.Send(reply.left(3));
    QTRY_VERIFY_WITH_TIMEOUT(arrivals > 0, WAIT_MS);
    drive.Send(reply.mid(3));
    QByteArray got;
    // ReadAll drains what it returns, so each retry of the condition appends to got rather than
    // reading again.
    QTRY_VERIFY_WITH_TIMEOUT((got += link.ReadAll()).size() >= reply.size(), WAIT_MS);
    QCOMPARE(got.toHex(' '), reply.toHex(' '));
    QVERIFY(link.ReadAll().isEmpty());  // each byte once

    link.Close();
    QVERIFY(!link.IsOpen());
    // Nothing is checked here: writing to a closed link just has to return.
    link.Write(request);  // dropped quietly while closed
}

void tst_CSerialLink::deviceGoneClosesTheLink()
{
    CSerialLink link(m_pDir->path());
    link.SetSettings(QStringLiteral("115200,N,8,1"));
    QString error;
    {
        PtyDrive drive;
        QVERIFY(drive.Open());
        LinkCom(drive.m_strSlave);
        QVERIFY2(link.Open(COM, &error), qPrintable(error));
        drive.Close();  // the adapter is pulled out
    }
    // QTRY runs the event loop, which is where the link must notice the hang-up and close by
    // itself.
    QTRY_VERIFY_WITH_TIMEOUT(!link.IsOpen(), WAIT_MS);
    link.Write(QByteArray::fromHex("010300000001840A"));
    QVERIFY(link.ReadAll().isEmpty());

    // Back again: the same COM number opens and carries frames.
    PtyDrive drive;
    QVERIFY(drive.Open());
    LinkCom(drive.m_strSlave);
    // The same link object that closed itself opens again on the new device behind the same COM
    // number.
    QVERIFY2(link.Open(COM, &error), qPrintable(error));
    const QByteArray request = QByteArray::fromHex("010300000001840A");
    link.Write(request);
    QCOMPARE(drive.Receive(int(request.size())).toHex(' '), request.toHex(' '));
}

// The fast master's way: no event loop, the link sends and waits in WaitForBytes; the
// port is opened by its device path.
void tst_CSerialLink::blockingMasterByDevicePath()
{
    PtyDrive drive;
    QVERIFY(drive.Open());
    CSerialLink link(m_pDir->path());
    link.SetSettings(QStringLiteral("115200,N,8,1"));
    QString error;
    QVERIFY2(link.OpenDevice(drive.m_strSlave, &error), qPrintable(error));

    const QByteArray request = QByteArray::fromHex("010300000001840A");
    link.Write(request);
    QVERIFY(!link.WaitForBytes(30));  // sends, and nothing comes back
    QCOMPARE(drive.Receive(int(request.size())).toHex(' '), request.toHex(' '));

    const QByteArray reply = QByteArray::fromHex("010302002A399B");
    drive.Send(reply);
    QByteArray got;
    // The reply may come in more than one chunk. The loop ends once all bytes are in or a wait
    // returns false.
    while (got.size() < reply.size() && link.WaitForBytes(WAIT_MS))
        got += link.ReadAll();
    QCOMPARE(got.toHex(' '), reply.toHex(' '));
    // A zero wait checks at once and finds nothing left over.
    QVERIFY(!link.WaitForBytes(0));

    drive.Close();  // pulled out while the master waits: the link closes itself
    // A hang-up during the wait makes it return false, not report bytes.
    QVERIFY(!link.WaitForBytes(200));
    QTRY_VERIFY_WITH_TIMEOUT(!link.IsOpen(), WAIT_MS);

    // The open error names the device path that was asked for.
    QVERIFY(!link.OpenDevice(QStringLiteral("/dev/velquist-no-such-device"), &error));
    QVERIFY(error.contains(QLatin1String("/dev/velquist-no-such-device")));
}

QTEST_GUILESS_MAIN(tst_CSerialLink)
#include "tst_CSerialLink.moc"
