#pragma once
#include "FakeSerialLink.h"
#include "MessageRecorder.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"

#include <QApplication>
#include <QDialog>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>

// A drive on the fake link: answers every request written since the last call from its
// register map (reads, single and double register writes), as a drive of the series does.
class CFakeServo
{
public:
    explicit CFakeServo(FakeSerialLink &link) : m_link(link) {}
    void Answer();

    QMap<int, quint16> m_Regs;
    int m_nReads = 0, m_nWrites = 0;
    // Writes to these registers are answered with exception 03 and change nothing.
    QSet<int> m_RefuseWrites;
    // Writes to these registers are answered as usual but change nothing.
    QSet<int> m_IgnoreWrites;

private:
    FakeSerialLink &m_link;
    int m_nSeen = 0;
};

// A small series in code, the engine on a fake link and view, and the drive behind it.
// Rows: 0 title; group "P0 Basic" rows 1..4 (16-bit, 16-bit "★" with two decimals,
// 32-bit, 16-bit "●"); row 5 a group title without a register; group "P1 Extra" rows 6..7.
struct CTransferBench {
    CTransferBench();
    // Opens the port as the user does: the button, then the link supervision's ticks.
    void OpenPort();
    // One engine tick, then the drive answers what was sent.
    void Tick();

    std::unique_ptr<CDefinitionTables> defs;
    FakeSerialLink link;
    FakeCommView view;
    std::unique_ptr<CCommEngine> engine;
    CFakeServo servo{link};
};

// Runs test code inside modal dialogs: each expectation waits for the next modal dialog of
// its type and acts on it (clicks, engine ticks). A modal dialog nobody expects is rejected
// and counted, so a wrong dialog never hangs a test.
class CModalDriver : public QObject
{
public:
    CModalDriver();
    template <class T> void Expect(std::function<void(T *)> act)
    {
        m_Expected.append([act](QWidget *w) {
            T *dlg = qobject_cast<T *>(w);
            if (!dlg)
                return false;
            act(dlg);
            return true;
        });
    }
    int Pending() const { return int(m_Expected.size()); }
    int m_nUnexpected = 0;

private:
    void Poll();
    QList<std::function<bool(QWidget *)>> m_Expected;
    QTimer m_timer;
    bool m_bBusy = false;
};

// Ticks the engine and the progress dialog in turn until the dialog closes or the limit
// is reached; returns the ticks run.
template <class Dlg> int RunBatchTicks(CTransferBench &bench, Dlg *dlg, int limit = 5000)
{
    int n = 0;
    while (dlg->isVisible() && n < limit) {
        bench.Tick();
        dlg->OnTimerTick();
        ++n;
    }
    return n;
}
