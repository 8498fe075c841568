#pragma once
// Several simulated drives on one RS-485 line: each servo-sim serves one slave on a
// pseudo-terminal of its own; SimBus joins them onto one more pseudo-terminal, linked
// as COM<n> of a program folder, the way the wire joins drives: every byte the master
// sends reaches every drive, and what a drive answers reaches the master. Only the
// drive addressed answers, so the tool sees one bus with several drives.
//
//   SimBus bus;
//   QVERIFY2(bus.Start(programDir, 7, {1, 2}), qPrintable(bus.Error()));
//   bus.Drive(2).Command("silent on");
#include "ServoSimProcess.h"
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <thread>
#include <vector>

class SimBus
{
public:
    SimBus() = default;
    ~SimBus();
    SimBus(const SimBus &) = delete;
    SimBus &operator=(const SimBus &) = delete;

    // Starts one drive per ID (extraArgs go to each servo-sim), and links the bus as
    // <programDir>/Init/SerialComm/COM<com>. False with Error() when something fails.
    bool Start(const QString &programDir, int com, const QList<int> &ids, const QStringList &extraArgs = {});
    void Stop();

    ServoSimProcess &Drive(int id);
    const QList<int> &Ids() const { return m_Ids; }
    QString PtyPath() const { return m_strPty; }
    QString Error() const { return m_strError; }

private:
    void Relay();

    QList<int> m_Ids;
    std::vector<std::unique_ptr<ServoSimProcess>> m_Sims;
    std::unique_ptr<QTemporaryDir> m_pSimDir;  // where the drives link their own ports
    QString m_strPty;
    QString m_strLink;
    QString m_strError;
    int m_nMaster = -1;   // the bus's pseudo-terminal, our side
    int m_nKeep = -1;     // its other side held open, so that it never hangs up
    std::vector<int> m_DriveFds;
    int m_Wake[2] = {-1, -1};
    std::thread m_thread;
};
