#pragma once
// The main window's tests: a small series (two groups, an empty one, and a second group
// named like the first; operation registers at 0x2000..) and the window on a fake port
// whose ticks the test gives.
#include "FakeSerialLink.h"
#include "MessageRecorder.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "core/base/ResourceIds.h"
#include "gui/mainwnd/CQuorvantDlg.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

constexpr int REG_COMMAND = 0x2006;
constexpr int REG_SET_A = 0x200B;
constexpr int REG_SET_B = 0x200E;

// A small series: two groups, an empty one, and a second group named like the first.
inline std::unique_ptr<CDefinitionTables> MakeMainWndSeries()
{
    auto d = std::make_unique<CDefinitionTables>();
    auto row = [&](int r, QStringList text, int dec, int min, int max, int addr, int value) {
        for (int c = 0; c < PT_COLS; ++c)
            d->m_ParamText[r][c] = c < text.size() ? text[c] : TextNull();
        d->m_ParamNum[r][PN_DECIMALS] = dec;
        d->m_ParamNum[r][PN_MIN] = min;
        d->m_ParamNum[r][PN_MAX] = max;
        d->m_ParamNum[r][PN_ADDR] = addr;
        d->m_ParamAddr[r] = addr;
        d->m_ParamValue[r] = value;
    };
    row(0, {"Code", "Name", "Setting Range", "Default", "Attr", "Unit", "Width"}, 0, 0, 0, 0, 0);
    row(1, {"P0 Basic"}, 0, 0, 0, 0, 0);
    row(2, {"P0.00", "Control mode", "0: speed\n1: torque", "0", QString::fromUtf8("★"), "NULL", "16"}, 0, 0, 1, 0, 1);
    row(3, {"P0.01", "Rated speed", "0~6000", "3000", "NULL", "rpm", "16"}, 0, 0, 6000, 1, 3000);
    row(4, {"P1 Gains"}, 0, 0, 0, 0, 0);
    row(5, {"P1.00", "Speed gain", "-100.0~100.0", "10.0", QString::fromUtf8("●"), "Hz", "16"}, 1, -1000, 1000, 256, 65436);
    row(6, {"P1.01", "Position limit", "-999~999", "0", "NULL", "pulse", "32"}, 2, -99999, 99999, 257, -1234);
    row(7, {"P2 Empty"}, 0, 0, 0, 0, 0);
    row(8, {"P0 Basic"}, 0, 0, 0, 0, 0);
    row(9, {"P3.00", "Spare", "0~1", "0", "NULL", "NULL", "16"}, 0, 0, 1, 512, 0);
    d->m_nParamCount = 10;
    d->m_Group[0] = {QStringLiteral("P0 Basic"), 2, 3};
    d->m_Group[1] = {QStringLiteral("P1 Gains"), 5, 6};
    d->m_Group[2] = {QStringLiteral("P2 Empty"), 8, 7};
    d->m_Group[3] = {QStringLiteral("P0 Basic"), 9, 9};
    d->m_nGroupCount = 4;

    const int ops[] = {0, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2007, REG_COMMAND, 0, 0,
                       REG_SET_A, 0, 0, REG_SET_B, 11, 12, 13, 14};
    for (int i = 1; i <= OP_CODE_STOP; ++i) {
        d->m_OperationText[i][0] = QStringLiteral("op%1").arg(i);
        d->m_OperationText[i][1] = QString::number(ops[i]);
        d->m_OperationValue[i] = ops[i];
    }
    d->m_strTitle = QStringLiteral("Velquist");
    d->m_strSeriesCaption = QStringLiteral("Servo series: TEST");
    d->m_nComPort = 3;
    d->m_strCommSettings = QStringLiteral("115200,N,8,1");
    d->m_nExcFrameLen = 8;
    return d;
}

struct MainWndRig {
    std::unique_ptr<QTemporaryDir> pDir = std::make_unique<QTemporaryDir>();
    std::unique_ptr<CDefinitionTables> pDefs = MakeMainWndSeries();
    std::unique_ptr<FakeSerialLink> pLink = std::make_unique<FakeSerialLink>();
    std::unique_ptr<MessageRecorder> pBoxes = std::make_unique<MessageRecorder>();
    std::unique_ptr<CQuorvantDlg> pDlg;
    QMap<int, quint16> regs;  // what the drive answers

    ~MainWndRig() { pDlg.reset(); }

    CQuorvantDlg &Make()
    {
        pDlg = std::make_unique<CQuorvantDlg>(*pDefs, pDir->path(), nullptr, pLink.get());
        pDlg->TickTimer().Stop();  // the test gives the ticks itself
        return *pDlg;
    }
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            pDlg->Engine().OnTimer();
    }
    // Ticks, the drive answering each request from regs unless silent.
    void TickAnswering(int n, bool silent = false)
    {
        for (int i = 0; i < n; ++i) {
            const qsizetype sent = pLink->m_Written.size();
            Tick();
            if (!silent && pLink->m_Written.size() > sent)
                pLink->Deliver(FakeSerialLink::RegisterReply(pLink->m_Written.last(), regs));
        }
    }
    // Open port, and the port opened at the next supervision.
    bool OpenPort()
    {
        pDlg->Ctl<QPushButton>(IDC_BTN_OPENPORT)->click();
        Tick(5);
        pLink->m_Written.clear();
        return pDlg->Engine().m_bPortOpen == 1;
    }
};
