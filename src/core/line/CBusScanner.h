#pragma once
#include "core/line/CFastMaster.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// A drive that answered: a regular reply or an exception both say one is there.
struct SCAN_FOUND {
    QString strSettings;  // "19200,E,8,1"
    int nId = 0;
    FAST_RESULT result;
};

// Finds the drives on a bus: every line setting in turn, every servo ID at each, one
// read of one register per ID. A drive's exception counts as found, a gateway's
// "no answer from the target" does not. Cancel stops it between two requests, so within one
// time-out.
class CBusScanner
{
public:
    // Reopens the port with a settings text; false with the reason in *error.
    using OpenFn = std::function<bool(const QString &settings, QString *error)>;

    CBusScanner(CFastMaster &master, OpenFn open) : m_master(master), m_open(std::move(open)) {}

    // The register read from each ID (any register answers: an exception counts).
    void SetProbeRegister(int addr) { m_nProbeAddr = addr; }
    // From any thread.
    void Cancel() { m_bCancel = true; }
    bool IsCancelled() const { return m_bCancel; }

    // Every baud rate with every parity, in that order: "9600,N,8,1", "9600,E,8,1", ...
    static QStringList LineSettings(const QList<int> &bauds, const QStringList &parities, const QString &dataBits,
                                    const QString &stopBits);

    // Tries every ID at every setting. Returns false when a setting is not a settings
    // text, or the port does not open with it (error says why); the drives found until
    // then are in *found. A cancelled scan returns true with what it found.
    bool Scan(const QStringList &settings, const QList<int> &ids, QList<SCAN_FOUND> *found, QString *error);

    // After every ID: IDs tried of all, the setting and the ID just tried.
    std::function<void(int done, int total, const QString &settings, int id)> onProgress;
    std::function<void(const SCAN_FOUND &)> onFound;

private:
    CFastMaster &m_master;
    OpenFn m_open;
    int m_nProbeAddr = 0;
    std::atomic_bool m_bCancel{false};
};
