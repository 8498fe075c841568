// R, Compare's drive read and D with its read-back in the window, paced and as fast as the
// line allows, side by side in one run against the simulated drive answering at the pace
// of a real 115200 baud line. Run by hand (offscreen), never by ctest:
//
//   QT_QPA_PLATFORM=offscreen VQ_PROGRAM_DIR=build build/tests/bench_WindowTransfers [rounds]
//
// Prints each transfer's median and fastest time of the rounds (default 3) and the ratio.
#include "E2eSupport.h"
#include "MessageRecorder.h"
#include "ServoSimProcess.h"
#include "core/base/ResourceIds.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "gui/compare/CCompareDlg.h"
#include "gui/mainwnd/CQuorvantDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Holds one transfer's times in seconds, one per round. Median sorts a copy and takes the element
// at size/2, so an even count gives the upper middle value: {3,1,2,4} sorts to {1,2,3,4} and
// yields 3. An empty list gives 0.
struct Figures {
    QList<double> seconds;
    double Median() const
    {
        QList<double> s = seconds;
        std::sort(s.begin(), s.end());
        return s.isEmpty() ? 0 : s[s.size() / 2];
    }
    double Fastest() const { return seconds.isEmpty() ? 0 : *std::min_element(seconds.begin(), seconds.end()); }
};

// Owns the program folder, the simulator, the loaded series and the main window. Start must
// succeed before Run is called.
class Bench
{
public:
    bool Start(QString *error)
    {
        *error = MakeProgramFolder(m_Dir);
        if (!error->isEmpty())
            return false;
        // The simulator answers at the pace of a 115200 baud line. The tool's comm settings are
        // set to the same rate further down.
        if (!m_Sim.Start(m_Dir.path(), 1, {QStringLiteral("--line-timing"), QStringLiteral("--baud"), QStringLiteral("115200")})) {
            *error = m_Sim.Error();
            return false;
        }
        m_pDefs = LoadSeries(m_Dir.path());
        if (!m_pDefs->m_bLoaded) {
            *error = QStringLiteral("the demo series did not load");
            return false;
        }
        // Set before the window is built, so the port the window opens uses this rate.
        m_pDefs->m_strCommSettings = QStringLiteral("115200,N,8,1");
        m_pWnd = std::make_unique<CQuorvantDlg>(*m_pDefs, m_Dir.path());
        m_pWnd->show();
        Click(IDC_BTN_OPENPORT);
        QElapsedTimer t;
        t.start();
        // Polls the port-state text every 10 ms, for up to 10 s.
        while (m_pWnd->CtlText(IDC_STATIC_PORTSTATE) != QStringLiteral("COM1 port is connected!") && t.elapsed() < 10000)
            QTest::qWait(10);
        if (t.elapsed() >= 10000) {
            *error = QStringLiteral("the port did not open: %1").arg(m_pWnd->CtlText(IDC_STATIC_PORTSTATE));
            return false;
        }
        QTest::qWait(500);  // the monitor's first polls
        return true;
    }

