// Every control of every dialog template shows its text whole, in the fonts in force on
// this machine: the template's font (or the one a dialog gives a control) as the system
// resolves it. A face wider than the one the templates were drawn with clips texts
// ("115200" as "11520"), so a missing font fails here and not only in a picture.
//
// The dialogs are the real ones, with the demo series loaded, showing the texts they
// show when they open; combo boxes are checked for every item, the edit dialog for
// every parameter of the series, the main window also with its longest port texts.
// The tool windows built with layouts (Trend, Traffic monitor, Bus scan) are checked
// control by control as they open, with their lists and trees cell by cell, as are the
// main window's group tree and parameter list: a cell shows its text whole, or names the
// whole of it in its tool tip.
#include "E2eSupport.h"
#include "FakeSerialLink.h"
#include "MessageRecorder.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CLoadSequence.h"
#include "gui/startup/CTestCtlInit.h"
#include "gui/settings/CAboutDlg.h"
#include "gui/settings/CModbusIDSetting.h"
#include "gui/settings/CSerialPortSet.h"
#include "gui/settings/CTransferChoice.h"
#include "gui/mainwnd/CQuorvantDlg.h"
#include "gui/look/CVqFonts.h"
#include "core/base/ResourceIds.h"
#include "gui/transfer/CDownloadParameter.h"
#include "gui/transfer/CDownloadSelect.h"
#include "gui/transfer/CParameterModifyDlg.h"
#include "gui/transfer/CUpateParameterDlg.h"
#include "core/record/CTrendFeed.h"
#include "core/series/CMonitor.h"
#include "gui/diag/CBusScanWnd.h"
#include "gui/diag/CTrafficModel.h"
#include "gui/diag/CTrafficWnd.h"
#include "gui/trend/CTrendWnd.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTreeWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QtTest>
#include <memory>

