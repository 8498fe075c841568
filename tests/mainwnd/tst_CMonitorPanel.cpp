// How the main window's Monitor and Run information panels show the monitor's values: in
// red while fresh, greyed with the reason when not, empty with the port closed; an
// alarm's description wrapped at the run information's size.
#include "MainWndRig.h"
#include "core/series/CMonitor.h"
#include "gui/look/CVqDialog.h"
#include "gui/mainwnd/CMonitorPanel.h"

#include <QGroupBox>
#include <QLabel>

class tst_CMonitorPanel : public QObject
{
    Q_OBJECT
private slots:
    void monitorPanelShowsOnlyFreshValues();
    void longAlarmTextWrapsAtTheRunInfoSize();
};

// The readouts and the run information show a value only while it is fresh: greyed with
// the reason as tooltip once the drive stops answering, red again when it answers, empty
// with the port closed.
void tst_CMonitorPanel::monitorPanelShowsOnlyFreshValues()
{
    MainWndRig rig;
    CQuorvantDlg &dlg = rig.Make();
    dlg.show();
    QVERIFY(rig.OpenPort());
    rig.regs[0x2000] = 1500;  // speed
    rig.regs[0x2001] = 3105;  // DC bus voltage
    rig.regs[0x2005] = 1;     // run state: running
    rig.TickAnswering(2 * FRESH_TICKS);
    auto colour = [&](int id) { return dlg.Ctl(id)->palette().color(QPalette::WindowText); };
    QCOMPARE(dlg.CtlText(IDC_MON_SPEED), QStringLiteral("1500"));
    QCOMPARE(dlg.CtlText(IDC_MON_VOLTAGE), QStringLiteral("310.5V"));
    QCOMPARE(dlg.CtlText(IDC_RUN_STATE), QStringLiteral("RUN"));
    QCOMPARE(colour(IDC_MON_SPEED), CMonitorPanel::READOUT_RED);
    QCOMPARE(colour(IDC_RUN_STATE), CMonitorPanel::READOUT_RED);
    QCOMPARE(colour(IDC_RUN_INFO), QColor(Qt::black));
    QCOMPARE(dlg.Ctl(IDC_MON_SPEED)->toolTip(), QString());

    // The drive falls silent: within two poll cycles every value is greyed, texts kept.
    rig.TickAnswering(FRESH_TICKS, true);
    for (int id : {IDC_MON_SPEED, IDC_MON_VOLTAGE, IDC_RUN_STATE, IDC_RUN_INFO}) {
        QCOMPARE(colour(id), CMonitorPanel::STALE_GREY);
        QVERIFY2(dlg.Ctl(id)->toolTip().startsWith(QStringLiteral("No answer from servo ID 1. Last read at ")),
                 qPrintable(dlg.Ctl(id)->toolTip()));
    }
    QCOMPARE(dlg.CtlText(IDC_MON_SPEED), QStringLiteral("1500"));
    QCOMPARE(dlg.CtlText(IDC_RUN_STATE), QStringLiteral("RUN"));

    // It answers again (after the time-out and the quiet time that follows it).
    rig.regs[0x2000] = 1200;
    auto live = [&] {
        for (int id : {IDC_MON_SPEED, IDC_MON_VOLTAGE, IDC_RUN_STATE})
            if (colour(id) != CMonitorPanel::READOUT_RED)
                return false;
        return colour(IDC_RUN_INFO) == QColor(Qt::black) && dlg.CtlText(IDC_MON_SPEED) == QLatin1String("1200");
    };
    for (int i = 0; i < 4 * TIMEOUT_TICKS && !live(); ++i)
        rig.TickAnswering(1);
    QCOMPARE(dlg.CtlText(IDC_MON_SPEED), QStringLiteral("1200"));
    QCOMPARE(colour(IDC_MON_SPEED), CMonitorPanel::READOUT_RED);
    QCOMPARE(dlg.Ctl(IDC_MON_SPEED)->toolTip(), QString());
    QCOMPARE(rig.pBoxes->Texts(), QStringList{QStringLiteral("Communication time out!")});

    // Close port: nothing shown, at once.
    dlg.m_btnOpenPort->click();
    rig.Tick();
    for (int id : {IDC_MON_SPEED, IDC_MON_VOLTAGE, IDC_RUN_STATE, IDC_RUN_INFO}) {
        QCOMPARE(dlg.CtlText(id), QString());
        QCOMPARE(dlg.Ctl(id)->toolTip(), QStringLiteral("The port is closed."));
    }
}

// An alarm's description is a sentence: it is shown at the run information's size,
// wrapped, and the run information moves beneath it, inside the frame.
void tst_CMonitorPanel::longAlarmTextWrapsAtTheRunInfoSize()
{
    MainWndRig rig;
    CQuorvantDlg &dlg = rig.Make();
    CMonitorPanel &panel = dlg.Panel();
    for (int id : {IDC_RUN_STATE, IDC_RUN_INFO})
        panel.SetFreshness(id, VF_FRESH, QString());
    const QRect stateAtRest = dlg.Ctl(IDC_RUN_STATE)->geometry();
    const QString text = QStringLiteral("Overcurrent: the output current exceeded the drive's limit. Check the motor "
                                        "cables for a short circuit and the gain settings for oscillation.");
    panel.SetText(IDC_RUN_STATE, text);
    panel.SetText(IDC_RUN_INFO, QStringLiteral("Er.01. Alarm code is 1."));
    auto *state = dlg.Ctl<QLabel>(IDC_RUN_STATE);
    auto *info = dlg.Ctl<QLabel>(IDC_RUN_INFO);
    QCOMPARE(state->font().pixelSize(), info->font().pixelSize());
    QCOMPARE(state->font().pixelSize(), CVqDialog::TemplateFont("Arial", CMonitorPanel::RUN_INFO_POINTS).pixelSize());
    const QRect need = QFontMetrics(state->font()).boundingRect(state->contentsRect(), int(state->alignment()) | Qt::TextWordWrap, text);
    QVERIFY2(state->contentsRect().contains(need), qPrintable(QStringLiteral("%1 lines").arg(need.height())));
    QVERIFY(state->geometry().height() > stateAtRest.height());
    QVERIFY(info->geometry().top() > state->geometry().bottom());
    QVERIFY(QFontMetrics(info->font()).boundingRect(info->contentsRect(), Qt::TextWordWrap, info->text()).height()
            <= info->contentsRect().height());
    // Inside the Run information frame.
    bool inside = false;
    for (QGroupBox *g : dlg.findChildren<QGroupBox *>())
        inside |= g->title() == QLatin1String("Run information") && g->geometry().contains(info->geometry());
    QVERIFY(inside);

    // "RUN" is the large word in the field as the template places it.
    panel.SetText(IDC_RUN_STATE, QStringLiteral("RUN"));
    QCOMPARE(state->geometry(), stateAtRest);
    QCOMPARE(state->font().pixelSize(), CVqDialog::TemplateFont("Arial", CMonitorPanel::RUN_STATE_POINTS).pixelSize());
}

QTEST_MAIN(tst_CMonitorPanel)
#include "tst_CMonitorPanel.moc"
