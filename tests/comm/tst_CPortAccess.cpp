// Why a port cannot be opened, told so that the user can act: no permission, or another
// program holds it.
#include "FakeSerialLink.h"
#include "MessageRecorder.h"
#include "UnprivilegedRun.h"
#include "core/line/CCommEngine.h"
#include "core/line/CPortAccess.h"
#include "core/line/CSerialLink.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CProgramFolders.h"
#include "core/base/ResourceIds.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPort>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A process that lives until the test ends it: the other program holding a port.
struct OtherProgram {
    // Kept as a member so the destructor can end the process.
    QProcess proc;
    // Runs `sleep` through the shell, with file open on descriptor 3 when given.
    bool Start(const QString &file = QString())
    {
        // In sh -c the argument after the script becomes $0, so the path reaches the script as
        // "$0" and is opened for reading on descriptor 3. exec then makes sleep inherit that
        // descriptor under the same process id.
        const QString script = file.isEmpty() ? u"exec sleep 30"_s : u"exec sleep 30 3<\"$0\""_s;
        proc.start(u"/bin/sh"_s, {u"-c"_s, script, file});
        if (!proc.waitForStarted())
            return false;
        // The shell becomes sleep once it has run exec.
        QElapsedTimer t;
        t.start();
        // Polls /proc/<pid>/comm every 10 ms for up to 5 s. Before exec the process still shows as
        // sh, and a holder lookup would name the wrong program.
        while (t.elapsed() < 5000) {
            QFile comm(u"/proc/%1/comm"_s.arg(proc.processId()));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "sleep")
                return true;
            QThread::msleep(10);
        }
        return false;
    }
    qint64 Pid() const { return proc.processId(); }
    // Kills and reaps the process, so no sleep outlives the test, also when a check returned
    // early.
    ~OtherProgram()
    {
        proc.kill();
        proc.waitForFinished();
    }
};

// True only when the whole content was written. The file is closed when f goes out of scope.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

class tst_CPortAccess : public QObject
{
    Q_OBJECT

private slots:
    void adviceText_data();
    void adviceText();
    void holderFromLockFile_data();
    void holderFromLockFile();
    void holderFromOpenFiles();
    void deviceWithoutPermissionGivesOneBox();
    void missingDeviceGivesOnlyThePlainBox();
    void exclusiveTtyIsBusy();
};