namespace {

// How much room a text needs against what its control gives; empty when it fits.
QString Misfit(const QString &text, QSize need, QSize room)
{
    if (need.width() <= room.width() && need.height() <= room.height())
        return QString();
    return QStringLiteral("\"%1\" needs %2x%3 px, has %4x%5")
        .arg(QString(text).replace(u'\n', QLatin1String("\\n")))
        .arg(need.width()).arg(need.height()).arg(room.width()).arg(room.height());
}

// The rows of pixels the glyphs of a text cover, relative to its baseline: a line may be
// taller than its control as long as the ink is inside (no glyph cut at top or bottom).
QPair<int, int> InkRows(const QFontMetrics &fm, const QString &text)
{
    int top = 0, bottom = 0;
    for (const QString &line : text.split(u'\n')) {
        if (line.isEmpty())
            continue;
        const QRect ink = fm.tightBoundingRect(line);
        top = qMin(top, ink.top());
        bottom = qMax(bottom, ink.bottom());
    }
    return {top, bottom};
}

QSize SingleLine(const QFontMetrics &fm, const QString &text, int padding = 0)
{
    const QPair<int, int> ink = InkRows(fm, text);
    return QSize(fm.horizontalAdvance(text) + padding, ink.second - ink.first + 1);
}

QString LabelMisfit(QLabel *l)
{
    const QString text = l->text();
    if (text.isEmpty())
        return QString();
    QRect room = l->contentsRect();
    const int m = l->margin();
    room.adjust(m, m, -m, -m);
    const int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
    const QFontMetrics fm(l->font());
    // Where the label lays its lines out, and the ink of the first and the last. Round
    // glyphs reach one row past the baseline with their anti-aliased edge; that row alone
    // may fall outside the control.
    const QRect layout = fm.boundingRect(room, flags, text);
    const int lines = 1 + qRound(double(layout.height() - fm.height()) / fm.lineSpacing());
    const QPair<int, int> ink = InkRows(fm, text);
    const int inkTop = layout.top() + fm.ascent() + ink.first;
    const int inkBottom = layout.top() + fm.ascent() + (lines - 1) * fm.lineSpacing() + ink.second;
    if (layout.width() <= room.width() && inkTop >= room.top() && inkBottom <= room.bottom() + 1)
        return QString();
    return Misfit(text, QSize(layout.width(), inkBottom - inkTop + 1),
                  QSize(room.width(), qMin(inkBottom, room.bottom()) - qMax(inkTop, room.top()) + 1));
}

QString ButtonMisfit(QAbstractButton *b)
{
    const QString text = b->text();
    if (text.isEmpty())
        return QString();
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = text;
    const bool radio = qobject_cast<QRadioButton *>(b) != nullptr;
    const bool check = qobject_cast<QCheckBox *>(b) != nullptr;
    const QStyle::SubElement contents = radio ? QStyle::SE_RadioButtonContents
                                        : check ? QStyle::SE_CheckBoxContents
                                                : QStyle::SE_PushButtonContents;
    const QRect room = b->style()->subElementRect(contents, &opt, b);
    // An icon beside the text takes its room and a gap.
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    return Misfit(text, SingleLine(QFontMetrics(b->font()), text, icon), room.size());
}

// The cells of a list or tree (the rows in sight, or the first rows of a long one): each
// shows its text whole, or its tool tip holds the whole text; the headings show theirs.
QStringList CellMisfits(QAbstractItemView *view)
{
    QStringList misfits;
    const QAbstractItemModel *model = view->model();
    if (!model)
        return misfits;
    auto *tree = qobject_cast<QTreeView *>(view);
    auto *table = qobject_cast<QTableView *>(view);
    QHeaderView *header = tree ? tree->header() : table ? table->horizontalHeader() : nullptr;
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QFontMetrics fm(view->font());
    auto columnWidth = [&](int c) { return tree ? tree->columnWidth(c) : table ? table->columnWidth(c) : view->width(); };
    for (int c = 0; c < model->columnCount(); ++c) {
        if ((tree && tree->isColumnHidden(c)) || (table && table->isColumnHidden(c)))
            continue;
        if (header && !header->isHidden()) {
            const QString title = model->headerData(c, Qt::Horizontal).toString();
            const int headerMargin = view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            const QString why = Misfit(title, QSize(fm.horizontalAdvance(title) + 2 * headerMargin, 0),
                                       QSize(header->sectionSize(c), 1));
            if (!title.isEmpty() && !why.isEmpty())
                misfits << QStringLiteral("heading %1: %2").arg(c).arg(why);
        }
        const int indent = tree && c == 0 && tree->rootIsDecorated() ? tree->indentation() : 0;
        for (int r = 0; r < qMin(model->rowCount(), 500); ++r) {
            const QModelIndex index = model->index(r, c);
            const QString text = index.data(Qt::DisplayRole).toString();
            // A tip that holds the whole text (its lines as the cell joins them) will do.
            QString tip = index.data(Qt::ToolTipRole).toString();
            tip.replace(QLatin1String("\r\n"), QLatin1String("; ")).replace(u'\n', QLatin1String("; "));
            if (text.isEmpty() || tip.contains(text))
                continue;
            const QString why = Misfit(text, QSize(fm.horizontalAdvance(text) + 2 * margin + indent, 0),
                                       QSize(columnWidth(c), 1));
            if (!why.isEmpty())
                misfits << QStringLiteral("row %1, column %2: %3").arg(r).arg(c).arg(why);
        }
    }
    return misfits;
}

QString GroupMisfit(QGroupBox *g)
{
    const QString text = g->title();
    if (text.isEmpty())
        return QString();
    // The title sits inside the frame's corners.
    return Misfit(text, SingleLine(QFontMetrics(g->font()), text, 16), g->size());
}

QString ComboMisfit(QComboBox *cb)
{
    QStyleOptionComboBox opt;
    opt.initFrom(cb);
    opt.editable = cb->isEditable();
    opt.frame = cb->hasFrame();
    opt.subControls = QStyle::SC_All;
    const QRect field = cb->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, cb);
    const QFontMetrics fm(cb->font());
    for (int i = 0; i < cb->count(); ++i) {
        const QString text = cb->itemText(i).trimmed();
        // The label is drawn a pixel in from each side of the field.
        const QString why = Misfit(text, SingleLine(fm, text, 2), field.size());
        if (!why.isEmpty())
            return why;
    }
    return QString();
}

QString EditMisfit(QLineEdit *e)
{
    const QString text = e->text();
    if (text.isEmpty())
        return QString();
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    QRect room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    room = room.marginsRemoved(e->textMargins());
    // QLineEdit keeps two pixels free on each side of its text.
    return Misfit(text, SingleLine(QFontMetrics(e->font()), text, 4), room.size());
}

QString WidgetMisfit(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return LabelMisfit(l);
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return ButtonMisfit(b);
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return GroupMisfit(g);
    if (auto *c = qobject_cast<QComboBox *>(w))
        return ComboMisfit(c);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return EditMisfit(e);
    return QString();  // lists, trees, bars and multi-line fields scroll or show no text
}

}  // namespace

