#pragma once
// The Trend window fed with poll cycles by hand, on a clock of the test's own, for the
// tests of the window.
#include "FakeSerialLink.h"
#include "MessageRecorder.h"
#include "core/line/CCommEngine.h"
#include "core/record/CTrendFeed.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CMonitor.h"
#include "gui/transfer/CFileDialogs.h"
#include "gui/trend/CTrendPlot.h"
#include "gui/trend/CTrendWnd.h"
#include <QObject>
#include <QTemporaryDir>
#include <memory>

constexpr qint64 T0 = 1714565000000;

class TrendWndFixture : public QObject
{
protected:
    void Init();
    void Cleanup();
    // One poll cycle completing cycleMs after the last.
    void Cycle(int speed, int state = 0, int alarm = 0, qint64 cycleMs = 480);
    CTrendWnd &Wnd() { return *m_pWnd; }
    CTrendPlot &Plot() { return *m_pWnd->Plot(); }
    // The plotted points of a channel (gaps included).
    QVector<QCPGraphData> Points(int channel) const;
    // The legend's entries (its grid may hold empty cells).
    int LegendItems() const
    {
        int n = 0;
        for (int i = 0; i < m_pWnd->Plot()->legend->itemCount(); ++i)
            n += m_pWnd->Plot()->legend->item(i) != nullptr;
        return n;
    }

    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<FakeSerialLink> m_pLink;
    std::unique_ptr<FakeCommView> m_pView;
    std::unique_ptr<CCommEngine> m_pEngine;
    std::unique_ptr<CMonitor> m_pMonitor;
    std::unique_ptr<CTrendFeed> m_pFeed;
    std::unique_ptr<MessageRecorder> m_pBoxes;
    std::unique_ptr<CTrendWnd> m_pWnd;
    qint64 m_nNowMs = T0;
    VqFileDialogHandler m_OldFiles;
};