void tst_CPortAccess::adviceText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("groupMayUse");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("session");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("suspect");
    QTest::addColumn<QStringList>("expected");  // lines the text must hold, in order
    QTest::addColumn<QStringList>("absent");

    // COM34 and /dev/ttyUSB1 come from the number passed to AdviceText and the device set on the
    // problem.
    const QString denied = u"COM34 (/dev/ttyUSB1) cannot be opened: permission denied."_s;
    QTest::newRow("not in dialout")
        << int(PortOpenProblem::PROBLEM_PERMISSION) << "dialout" << true << false << false << "" << ""
        << QStringList{denied, u"group \"dialout\", and your user \"anna\" is not in it"_s,
                       u"    sudo adduser anna dialout"_s, u"log out and log in again"_s}
        << QStringList{u"administrator"_s};
    // The user is listed in the group but the running session does not have it yet. The advice is
    // therefore to log in again, with no adduser line.
    QTest::newRow("added, not logged in again")
        << int(PortOpenProblem::PROBLEM_PERMISSION) << "dialout" << true << true << false << "" << ""
        << QStringList{denied, u"has been added to the group \"dialout\""_s, u"Log out and log in again"_s}
        << QStringList{u"sudo adduser"_s};
    QTest::newRow("uucp group")
        << int(PortOpenProblem::PROBLEM_PERMISSION) << "uucp" << true << false << false << "" << ""
        << QStringList{u"    sudo adduser anna uucp"_s} << QStringList{u"dialout"_s};
    // When the device does not let its group read and write, joining that group would not help, so
    // the advice names dialout and never root.
    QTest::newRow("mode 000")
        << int(PortOpenProblem::PROBLEM_PERMISSION) << "root" << false << true << true << "" << ""
        << QStringList{denied, u"does not let its group \"root\" read and write it"_s,
                       u"    sudo adduser anna dialout"_s, u"log out and log in again"_s}
        << QStringList{u"adduser anna root"_s};
    QTest::newRow("held by minicom")
        << int(PortOpenProblem::PROBLEM_BUSY) << "" << false << false << false << "minicom (process 42)" << ""
        << QStringList{u"COM34 (/dev/ttyUSB1) is in use by another program: minicom (process 42)."_s,
                       u"Close that program"_s}
        << QStringList{u"README"_s, u"permission"_s};
    QTest::newRow("held by ModemManager")
        << int(PortOpenProblem::PROBLEM_BUSY) << "" << false << false << false << "ModemManager (process 7)" << ""
        << QStringList{u"in use by another program: ModemManager (process 7)."_s,
                       u"ModemManager takes USB serial adapters for itself"_s, u"README"_s}
        << QStringList{};
    // With no holder known, the text names only the suspect that is running.
    QTest::newRow("unknown holder, brltty running")
        << int(PortOpenProblem::PROBLEM_BUSY) << "" << false << false << false << "" << "brltty"
        << QStringList{u"COM34 (/dev/ttyUSB1) is in use by another program."_s,
                       u"Close the program that holds it"_s, u"brltty runs on this computer"_s}
        << QStringList{};
    // PROBLEM_NONE gives no advice at all. An empty expected list makes the test require an empty
    // text.
    QTest::newRow("unknown cause") << int(PortOpenProblem::PROBLEM_NONE) << "" << false << false << false << ""
                                   << "" << QStringList{} << QStringList{};
}

void tst_CPortAccess::adviceText()
{
    QFETCH(int, kind);
    QFETCH(QString, group);
    QFETCH(bool, groupMayUse);
    QFETCH(bool, listed);
    QFETCH(bool, session);
    QFETCH(QString, holder);
    QFETCH(QString, suspect);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);

    PortOpenProblem p;
    p.nKind = kind;
    p.strDevice = u"/dev/ttyUSB1"_s;
    p.strUser = u"anna"_s;
    p.strGroup = group;
    p.bGroupMayUse = groupMayUse;
    p.bListedInGroup = listed;
    p.bSessionInGroup = session;
    p.strHolder = holder;
    p.strSuspect = suspect;
    const QString text = CPortAccess::AdviceText(34, p);
    if (expected.isEmpty())
        QVERIFY2(text.isEmpty(), qPrintable(text));
    qsizetype at = 0;
    for (const QString &part : expected) {
        // Each search starts after the previous match, so the lines must appear in the listed
        // order, not just somewhere in the text.
        const qsizetype found = text.indexOf(part, at);
        QVERIFY2(found >= 0, qPrintable(u"\"%1\" not in order in:\n%2"_s.arg(part, text)));
        at = found + part.size();
    }
    for (const QString &part : absent)
        QVERIFY2(!text.contains(part), qPrintable(text));
}

void tst_CPortAccess::holderFromLockFile_data()
{
    QTest::addColumn<QString>("format");  // how the holder wrote its lock
    QTest::addColumn<bool>("live");
    QTest::newRow("minicom") << "minicom" << true;
    QTest::newRow("Qt QLockFile") << "qt" << true;
    QTest::newRow("UUCP binary") << "binary" << true;
    QTest::newRow("stale") << "minicom" << false;
}