class tst_TextsFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tahomaIsInForce();
    void startUpDialog();
    void mainWindow();
    void editDialogForEveryParameter();
    void transferDialogs();
    void settingsDialogs();
    void mainWindowLists();
    void toolWindows();

private:
    // Every control of a window built with layouts, and every cell of its lists.
    void CheckWindow(QWidget *window, const QString &name);
    // Checks every control of the dialog's template; what does not fit is added to
    // m_Misfits, named by the dialog and the control.
    void Check(CVqDialog &dlg, const QString &name);
    void ExpectNoMisfits();

    QTemporaryDir m_Dir;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    FakeSerialLink m_Link;
    FakeCommView m_View;
    std::unique_ptr<CCommEngine> m_pEngine;
    QStringList m_Misfits;
};

void tst_TextsFit::initTestCase()
{
    const QString error = MakeProgramFolder(m_Dir);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_pDefs = std::make_unique<CDefinitionTables>();
    m_pDefs->m_strTitle = QStringLiteral("Velquist");
    CLoadSequence load(*m_pDefs);
    QVERIFY(load.BeginLoad(m_Dir.filePath(QStringLiteral("Inverter/KL850.dat")),
                           m_Dir.filePath(QStringLiteral("Init/Config.bin"))));
    CLoadSequence::StepResult r;
    while ((r = load.Step()) == CLoadSequence::LOAD_RUNNING) {
    }
    QCOMPARE(int(r), int(CLoadSequence::LOAD_DONE));
    m_pDefs->m_strSeriesCaption = QString::fromUtf8("Servo Type\xEF\xBC\x9AHMR400 Series Servo");
    m_pDefs->m_strSeriesTag = QStringLiteral("HMR400_Parameter");
    m_pEngine = std::make_unique<CCommEngine>(*m_pDefs, m_Link, m_View);
    m_pEngine->InitComm();
}

void tst_TextsFit::Check(CVqDialog &dlg, const QString &name)
{
    const DlgTemplate &tpl = dlg.Template();
    for (int i = 0; i < tpl.count; ++i) {
        QWidget *w = dlg.TemplateWidget(i);
        QVERIFY(w);
        if (w->isHidden())
            continue;
        const QString why = WidgetMisfit(w);
        if (!why.isEmpty())
            m_Misfits << QStringLiteral("%1, control %2 (id %3): %4").arg(name).arg(i).arg(tpl.controls[i].id).arg(why);
    }
}

void tst_TextsFit::ExpectNoMisfits()
{
    const QStringList misfits = m_Misfits;
    m_Misfits.clear();
    for (const QString &m : misfits)
        qWarning("%s", qPrintable(m));
    QVERIFY2(misfits.isEmpty(), qPrintable(QStringLiteral("%1 texts do not fit their controls").arg(misfits.size())));
}

// The templates are drawn in Tahoma (and "MS Shell Dlg", Tahoma's width on Windows).
void tst_TextsFit::tahomaIsInForce()
{
    for (const char *family : {"Tahoma", "MS Shell Dlg"}) {
        const QFontInfo info(CVqDialog::TemplateFont(family, 9));
        QVERIFY2(info.family() == QLatin1String("Tahoma"),
                 qPrintable(QStringLiteral("%1 resolves to %2; is fonts-wine installed (%3)?")
                                .arg(QLatin1String(family), info.family(), CVqFonts::TahomaFiles().join(u' '))));
    }
}

void tst_TextsFit::startUpDialog()
{
    CDefinitionTables defs;
    defs.m_strTitle = QStringLiteral("Velquist");
    CTestCtlInit dlg(defs, m_Dir.path());
    Check(dlg, QStringLiteral("start-up"));
    ExpectNoMisfits();
}

void tst_TextsFit::mainWindow()
{
    MessageRecorder boxes;
    m_pDefs->m_nComPort = 1;
    m_pDefs->m_strCommSettings = QStringLiteral("115200,N,8,1");
    CQuorvantDlg dlg(*m_pDefs, m_Dir.path(), nullptr, &m_Link);
    QVERIFY(dlg.IsInitialised());
    dlg.TickTimer().Stop();
    Check(dlg, QStringLiteral("main window"));
    // The longest port texts: a three-digit COM number, the longest line settings.
    dlg.SetControlText(IDC_STATIC_PORTSTATE, QStringLiteral("COM255 port is connected!"));
    dlg.SetControlText(IDC_STATIC_PORTINFO, QStringLiteral("Serial Port information:\r\nCOM255 256000,N,8,1.5"));
    dlg.SetControlText(IDC_BTN_OPENPORT, QStringLiteral("Close port"));
    Check(dlg, QStringLiteral("main window, port open"));
    QVERIFY(boxes.m_Shown.isEmpty());
    ExpectNoMisfits();
}