    // One transfer, timed from the click to the end of its last dialog; false when it
    // did not end as it should (a box, the wrong dialogs).
    bool Run(const QString &what, bool fast, double *seconds)
    {
        // Chooses paced or fast transfers for this run only; the loop in main alternates it.
        m_pDefs->m_bFastTransfers = fast;
        // Clears the recorded boxes, so only this transfer's boxes are judged.
        m_Boxes.Clear();
        // Records each modal dialog's class and answers the download question with OK.
        DialogWatch dialogs;
        QElapsedTimer t;
        QStringList expected;
        if (what == QLatin1String("R")) {
            expected = {QStringLiteral("CUpateParameterDlg")};
            t.start();
            // The click returns only once the transfer's modal dialogs have closed, so the elapsed
            // time covers the whole transfer.
            Click(IDC_BTN_READALL);
        } else if (what == QLatin1String("Compare")) {
            // The Compare window opens outside the timing. Only the drive read is timed, and it is
            // measured before Close, so the shared timing below skips Compare.
            Click(IDC_BTN_COMPARE);
            CCompareDlg *dlg = m_pWnd->CompareWindow();
            if (!dlg)
                return false;
            expected = {QStringLiteral("CCompareReadDlg")};
            t.start();
            dlg->m_btnDrive->click();
            *seconds = t.nsecsElapsed() / 1e9;
            dlg->m_btnClose->click();
        } else {
            expected = {QStringLiteral("CDownloadSelect"), QStringLiteral("CDownloadParameter"), QStringLiteral("CReadBackDlg")};
            t.start();
            Click(IDC_BTN_DOWNLOAD);
        }
        if (what != QLatin1String("Compare"))
            *seconds = t.nsecsElapsed() / 1e9;
        const QStringList boxes = m_Boxes.Texts();
        // For D, a single box starting "Download done" is the expected verdict. Any other box, or
        // a box in R or Compare, fails the run.
        const bool downloadVerdict = what == QLatin1String("D") && boxes.size() == 1
                                     && boxes[0].startsWith(QStringLiteral("Download done"));
        if (dialogs.m_Shown != expected || (!boxes.isEmpty() && !downloadVerdict)) {
            std::fprintf(stderr, "%s %s: dialogs %s, boxes %s\n", qPrintable(what), fast ? "fast" : "paced",
                         qPrintable(dialogs.m_Shown.join(u',')), qPrintable(boxes.join(u'|')));
            return false;
        }
        QTest::qWait(300);  // the monitor polls again between transfers, as a user would see
        return true;
    }

    // The window goes first, so it lets go of the port before the simulator ends.
    void Stop()
    {
        m_pWnd.reset();
        m_Sim.Stop();
    }

private:
    void Click(int id) { QTest::mouseClick(m_pWnd->Ctl<QPushButton>(id), Qt::LeftButton); }

    QTemporaryDir m_Dir;
    ServoSimProcess m_Sim;
    MessageRecorder m_Boxes;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<CQuorvantDlg> m_pWnd;
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A missing argument gives 3 rounds. A non-numeric or zero argument parses as 0 and is raised
    // to 1.
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    Bench bench;
    QString error;
    if (!bench.Start(&error)) {
        std::fprintf(stderr, "bench_WindowTransfers: %s\n", qPrintable(error));
        return 1;
    }
    const QStringList transfers = {QStringLiteral("R"), QStringLiteral("Compare"), QStringLiteral("D")};
    // Indexed by transfer, then by mode: 0 is paced, 1 is fast.
    Figures figures[3][2];
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < transfers.size(); ++i) {
            // Paced and fast runs of each transfer alternate within a round, so a slow stretch
            // affects both modes.
            for (int fast = 0; fast < 2; ++fast) {
                double s = 0;
                // Any failed run stops the bench and exits with 1, printing no table.
                if (!bench.Run(transfers[i], fast, &s)) {
                    bench.Stop();
                    return 1;
                }
                figures[i][fast].seconds << s;
            }
        }
    }
    bench.Stop();
    std::printf("servo-sim --line-timing at 115200 baud, %d rounds; median (fastest) seconds\n", rounds);
    std::printf("%-28s %16s %16s %8s\n", "transfer", "paced", "fast", "ratio");
    const char *names[] = {"R (read all)", "Compare's drive read", "D with read-back"};
    for (int i = 0; i < transfers.size(); ++i) {
        const Figures &paced = figures[i][0], &fast = figures[i][1];
        // The ratio is paced median over fast median, for example 12.0 s / 3.0 s gives 4.0x. A
        // fast median of 0 prints 0.
        std::printf("%-28s %7.3f (%6.3f) %7.3f (%6.3f) %7.1fx\n", names[i], paced.Median(), paced.Fastest(),
                    fast.Median(), fast.Fastest(), fast.Median() > 0 ? paced.Median() / fast.Median() : 0.0);
    }
    return 0;
}