void tst_CPortAccess::holderFromLockFile()
{
    QFETCH(QString, format);
    QFETCH(bool, live);
    QTemporaryDir locks;
    OtherProgram other;
    QVERIFY(other.Start());
    // The id is read before the stale row kills the process, because QProcess reports 0 once
    // nothing runs.
    qint64 pid = other.Pid();
    if (!live) {
        other.proc.kill();
        other.proc.waitForFinished();
    }
    QByteArray content;
    // minicom writes the pid right-aligned in 10 columns, then the program and user. The qt form
    // puts pid, program and host on separate lines. The binary form is the pid's first 4 raw
    // bytes.
    if (format == u"minicom")
        content = QByteArray::number(pid).rightJustified(10, ' ') + " minicom anna\n";
    else if (format == u"qt")
        content = QByteArray::number(pid) + "\nsleep\nstation\n";
    else
        content = QByteArray(reinterpret_cast<const char *>(&pid), 4);  // little-endian host
    // Lock files are named after the device without /dev/: LCK..ttyUSB7.
    QCOMPARE(CPortAccess::LockFileNames(u"/dev/ttyUSB7"_s), QStringList{u"LCK..ttyUSB7"_s});
    QVERIFY(WriteFile(locks.filePath(u"LCK..ttyUSB7"_s), content));

    const QString holder = CPortAccess::HolderOf(u"/dev/ttyUSB7"_s, {locks.path()});
    // The name comes from the live process, not from the lock text, so even the minicom lock is
    // reported as sleep. A lock whose process is gone gives an empty string.
    QCOMPARE(holder, live ? u"sleep (process %1)"_s.arg(pid) : QString());
    QCOMPARE(CPortAccess::HolderOf(u"/dev/ttyUSB8"_s, {locks.path()}), QString());
}

void tst_CPortAccess::holderFromOpenFiles()
{
    // No lock file: the program is found among the processes that have the device open,
    // also when it is opened through a link (a /dev/serial/by-id name, a COM link).
    QTemporaryDir dir;
    const QString device = dir.filePath(u"ttyUSB5"_s);
    QVERIFY(WriteFile(device, "x"));
    QVERIFY(QFile::link(device, dir.filePath(u"usb-Maker_Adapter_0001-if00-port0"_s)));
    // Before anything opens the file, the folder holds it and its link but no lock, so there is no
    // holder.
    QCOMPARE(CPortAccess::HolderOf(device, {dir.path()}), QString());

    OtherProgram other;
    QVERIFY(other.Start(device));
    const QString expected = u"sleep (process %1)"_s.arg(other.Pid());
    QCOMPARE(CPortAccess::HolderOf(device, {dir.path()}), expected);
    // The link's name gives the same holder, so the lookup follows the link to the file it points
    // to.
    QCOMPARE(CPortAccess::HolderOf(dir.filePath(u"usb-Maker_Adapter_0001-if00-port0"_s), {dir.path()}), expected);

    // An open that failed for it is reported as the port being in use, named.
    const PortOpenProblem p = CPortAccess::Diagnose(device, QSerialPort::PermissionError, {dir.path()});
    QCOMPARE(p.nKind, int(PortOpenProblem::PROBLEM_BUSY));
    QCOMPARE(p.strHolder, expected);
}