void tst_TextsFit::editDialogForEveryParameter()
{
    int rows = 0;
    for (int g = 0; g < m_pDefs->m_nGroupCount; ++g) {
        for (int r = m_pDefs->m_Group[g].nFirst; r <= m_pDefs->m_Group[g].nLast; ++r) {
            if (!HasRegister(*m_pDefs, r))
                continue;
            m_pEngine->m_nCurParam = r;
            CParameterModifyDlg dlg(*m_pDefs, *m_pEngine);
            dlg.OnTimerTick();
            Check(dlg, QStringLiteral("edit dialog of %1").arg(m_pDefs->m_ParamText[r][PT_CODE]));
            ++rows;
        }
    }
    QVERIFY(rows > 100);
    ExpectNoMisfits();
}

void tst_TextsFit::transferDialogs()
{
    CDownloadSelect select;
    Check(select, QStringLiteral("DownLoad Select"));
    CUpateParameterDlg read(*m_pDefs, *m_pEngine);
    Check(read, QStringLiteral("Read Parameter"));
    CDownloadParameter download(*m_pDefs, *m_pEngine);
    Check(download, QStringLiteral("Download Parameter"));
    ExpectNoMisfits();
}

void tst_TextsFit::settingsDialogs()
{
    MessageRecorder boxes;
    CSerialPortSet serial(*m_pDefs, m_Dir.path(), nullptr, [] {
        return QList<ComPortEntry>{{1, QStringLiteral("/dev/ttyS0")}, {65, QStringLiteral("/dev/ttyACM0")}};
    });
    Check(serial, QStringLiteral("Communication"));
    // The information text at its longest.
    serial.Ctl<QComboBox>(IDC_CB_BAUD)->setCurrentIndex(13);     // 256000
    serial.Ctl<QComboBox>(IDC_CB_STOPBITS)->setCurrentIndex(1);  // 1.5
    serial.Ctl<QComboBox>(IDC_CB_PORT)->setCurrentIndex(1);      // COM65
    Check(serial, QStringLiteral("Communication, longest settings"));
    // The transfer choice beneath the template's controls.
    for (QWidget *w : serial.TransferChoice().Widgets()) {
        const QString why = WidgetMisfit(w);
        if (!why.isEmpty())
            m_Misfits << QStringLiteral("Communication, transfer choice: %1").arg(why);
    }
    int id = 247;
    CModbusIDSetting servoId(id);
    Check(servoId, QStringLiteral("Servo ID Setting"));
    m_pDefs->m_strAboutTitle = QStringLiteral("About Velquist");
    CAboutDlg about(*m_pDefs);
    Check(about, QStringLiteral("About"));
    QVERIFY(boxes.m_Shown.isEmpty());
    ExpectNoMisfits();
}

void tst_TextsFit::CheckWindow(QWidget *window, const QString &name)
{
    QApplication::processEvents();
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window))
            continue;
        const QString what = QStringLiteral("%1, %2 \"%3\"").arg(name, QString::fromLatin1(w->metaObject()->className()), w->objectName());
        const QString why = WidgetMisfit(w);
        if (!why.isEmpty())
            m_Misfits << what + QStringLiteral(": ") + why;
        if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            for (const QString &cell : CellMisfits(view))
                m_Misfits << what + QStringLiteral(", ") + cell;
        }
    }
}

void tst_TextsFit::mainWindowLists()
{
    MessageRecorder boxes;
    m_pDefs->m_nComPort = 1;
    CQuorvantDlg dlg(*m_pDefs, m_Dir.path(), nullptr, &m_Link);
    QVERIFY(dlg.IsInitialised());
    dlg.TickTimer().Stop();
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Every group's rows, as the list shows them when the group is picked.
    QTreeWidgetItem *root = dlg.m_treeGroup->topLevelItem(0);
    QVERIFY(root && root->childCount() > 3);
    for (int g = 0; g < root->childCount(); ++g) {
        dlg.m_treeGroup->setCurrentItem(root->child(g));
        for (const QString &cell : CellMisfits(dlg.m_listParam))
            m_Misfits << QStringLiteral("main window, list of %1, %2").arg(root->child(g)->text(0), cell);
    }
    for (const QString &cell : CellMisfits(dlg.m_treeGroup))
        m_Misfits << QStringLiteral("main window, group tree, %1").arg(cell);
    QVERIFY(boxes.m_Shown.isEmpty());
    ExpectNoMisfits();
}

