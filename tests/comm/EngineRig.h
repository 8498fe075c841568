#pragma once
#include <climits>
// The engine on a scripted link and view, ticked by hand: shared by the engine's tests.
#include "FakeSerialLink.h"
#include "MessageRecorder.h"
#include "CommTestSupport.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "core/base/ResourceIds.h"
#include <QtTest>
#include <algorithm>
#include <memory>


constexpr int UNTOUCHED = 0x5A5A5A5A;  // a destination no reply may change

class RecordingView : public FakeCommView
{
public:
    void RefreshValues(int start, int count) override
    {
        FakeCommView::RefreshValues(start, count);
        if (onRefresh)
            onRefresh();
    }
    void EnableControl(int id, bool enable) override
    {
        FakeCommView::EnableControl(id, enable);
        if (onEnable)
            onEnable();
    }
    std::function<void()> onRefresh;
    std::function<void()> onEnable;
};

class StepRecorder : public IMonitorSteps
{
public:
    void RefreshMonitor() override { onRefresh(); }
    void PollMonitor() override { onPoll(); }
    std::function<void()> onRefresh = [] {};
    std::function<void()> onPoll = [] {};
};

// One engine with a fake port, a fake main window and a box recorder; COM3, 8-byte
// exception frames as the demo series has them.
struct Rig {
    std::unique_ptr<CDefinitionTables> defs = std::make_unique<CDefinitionTables>();
    FakeSerialLink link;
    RecordingView view;
    MessageRecorder boxes;
    std::unique_ptr<CCommEngine> eng;

    Rig()
    {
        defs->m_nComPort = 3;
        defs->m_strCommSettings = QStringLiteral("115200,N,8,1");
        defs->m_nExcFrameLen = 8;
        eng = std::make_unique<CCommEngine>(*defs, link, view);
        eng->InitComm();
    }

    // The port as the supervision leaves it once open.
    void Connect()
    {
        eng->m_bPortWanted = 1;
        eng->m_bPortOpen = 1;
        link.m_bOpen = true;
    }

    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            eng->OnTimer();
    }

    // Ticks until a new frame leaves (at most limit ticks); returns the ticks taken.
    // The limit covers the quiet time after a time-out.
    int TickUntilSent(int limit = TIMEOUT_TICKS + 10)
    {
        const int before = int(link.m_Written.size());
        for (int t = 1; t <= limit; ++t) {
            Tick();
            if (link.m_Written.size() > before)
                return t;
        }
        return -1;
    }

    // Ticks go on inside a message box; boxes opened by those ticks tick no further, so
    // a box that reopens itself shows up as a second box instead of endless nesting.
    void TickInsideBoxes(int ticks)
    {
        boxes.onShown = [this, ticks](const VqMessage &) {
            if (++m_nBoxDepth == 1)
                Tick(ticks);
            --m_nBoxDepth;
        };
    }
    int m_nBoxDepth = 0;

    void AnswerLast(int value = 0) { link.Deliver(ReplyFor(link.m_Written.last(), value)); }

    // Parameter rows 1..count-1, 16-bit, writable, register 2 * row, taking any value
    // their registers hold from 0 on.
    void ParamRows(int count)
    {
        defs->m_nParamCount = count;
        for (int r = 1; r < count; ++r) {
            defs->m_ParamText[r][PT_CODE] = QStringLiteral("P%1").arg(r);
            defs->m_ParamText[r][PT_WIDTH] = QStringLiteral("16");
            defs->m_ParamText[r][PT_ATTR] = MarkNoRun();
            defs->m_ParamText[r][PT_UNIT] = TextNull();
            defs->m_ParamNum[r][PN_MIN] = 0;
            defs->m_ParamNum[r][PN_MAX] = INT_MAX;
            defs->m_ParamAddr[r] = 2 * r;
        }
    }
};