// The user may not open the device: first the box that says why and what to do, then
// the port's usual "invalid" box. A pseudo-terminal with mode 000 stands for the device.
void tst_CPortAccess::deviceWithoutPermissionGivesOneBox()
{
    // Root may open a mode-000 file, so this check only holds without privileges. When NeedsChild
    // says so, the test is run through UNPRIVILEGED_RUN and this call returns.
    if (UnprivilegedRun::NeedsChild()) {
        UNPRIVILEGED_RUN("deviceWithoutPermissionGivesOneBox");
        return;
    }
    int master = -1, slave = -1;
    char name[256] = {};
    QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
    ::close(slave);
    const QString device = QString::fromLocal8Bit(name);
    // chmod on the slave's path makes the device unopenable for the user. The master descriptor
    // keeps the pair alive until the end of the test.
    QVERIFY(::chmod(name, 0) == 0);

    QTemporaryDir data;
    QVERIFY(QDir().mkpath(CProgramFolders::ComLinkDirIn(data.path())));
    // A COM7 link in the program's COM-link folder leads the engine's port 7 to the
    // pseudo-terminal.
    QVERIFY(QFile::link(device, CProgramFolders::ComLinkDirIn(data.path()) + u"/COM7"_s));

    auto defs = std::make_unique<CDefinitionTables>();
    defs->m_nComPort = 7;
    defs->m_strCommSettings = u"115200,N,8,1"_s;
    CSerialLink link(data.path());
    FakeCommView view;
    MessageRecorder boxes;
    CCommEngine engine(*defs, link, view);
    engine.InitComm();
    engine.OnOpenPort();
    // Several timer ticks give the engine the chance to try the open and show whatever boxes it
    // will.
    for (int i = 0; i < 5; ++i)
        engine.OnTimer();
    ::close(master);

    // One box, the advice: no second one that calls the port invalid.
    QCOMPARE(boxes.m_Shown.size(), 1);
    const VqMessage &why = boxes.m_Shown[0];
    QVERIFY2(why.text.startsWith(u"COM7 (%1) cannot be opened: permission denied.\r\n"_s.arg(device)),
             qPrintable(why.text));
    QVERIFY2(why.text.contains(u"\"dialout\""_s), qPrintable(why.text));
    QVERIFY2(why.text.contains(u"log out and log in again"_s), qPrintable(why.text));
    QCOMPARE(why.caption, u"Warning"_s);
    QCOMPARE(why.icon, int(MB_ICONEXCLAMATION));
    QCOMPARE(view.m_Texts.value(IDC_STATIC_PORTSTATE), u"COM7 port is invaild!"_s);
    QCOMPARE(engine.m_bPortWanted, 0);
    QVERIFY(!link.IsOpen());
}

void tst_CPortAccess::missingDeviceGivesOnlyThePlainBox()
{
    QTemporaryDir data;
    auto defs = std::make_unique<CDefinitionTables>();
    defs->m_nComPort = 254;  // no device has it, and no link gives it
    defs->m_strCommSettings = u"115200,N,8,1"_s;
    CSerialLink link(data.path());
    FakeCommView view;
    MessageRecorder boxes;
    CCommEngine engine(*defs, link, view);
    engine.InitComm();
    engine.OnOpenPort();
    for (int i = 0; i < 5; ++i)
        engine.OnTimer();
    // A device that does not exist gets only the plain message, and the link has no advice text
    // for it.
    QCOMPARE(boxes.Texts(), QStringList{u"COM254 port is invalid! Please select the correct com port!"_s});
    QVERIFY(link.OpenFailureAdvice().isEmpty());
}

// Another user's program has the terminal open exclusively (as ModemManager does while it
// probes): the open fails with "busy", and nobody this user can see holds it.
void tst_CPortAccess::exclusiveTtyIsBusy()
{
    if (UnprivilegedRun::NeedsChild()) {
        UNPRIVILEGED_RUN("exclusiveTtyIsBusy");
        return;
    }
    int master = -1, slave = -1;
    char name[256] = {};
    QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
    // TIOCEXCL makes further opens of the terminal fail with EBUSY for anyone but root, which is
    // how a busy port looks. The locks folder is empty, so no lock file names a holder.
    QVERIFY(::ioctl(slave, TIOCEXCL) == 0);
    QTemporaryDir locks;
    const PortOpenProblem p = CPortAccess::Diagnose(QString::fromLocal8Bit(name), QSerialPort::OpenError, {locks.path()});
    ::close(slave);
    ::close(master);
    QCOMPARE(p.nKind, int(PortOpenProblem::PROBLEM_BUSY));
    QVERIFY2(p.strHolder.isEmpty(), qPrintable(p.strHolder));  // this process itself is not counted
    // With no holder the sentence ends right after "another program.", as in the unknown-holder
    // advice row.
    QVERIFY(CPortAccess::AdviceText(3, p).contains(u"is in use by another program."_s));
}

QTEST_GUILESS_MAIN(tst_CPortAccess)
#include "tst_CPortAccess.moc"