void tst_TextsFit::toolWindows()
{
    MessageRecorder boxes;
    // The Trend with values at their longest: the widest speed, a 32-bit feedback value, an
    // alarm the series lists.
    CMonitor monitor(*m_pEngine);
    CTrendFeed feed(monitor, *m_pDefs);
    MONITOR_CYCLE cycle;
    cycle.nSpeed = 50001;
    cycle.nVoltage = 65535;
    cycle.nCurrent = 32769;
    cycle.nSetSpeed = 32768;
    cycle.nGiven = -2147483647 - 1;
    cycle.nFeedback = -2147483647 - 1;
    cycle.nStateValue = 3;
    cycle.nAlarmValue = 1;
    feed.OnMonitorCycle(cycle);
    CTrendWnd trend(feed, m_Dir.path());
    for (int ch = 0; ch < TREND_CHANNELS; ++ch)
        trend.ChannelBox(ch)->setChecked(true);
    trend.show();
    QVERIFY(QTest::qWaitForWindowExposed(&trend));
    trend.Refresh();
    CheckWindow(&trend, QStringLiteral("Trend"));

    // The traffic monitor with a frame of each kind, the widest meanings and reasons.
    CTrafficLog log(1000);
    CTrafficWnd traffic(log, nullptr, *m_pDefs, m_Dir.path());
    const QByteArray read = QByteArray::fromHex("0103010A0001A5F4");
    auto add = [&log](quint8 kind, quint8 verdict, const QByteArray &bytes, const QByteArray &request) {
        TRAFFIC_FRAME f;
        f.byKind = kind;
        f.byVerdict = verdict;
        f.bytes = bytes;
        f.request = request;
        f.nLatencyNs = 2020400000;
        f.nCom = 255;
        log.Add(f);
    };
    add(TK_OPENED, TV_NONE, "115200,N,8,1.5", QByteArray());
    add(TK_SENT, TV_NONE, read, QByteArray());
    add(TK_RECEIVED, TV_BAD_LENGTH, QByteArray::fromHex("010302"), read);
    add(TK_RECEIVED, TV_OTHER_SLAVE, QByteArray::fromHex("F70302007D0000"), read);
    add(TK_RECEIVED, TV_EXCEPTION, QByteArray::fromHex("01830B000000"), read);
    add(TK_RECEIVED, TV_UNEXPECTED, QByteArray::fromHex("01"), QByteArray());
    add(TK_TIMEOUT, TV_TIMEOUT, QByteArray(), read);
    add(TK_TIMEOUT, TV_SILENCE, QByteArray(), read);
    add(TK_CLOSED, TV_NONE, QByteArray(), QByteArray());
    traffic.show();
    QVERIFY(QTest::qWaitForWindowExposed(&traffic));
    traffic.Refresh();
    for (int row = 0; row < traffic.Model().rowCount(); ++row) {
        traffic.View()->setCurrentIndex(traffic.View()->model()->index(row, 0));
        CheckWindow(&traffic, QStringLiteral("Traffic monitor, row %1 chosen").arg(row));
    }

    // A finished bus scan with drives of every kind of answer.
    CBusScanWnd scan(*m_pDefs, m_Dir.path(), nullptr, nullptr);
    scan.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scan));
    scan.OnFound(255, QStringLiteral("115200,N,8,1.5"), 247, QString(), 3, 1);
    scan.OnFound(1, QStringLiteral("9600,E,8,1"), 1, QStringLiteral("exception 0B (gateway target device failed to respond)"), -1, -1);
    scan.OnFound(1, QStringLiteral("9600,E,8,1"), 2, QString(), -1, -1);
    scan.OnProgress(3, 1482, QStringLiteral("115200,N,8,1.5"), 247);
    CheckWindow(&scan, QStringLiteral("Bus scan"));
    scan.OnFinished(true, QString());
    CheckWindow(&scan, QStringLiteral("Bus scan, cancelled"));
    QVERIFY(boxes.m_Shown.isEmpty());
    ExpectNoMisfits();
}

QTEST_MAIN(tst_TextsFit)
#include "tst_TextsFit.moc"
