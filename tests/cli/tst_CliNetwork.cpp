// velquist-cli over network ports, against peers no one here wrote the protocol side of:
// servo-sim's libmodbus Modbus TCP server, pymodbus's, and ser2net raw and with RFC 2217
// in front of servo-sim's pseudo-terminal. Read all, edit one, download with read-back and
// compare, then the connection failures.
#include "NetPeers.h"
#include "ServoSimProcess.h"
#include "cli/CCliApp.h"
#include "cli/CCliConsole.h"
#include "core/line/CComPortMap.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

struct CliRun {
    int nExit = -1;
    QString strOut, strErr;
    QStringList ErrLines() const { return strErr.split(u'\n', Qt::SkipEmptyParts); }
};

}  // namespace

class tst_CliNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void workOnEachPeer_data();
    void workOnEachPeer();
    void networkPortUnderACom();
    void severalAtOnceAndFailures();

private:
    CliRun Run(const QStringList &args);
    QString Path(const QString &name) const { return m_Dir.filePath(name); }

    QTemporaryDir m_Dir;
    ServoSimProcess m_TcpSim, m_PtySim, m_RfcSim;
    Ser2netProcess m_Raw, m_Rfc;
    PymodbusProcess m_Py;
};

void tst_CliNetwork::initTestCase()
{
    if (!QFileInfo(ServoSimProcess::Binary()).isExecutable())
        QSKIP("no simulated drive on this platform");
    QVERIFY(QDir(m_Dir.path()).mkpath(QStringLiteral("Inverter")));
    QVERIFY(QFile::copy(QDir(qEnvironmentVariable("VQ_PROGRAM_DIR")).filePath(QStringLiteral("Inverter/KL850.dat")),
                        Path(QStringLiteral("Inverter/KL850.dat"))));
    QVERIFY2(m_TcpSim.Start(m_Dir.path(), 1, {"--listen", "0", "--protocol", "modbus-tcp"}), qPrintable(m_TcpSim.Error()));
    if (Ser2netProcess::Available()) {
        QVERIFY2(m_PtySim.Start(m_Dir.path(), 31), qPrintable(m_PtySim.Error()));
        QVERIFY2(m_Raw.Start(m_PtySim.PtyPath(), false), qPrintable(m_Raw.Error()));
        QVERIFY2(m_RfcSim.Start(m_Dir.path(), 32, {"--baud", "19200", "--line-timing"}), qPrintable(m_RfcSim.Error()));
        QVERIFY2(m_Rfc.Start(m_RfcSim.PtyPath(), true), qPrintable(m_Rfc.Error()));
    }
    if (PymodbusProcess::Available())
        QVERIFY2(m_Py.Start(), qPrintable(m_Py.Error()));
}

void tst_CliNetwork::cleanupTestCase()
{
    m_Raw.Stop();
    m_Rfc.Stop();
    m_Py.Stop();
    m_TcpSim.Stop();
    m_PtySim.Stop();
    m_RfcSim.Stop();
}

CliRun tst_CliNetwork::Run(const QStringList &args)
{
    QByteArray out, err;
    CCliConsole console(&out, &err);
    CCliApp app(m_Dir.path(), console);
    CliRun r;
    r.nExit = app.Run(args);
    r.strOut = QString::fromLocal8Bit(out);
    r.strErr = QString::fromLocal8Bit(err);
    return r;
}

void tst_CliNetwork::workOnEachPeer_data()
{
    QTest::addColumn<QString>("peer");
    QTest::newRow("servo-sim Modbus TCP") << "sim";
    QTest::newRow("pymodbus Modbus TCP") << "pymodbus";
    QTest::newRow("ser2net raw") << "raw";
    QTest::newRow("ser2net RFC 2217") << "rfc2217";
}

