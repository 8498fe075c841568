// How the main window ends. Closed by the user with the port open it asks first. Ended
// from outside (SIGTERM at a logout, SIGINT, SIGHUP) while its port is open on the
// simulated drive and a Trend recording runs, it asks nothing, closes the port (the
// terminal's exclusive lock released, so the next program can open it), writes the
// recording whole, and its event loop ends.
#include "MainWndRig.h"
#include "MessageRecorder.h"
#include "ServoSimProcess.h"
#include "core/base/CSignalWatch.h"
#include "core/line/CCommEngine.h"
#include "core/record/CTrendFeed.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CLoadSequence.h"
#include "core/base/ResourceIds.h"
#include "gui/mainwnd/CQuorvantDlg.h"
#include "gui/mainwnd/CWindowEnd.h"

#include <QDateTime>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <memory>

namespace {
constexpr int COM = 9;

// Whether the terminal is in exclusive mode (TIOCEXCL), as a serial port left open by a
// killed program stays; -1 when it cannot be told.
int Exclusive(const QString &device)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    int excl = -1;
    if (::ioctl(fd, TIOCGEXCL, &excl) != 0)
        excl = -1;
    ::close(fd);
    return excl;
}
}  // namespace

class tst_CWindowEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { m_Sim.Stop(); }
    void closeAsksWhilePortOpen();
    void signalEndsInOrder_data();
    void signalEndsInOrder();

private:
    QTemporaryDir m_Dir;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    ServoSimProcess m_Sim;
};

void tst_CWindowEnd::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    QVERIFY(QDir(m_Dir.path()).mkpath(QStringLiteral("Inverter")));
    const QString workbook = m_Dir.filePath(QStringLiteral("Inverter/KL850.dat"));
    QVERIFY(QFile::copy(qEnvironmentVariable("VQ_PROGRAM_DIR") + QStringLiteral("/Inverter/KL850.dat"), workbook));
    m_pDefs = std::make_unique<CDefinitionTables>();
    CLoadSequence load(*m_pDefs);
    QVERIFY(load.BeginLoad(workbook, m_Dir.filePath(QStringLiteral("Init/Config.bin"))));
    CLoadSequence::StepResult r = CLoadSequence::LOAD_RUNNING;
    for (int i = 0; i < 1000 && r == CLoadSequence::LOAD_RUNNING; ++i)
        r = load.Step();
    QCOMPARE(r, CLoadSequence::LOAD_DONE);
    m_pDefs->m_strTitle = QStringLiteral("Velquist");
    m_pDefs->m_nComPort = COM;
    m_pDefs->m_strCommSettings = QStringLiteral("115200,N,8,1");
    QVERIFY2(m_Sim.Start(m_Dir.path(), COM), qPrintable(m_Sim.Error()));
}

