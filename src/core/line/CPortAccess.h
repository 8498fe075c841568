#pragma once
#include <QString>
#include <QStringList>

// Why a serial device could not be opened, found out after the open failed, and what the
// user can do about it. Two causes have a remedy the user can act on: the user may not
// open the device (on Linux: not a member of the device's group, usually "dialout"), and
// another program holds it (a terminal program's lock file, ModemManager probing a new
// USB adapter, brltty taking it for a braille display).
struct PortOpenProblem {
    enum Kind { PROBLEM_NONE, PROBLEM_PERMISSION, PROBLEM_BUSY };
    int nKind = PROBLEM_NONE;
    QString strDevice;  // as it was opened

    // PROBLEM_PERMISSION
    QString strUser;          // the user's login name
    QString strGroup;         // the device's group
    bool bGroupMayUse = false;     // the device lets its group read and write it
    bool bListedInGroup = false;   // the user is in that group in the system's group list...
    bool bSessionInGroup = false;  // ...and this login already has it

    // PROBLEM_BUSY
    QString strHolder;     // "minicom (process 1234)", empty when not known
    qint64 nHolderPid = 0;  // that process, 0 when not known
    QString strHolderName;  // its name ("minicom"), empty when not known
    QString strSuspect;    // a running program known to grab serial adapters, when the holder is not known
};

class CPortAccess
{
public:
    // Looks at device after an open failed. serialError: the QSerialPort error of that
    // open (Windows says "access denied" for a port in use). lockDirs: where serial lock
    // files are looked for (the system's lock folders by default).
    static PortOpenProblem Diagnose(const QString &device, int serialError,
                                    const QStringList &lockDirs = LockDirs());

    // The text of the box for COM n (0: the device by its path), or an empty text when there is nothing to add to the
    // plain "port is invalid" message (the device is missing, or the cause is unknown).
    static QString AdviceText(int com, const PortOpenProblem &problem);

    // The program that holds device: from a lock file (LCK..<name>, as Qt, minicom and
    // lockdev write them) with a live process, else from the open files of the processes
    // this user may look at. "name (process pid)", or an empty text.
    static QString HolderOf(const QString &device, const QStringList &lockDirs = LockDirs());
    // The same as a process id (0 when none is found) and its name in *name.
    static qint64 HolderProcess(const QString &device, QString *name, const QStringList &lockDirs = LockDirs());

    // A running program known to take serial adapters for itself (ModemManager, brltty),
    // or an empty text.
    static QString RunningGrabber();

    // The folders serial lock files live in.
    static QStringList LockDirs();
    // The names a lock file of device may have in a lock folder.
    static QStringList LockFileNames(const QString &device);
};