void tst_CliNetwork::workOnEachPeer()
{
    QFETCH(QString, peer);
    QString address;
    QStringList line;  // line settings for the peer
    if (peer == QLatin1String("sim")) {
        address = m_TcpSim.Address();
    } else if (peer == QLatin1String("pymodbus")) {
        if (!PymodbusProcess::Available())
            QSKIP("Debian's python3-pymodbus is not installed (./vq installs it)");
        address = m_Py.Address();
    } else {
        if (!Ser2netProcess::Available())
            QSKIP("ser2net is not installed (./vq installs it)");
        address = peer == QLatin1String("raw") ? m_Raw.Address() : m_Rfc.Address();
        if (peer == QLatin1String("rfc2217"))
            line << QStringLiteral("--baud=19200");  // the drive's rate, set by RFC 2217
    }
    const QString port = QStringLiteral("--port=") + address;
    const QString file = Path(peer + QStringLiteral(".txt"));
    // Read all into a parameter file.
    CliRun r = Run(QStringList{"read", port, "--id=1", "--out=" + file} + line);
    QVERIFY2(r.nExit == 0, qPrintable(r.strErr));
    // Edit one, read back.
    r = Run(QStringList{"write", port, "--id=1", "P1.10=12.5"} + line);
    QVERIFY2(r.nExit == 0, qPrintable(r.strErr));
    r = Run(QStringList{"read", port, "--id=1", "P1.10"} + line);
    QVERIFY2(r.strOut.contains(QRegularExpression(QStringLiteral("P1.10\\s+12.5"))), qPrintable(r.strOut));
    // Compare: the drive differs from the file in that row alone.
    r = Run(QStringList{"diff", file, port, "--id=1"} + line);
    QCOMPARE(r.strOut.count(QStringLiteral("P1.")) + r.strOut.count(QStringLiteral("P2.")), 1);
    QVERIFY2(r.strOut.contains(QStringLiteral("P1.10")), qPrintable(r.strOut));
    // Download the file: the row goes back, read back and checked.
    r = Run(QStringList{"download", file, port, "--ids=1"} + line);
    QVERIFY2(r.nExit == 0, qPrintable(r.strErr + r.strOut));
    r = Run(QStringList{"diff", file, port, "--id=1"} + line);
    QVERIFY2(!r.strOut.contains(QStringLiteral("P1.10")), qPrintable(r.strOut));
}

void tst_CliNetwork::networkPortUnderACom()
{
    QCOMPARE(CComPortMap(m_Dir.path()).SetNetworkPort(20, m_TcpSim.Address()), QString());
    CliRun r = Run({"ports"});
    QVERIFY2(r.strOut.contains(QRegularExpression(QStringLiteral("COM20\\s+") + QRegularExpression::escape(m_TcpSim.Address()))),
             qPrintable(r.strOut));
    r = Run({"read", "--port=COM20", "--id=1", "P1.11"});
    QVERIFY2(r.nExit == 0, qPrintable(r.strErr));
    // A scan over Modbus TCP tries the unit identifiers only: no line settings to vary.
    r = Run({"scan", "--port=COM20", "--ids=1-3", "--timeout-ms=50"});
    QCOMPARE(r.nExit, 0);
    QCOMPARE(r.strOut.split(u'\n', Qt::SkipEmptyParts).size(), 1);
    QVERIFY2(r.strOut.contains(QStringLiteral("COM20")) && r.strOut.contains(QStringLiteral("ID 1")), qPrintable(r.strOut));
    QCOMPARE(CComPortMap(m_Dir.path()).RemoveNetworkPort(20), QString());
}

void tst_CliNetwork::severalAtOnceAndFailures()
{
    const int refused = NetPeers::FreePort();
    BlackholeListener hole;
    // Two ports worked at once; one good, one refused: the good one's values and one
    // line naming the other's host and reason.
    CliRun r = Run({"read", QStringLiteral("--port=%1,modbus-tcp://127.0.0.1:%2").arg(m_TcpSim.Address()).arg(refused),
                    "--id=1", "P1.11"});
    QCOMPARE(r.nExit, 1);
    QVERIFY2(r.strOut.contains(QStringLiteral("P1.11")), qPrintable(r.strOut));
    QCOMPARE(r.ErrLines(), QStringList{QStringLiteral("velquist-cli: modbus-tcp://127.0.0.1:%1: could not connect to 127.0.0.1 port %1: "
                                                      "the connection was refused").arg(refused)});
    r = Run({"read", QStringLiteral("--port=modbus-tcp://127.0.0.1:%1").arg(hole.Port()), "--connect-timeout-ms=200",
             "--id=1", "P1.11"});
    QCOMPARE(r.nExit, 1);
    QCOMPARE(r.ErrLines().size(), 1);
    QVERIFY2(r.strErr.contains(QStringLiteral("no answer within 200 ms")), qPrintable(r.strErr));
    r = Run({"read", "--port=modbus-tcp://10.0.0.5:0", "--id=1", "P1.11"});
    QCOMPARE(r.nExit, 2);
    // The peer closes the connection in the middle of a read of the whole set.
    QCOMPARE(m_TcpSim.Command("hangup-after 4"), QStringLiteral("ok"));
    r = Run({"read", "--port=" + m_TcpSim.Address(), "--id=1", "--out=" + Path("cut.txt")});
    QCOMPARE(r.nExit, 1);
    QVERIFY2(r.strErr.contains(QStringLiteral("lost the connection to 127.0.0.1")), qPrintable(r.strErr));
    QVERIFY(!QFile::exists(Path("cut.txt")));
    // The next command works.
    r = Run({"read", "--port=" + m_TcpSim.Address(), "--id=1", "P1.11"});
    QCOMPARE(r.nExit, 0);
}

QTEST_GUILESS_MAIN(tst_CliNetwork)
#include "tst_CliNetwork.moc"