// Escape and the close box alike: with the port open the user is asked first; No keeps
// everything running, Yes closes the port and a Trend recording whole.
void tst_CWindowEnd::closeAsksWhilePortOpen()
{
    MainWndRig rig;
    CQuorvantDlg &dlg = rig.Make();
    dlg.show();
    QVERIFY(rig.OpenPort());
    CTrendRecorder &recorder = dlg.TrendFeed().Recorder();
    const QString csv = rig.pDir->filePath(QStringLiteral("trend.csv"));
    QCOMPARE(recorder.Start(csv), QString());
    TREND_SAMPLE sample;
    sample.nTimeMs = QDateTime::currentMSecsSinceEpoch();
    recorder.Append(sample);

    rig.pBoxes->Answer(IDNO);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QCOMPARE(rig.pBoxes->m_Shown.size(), 1);
    const VqMessage &box = rig.pBoxes->m_Shown.first();
    QCOMPARE(box.text, QStringLiteral("The port is open and the drive keeps its state. Close Velquist?"));
    QCOMPARE(box.caption, QStringLiteral("Velquist"));
    QCOMPARE(box.icon, int(MB_ICONQUESTION));
    QCOMPARE(box.buttons, int(MB_YESNO));
    // No: everything goes on.
    QVERIFY(dlg.isVisible());
    QVERIFY(rig.pLink->IsOpen());
    QVERIFY(recorder.IsRecording());
    rig.TickAnswering(30);
    QVERIFY(!rig.pLink->m_Written.isEmpty());
    QCOMPARE(dlg.Engine().m_bPortOpen, 1);
    const qint64 rows = recorder.Rows();
    QVERIFY2(rows >= 2, "the recording took no poll cycle");

    // The close box asks the same; Yes closes the port and the recording.
    rig.pBoxes->Answer(IDYES);
    QVERIFY(dlg.close());
    QCOMPARE(rig.pBoxes->Count(QString::fromUtf8(CWindowEnd::QUESTION)), 2);
    QVERIFY(!dlg.isVisible());
    QVERIFY(!rig.pLink->IsOpen());
    QCOMPARE(dlg.CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM3 port is close!"));
    QVERIFY(!recorder.IsRecording());
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The header and every row, whole.
    QCOMPARE(file.readAll().count("\r\n"), CTrendRecorder::HeaderRow().count("\r\n") + rows);

    // With the port closed nothing is asked.
    rig.pBoxes->Clear();
    CQuorvantDlg &closed = rig.Make();
    closed.show();
    QTest::keyClick(&closed, Qt::Key_Escape);
    QVERIFY(!closed.isVisible());
    QVERIFY(rig.pBoxes->m_Shown.isEmpty());
}

void tst_CWindowEnd::signalEndsInOrder_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void tst_CWindowEnd::signalEndsInOrder()
{
    QFETCH(int, signalNumber);
    MessageRecorder boxes;
    CQuorvantDlg wnd(*m_pDefs, m_Dir.path());
    QVERIFY(wnd.IsInitialised());
    // As the program wires it (CQuorvantApp).
    CSignalWatch watch;
    QVERIFY(watch.IsWatching());
    connect(&watch, &CSignalWatch::Signalled, &wnd, [&wnd] { wnd.EndNow(); });

    CTrendRecorder &recorder = wnd.TrendFeed().Recorder();
    const QString csv = m_Dir.filePath(QStringLiteral("end-%1.csv").arg(signalNumber));
    QCOMPARE(recorder.Start(csv), QString());
    int exclusiveWhileOpen = -2;
    qint64 rows = -1;
    QTimer watchRun;
    connect(&watchRun, &QTimer::timeout, &wnd, [&] {
        // Open, and a few poll cycles recorded: then the system ends the program.
        if (!wnd.Engine().m_bPortOpen || recorder.Rows() < 3 || rows >= 0)
            return;
        exclusiveWhileOpen = Exclusive(m_Sim.PtyPath());
        rows = recorder.Rows();
        ::raise(signalNumber);
    });
    watchRun.start(20);
    wnd.m_btnOpenPort->click();
    QTimer::singleShot(20000, &wnd, [&wnd] { wnd.done(QDialog::Accepted); });  // should it hang
    QCOMPARE(wnd.exec(), int(QDialog::Rejected));
    watchRun.stop();

    QVERIFY2(rows >= 3, "the signal was not raised");
    QCOMPARE(boxes.Texts(), QStringList());  // asked nothing
    QCOMPARE(exclusiveWhileOpen, 1);         // the port holds the terminal while open...
    QCOMPARE(Exclusive(m_Sim.PtyPath()), 0); // ...and lets it go
    QVERIFY(!wnd.Engine().Link().IsOpen());
    QVERIFY(!recorder.IsRecording());
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.endsWith("\r\n"));
    QVERIFY(written.count("\r\n") >= CTrendRecorder::HeaderRow().count("\r\n") + rows);

    // Every event loop was told to end; the next test's loops must run again.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

QTEST_MAIN(tst_CWindowEnd)
#include "tst_CWindowEnd.moc"
