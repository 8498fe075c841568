// Every path by which a value reaches a drive, on rows at and beyond each of their bounds:
// the edit dialog, D, L then YES, Compare's Download selected, Compare's Take these
// values followed by D, velquist-cli write and velquist-cli download. The window runs
// offscreen against one simulated drive (COM1), the command line against another (COM2),
// both serving a small series built here with a row of every kind: 16-bit unsigned and
// signed, 16-bit rows whose Min..Max reach past 16 bits, 32-bit unsigned and signed, "●",
// "★" and an unmarked row. What the test checks is the drives' registers (nothing out of
// range, ever) and that each refusal is named where the user looks.
#include "E2eSupport.h"
#include "MessageRecorder.h"
#include "ServoSimProcess.h"
#include "WorkbookBuilder.h"
#include "cli/CCliApp.h"
#include "cli/CCliConsole.h"
#include "core/base/ResourceIds.h"
#include "core/line/CCommEngine.h"
#include "core/params/CParamFile.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CValueFormat.h"
#include "gui/compare/CCompareDlg.h"
#include "gui/mainwnd/CQuorvantDlg.h"
#include "gui/transfer/CDownloadParameter.h"
#include "gui/transfer/CDownloadSelect.h"
#include "gui/transfer/CFileDialogs.h"
#include "gui/transfer/CParameterModifyDlg.h"
#include "gui/transfer/CReadBackDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {
constexpr int WAIT_MS = 10000;
constexpr int COM_WINDOW = 1;
constexpr int COM_CLI = 2;
const char *const STAR = "\u2605";
const char *const DOT = "\u25CF";

// The series' rows, sheet rows 3 on (table rows 2 on), each with a value the drive holds
// before every step: within range, and none of the values tried.
struct ROW_DEF {
    const char *code, *name, *width, *mark, *unit;
    int decimals, min, max, addr;
    qint64 before;
};
const ROW_DEF ROW_DEFS[] = {
    {"P0.00", "Delay", "16", STAR, "ms", 1, 0, 10000, 0, 50},
    {"P0.01", "Offset", "16", STAR, "%", 1, -1000, 1000, 1, -50},
    {"P0.02", "Wide count", "16", STAR, nullptr, 0, 0, 70000, 2, 100},
    {"P0.03", "Wide offset", "16", STAR, nullptr, 0, -40000, 40000, 3, -100},
    {"P0.04", "Gear", "32", STAR, nullptr, 0, 1, 1073741824, 4, 7},
    {"P0.06", "Limit", "32", STAR, "pulse", 0, -1073741824, 1073741824, 6, -7},
    {"P0.08", "Rated power", "16", DOT, "kW", 2, 5, 750, 8, 75},
    {"P0.09", "Speed", "16", nullptr, "rpm", 0, 0, 6000, 9, 60},
};
constexpr int FIRST_ROW = 2;
constexpr int ROW_COUNT = int(sizeof ROW_DEFS / sizeof ROW_DEFS[0]);
constexpr int COMMAND_REG = 4106;  // Operation sheet of WorkbookBuilder::Minimal
constexpr int CODE_ENABLE = 1, CODE_STOP = 4;

// A value tried on a row; refusal: what the path says about it, null when it is written.
struct CASE {
    const char *code;
    qint64 value;
    const char *refusal;
};
const QString RUNS = QStringLiteral("marked \u2605, it may be changed only while the drive is stopped, and the drive "
                                    "reports running");
const CASE AT_BOUNDS[] = {
    {"P0.00", 10000, nullptr},  {"P0.01", -1000, nullptr}, {"P0.02", 65535, nullptr},
    {"P0.03", -32768, nullptr}, {"P0.04", 1, nullptr},     {"P0.06", -1073741824, nullptr},
    {"P0.09", 6000, nullptr},
};
const CASE BEYOND[] = {
    {"P0.00", 10001, "1000.1 is outside 0.0..1000.0 ms"},
    {"P0.01", -1001, "-100.1 is outside -100.0..100.0 %"},
    {"P0.02", 65536, "65536 is outside 0..65535"},
    {"P0.03", -32769, "-32769 is outside -32768..32767"},
    {"P0.04", 1073741825, "1073741825 is outside 1..1073741824"},
    {"P0.06", -1073741825, "-1073741825 is outside -1073741824..1073741824 pulse"},
    {"P0.08", 100, "marked \u25CF, it is never changed"},
    {"P0.09", 999999, "999999 is outside 0..6000 rpm"},
};
const CASE WHILE_RUNNING[] = {
    {"P0.00", 500, "running"},
    {"P0.06", 5, "running"},
    {"P0.09", 100, nullptr},
};

enum Path { EDIT, DOWNLOAD, LOAD, COMPARE, TAKE, CLI_WRITE, CLI_DOWNLOAD };
enum Round { ROUND_AT_BOUNDS, ROUND_BEYOND, ROUND_RUNNING };

struct CliRun {
    int nExit = -1;
    QString strOut, strErr;
};
}  // namespace

Q_DECLARE_METATYPE(Path)
Q_DECLARE_METATYPE(Round)

class tst_WritePaths : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyPathAtAndBeyondTheBounds_data();
    void everyPathAtAndBeyondTheBounds();

private:
    CDefinitionTables &Defs() { return *m_pDefs; }
    int Row(const char *code) const { return RowOfCode(*m_pDefs, QString::fromLatin1(code)); }
    const ROW_DEF &Def(int row) const { return ROW_DEFS[row - FIRST_ROW]; }
    // The raw form of a value as a drive's registers hold it.
    static qint64 Held(const ROW_DEF &def, qint64 value)
    {
        return QLatin1String(def.width) == QLatin1String("16") ? (value & 0xFFFF) : qint64(qint32(value));
    }
    static bool FullDownloadWrites(const ROW_DEF &def) { return def.mark && QLatin1String(def.mark) != QLatin1String(DOT); }
    // Both drives hold every row's value from before, the window's list too; the drive of
    // the window runs or not.
    void Reset(bool running);
    void SetRunning(ServoSimProcess &sim, bool running);
    QString TypedText(int row, qint64 value) const;
    QString FileWith(const QList<CASE> &cases, const QString &name);
    QStringList TakeBoxes();
    CliRun Cli(const QStringList &args);

    // The paths. Each returns, by row, what the user was told about a refused value.
    QHash<int, QString> Edit(const QList<CASE> &cases);
    QHash<int, QString> Download(const QList<CASE> &cases);
    QHash<int, QString> Load(const QList<CASE> &cases);
    void InCompare(const std::function<void(CCompareDlg *)> &act);
    QHash<int, QString> CompareDownload(const QList<CASE> &cases);
    QHash<int, QString> TakeThenDownload(const QList<CASE> &cases);
    QHash<int, QString> CliWrite(const QList<CASE> &cases);
    QHash<int, QString> CliDownload(const QList<CASE> &cases);
    // D after the list holds its values: the confirmation, the progress dialogs, the box.
    QString RunDownloadDialogs(const std::function<void()> &start, bool anyWritten);
    // Whether a full download of these cases writes any row.
    bool AnyWritten(const QList<CASE> &cases) const;

    QTemporaryDir m_Dir;
    ServoSimProcess m_Sim, m_CliSim;
    std::unique_ptr<MessageRecorder> m_pBoxes;
    std::unique_ptr<CDefinitionTables> m_pDefs;
    std::unique_ptr<CQuorvantDlg> m_pWnd;
    VqFileDialogHandler m_PreviousFileHandler;
    QString m_strFile;
};

void tst_WritePaths::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    QVERIFY(QDir(m_Dir.path()).mkpath(QStringLiteral("Inverter")));
    WorkbookBuilder b = WorkbookBuilder::Minimal();
    const QString P = QStringLiteral("Parameter");
    const auto minimal = b.Cells(P);
    for (auto it = minimal.cbegin(); it != minimal.cend(); ++it)
        b.Set(P, it.key().first, it.key().second, QVariant());
    b.Row(P, 1, {"Code", "Name", "Setting Range", "Default", "Attr", "Unit", "Width", "Decimals", "Min", "Max", "Address"});
    b.Row(P, 2, {"P0 Safety"});
    for (int i = 0; i < ROW_COUNT; ++i) {
        const ROW_DEF &r = ROW_DEFS[i];
        auto text = [](const char *s) { return s ? QVariant(QString::fromUtf8(s)) : QVariant(); };
        b.Row(P, FIRST_ROW + 1 + i, {text(r.code), text(r.name), QStringLiteral("range"), QStringLiteral("0"),
                                      text(r.mark), text(r.unit), text(r.width), r.decimals, r.min, r.max, r.addr});
    }
    b.Row(P, FIRST_ROW + 1 + ROW_COUNT, {"SECTION_END"});
    QVERIFY(b.Save(m_Dir.filePath(QStringLiteral("Inverter/KL850.dat"))));

    m_pBoxes = std::make_unique<MessageRecorder>();
    m_strFile = m_Dir.filePath(QStringLiteral("set.txt"));
    m_PreviousFileHandler = VqSetFileDialogHandler([this](const VqFileRequest &) { return m_strFile; });
    QVERIFY2(m_Sim.Start(m_Dir.path(), COM_WINDOW), qPrintable(m_Sim.Error()));
    QVERIFY2(m_CliSim.Start(m_Dir.path(), COM_CLI), qPrintable(m_CliSim.Error()));

    m_pDefs = LoadSeries(m_Dir.path());
    QCOMPARE(m_pDefs->m_bLoaded, 1);
    QCOMPARE(Row("P0.00"), FIRST_ROW);
    QCOMPARE(Row("P0.09"), FIRST_ROW + ROW_COUNT - 1);
    m_pWnd = std::make_unique<CQuorvantDlg>(*m_pDefs, m_Dir.path());
    m_pWnd->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWnd.get()));
    QTest::mouseClick(m_pWnd->Ctl<QPushButton>(IDC_BTN_OPENPORT), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_pWnd->CtlText(IDC_STATIC_PORTSTATE), QStringLiteral("COM1 port is connected!"),
                              WAIT_MS);
    CCliApp::CancelFlag() = false;
}

void tst_WritePaths::cleanupTestCase()
{
    m_pWnd.reset();
    VqSetFileDialogHandler(m_PreviousFileHandler);
    m_pBoxes.reset();
    m_Sim.Stop();
    m_CliSim.Stop();
}

void tst_WritePaths::SetRunning(ServoSimProcess &sim, bool running)
{
    QCOMPARE(sim.Command(QStringLiteral("set %1 %2").arg(COMMAND_REG).arg(running ? CODE_ENABLE : CODE_STOP)),
             QStringLiteral("ok"));
}

void tst_WritePaths::Reset(bool running)
{
    CDefinitionTables &d = Defs();
    for (int r = FIRST_ROW; r < FIRST_ROW + ROW_COUNT; ++r) {
        QVERIFY(SetDriveValue(m_Sim, d, r, Def(r).before));
        QVERIFY(SetDriveValue(m_CliSim, d, r, Def(r).before));
        d.m_ParamValue[r] = qint32(Held(Def(r), Def(r).before));
    }
    d.m_nParamSetCount = qMax(d.m_nParamSetCount, 1);
    SetRunning(m_Sim, running);
    SetRunning(m_CliSim, running);
    // The window knows the run state from its monitor poll.
    QTRY_COMPARE_WITH_TIMEOUT(m_pWnd->Engine().m_bServoRunning, int(running), WAIT_MS);
    m_pWnd->RefreshValues(0, 0);
    m_pBoxes->Clear();
}

QString tst_WritePaths::TypedText(int row, qint64 value) const
{
    const CDefinitionTables &d = *m_pDefs;
    return CValueFormat::FormatEditValue(qint32(value), QStringLiteral("32"), d.m_ParamNum[row][PN_DECIMALS], INT_MIN,
                                         INT_MAX);
}

QString tst_WritePaths::FileWith(const QList<CASE> &cases, const QString &name)
{
    // The file holds what the drive holds, but for the values tried.
    CDefinitionTables &d = Defs();
    std::vector<int> list(d.m_ParamValue, d.m_ParamValue + PARAM_ROWS);
    for (const CASE &c : cases)
        d.m_ParamValue[Row(c.code)] = qint32(c.value);
    const QString path = m_Dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(CParamFile::Write(d));
    std::copy(list.begin(), list.end(), d.m_ParamValue);
    return path;
}

QStringList tst_WritePaths::TakeBoxes()
{
    const QStringList texts = m_pBoxes->Texts();
    m_pBoxes->Clear();
    return texts;
}

CliRun tst_WritePaths::Cli(const QStringList &args)
{
    QByteArray out, err;
    CCliConsole console(&out, &err);
    CCliApp app(m_Dir.path(), console);
    CliRun r;
    r.nExit = app.Run(args);
    r.strOut = QString::fromLocal8Bit(out);
    r.strErr = QString::fromLocal8Bit(err);
    return r;
}

// ---- the window's paths -------------------------------------------------------------------

QHash<int, QString> tst_WritePaths::Edit(const QList<CASE> &cases)
{
    CDefinitionTables &d = Defs();
    QHash<int, QString> told;
    QTreeWidget *list = m_pWnd->m_listParam;
    for (const CASE &c : cases) {
        const int row = Row(c.code);
        QTreeWidgetItem *item = list->topLevelItem(row - d.m_Group[0].nFirst);
        CModalScript script(20000);
        bool readOnly = false;
        QStringList boxes;
        script.Expect<CParameterModifyDlg>([&](CParameterModifyDlg *dlg) {
            auto *edit = dlg->Ctl<QLineEdit>(IDC_MOD_VALUE);
            // The field shows what the drive holds before anything is typed.
            QTRY_COMPARE_WITH_TIMEOUT(edit->text(), TypedText(row, Def(row).before), WAIT_MS);
            readOnly = dlg->IsReadOnly();
            if (!readOnly)
                edit->setText(TypedText(row, c.value));
            QTest::mouseClick(dlg->Ctl<QPushButton>(IDOK), Qt::LeftButton);
            // A refused value keeps the dialog open for correcting.
            if (dlg->isVisible())
                QTest::mouseClick(dlg->Ctl<QPushButton>(IDCANCEL), Qt::LeftButton);
        });
        list->scrollToItem(item);
        const QPoint over = list->visualItemRect(item).center();
        QTest::mouseMove(list->viewport(), over);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, over);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, over);
        [&] { QCOMPARE(script.m_Unexpected, QStringList()); }();
        [&] { QCOMPARE(script.Pending(), 0); }();
        // A write handed over is on its way within a few ticks.
        QTest::qWait(10 * ENGINE_TICK_MS);
        boxes = TakeBoxes();
        told[row] = readOnly ? QStringLiteral("read-only: ") + d.m_ParamText[row][PT_ATTR] : boxes.join(u'\n');
    }
    return told;
}

QString tst_WritePaths::RunDownloadDialogs(const std::function<void()> &start, bool anyWritten)
{
    CModalScript script(30000);
    const bool offered = m_pWnd->Engine().m_bServoRunning == 0;
    if (offered) {
        script.Expect<CDownloadSelect>([](CDownloadSelect *dlg) {
            QTest::mouseClick(dlg->Ctl<QPushButton>(IDOK), Qt::LeftButton);
        });
        script.Expect<CDownloadParameter>([](CDownloadParameter *) {});
        // Only what was written is read back.
        if (anyWritten)
            script.Expect<CReadBackDlg>([](CReadBackDlg *) {});
    }
    start();
    [&] { QCOMPARE(script.m_Unexpected, QStringList()); }();
    [&] { QVERIFY2(script.Pending() == 0, qPrintable(script.m_Seen.join(u' '))); }();
    return TakeBoxes().join(u'\n');
}

bool tst_WritePaths::AnyWritten(const QList<CASE> &cases) const
{
    QSet<int> tried;
    for (const CASE &c : cases) {
        tried.insert(Row(c.code));
        if (!c.refusal && FullDownloadWrites(Def(Row(c.code))))
            return true;
    }
    // The rows not tried hold the drive's values, which are written again.
    for (int r = FIRST_ROW; r < FIRST_ROW + ROW_COUNT; ++r) {
        if (!tried.contains(r) && FullDownloadWrites(Def(r)))
            return true;
    }
    return false;
}

QHash<int, QString> tst_WritePaths::Download(const QList<CASE> &cases)
{
    CDefinitionTables &d = Defs();
    // The list holds the values, as after loading a file.
    for (const CASE &c : cases)
        d.m_ParamValue[Row(c.code)] = qint32(c.value);
    m_pWnd->RefreshValues(0, 0);
    const QString box = RunDownloadDialogs(
        [this] { QTest::mouseClick(m_pWnd->Ctl<QPushButton>(IDC_BTN_DOWNLOAD), Qt::LeftButton); }, AnyWritten(cases));
    QHash<int, QString> told;
    for (const CASE &c : cases)
        told[Row(c.code)] = box;
    return told;
}

QHash<int, QString> tst_WritePaths::Load(const QList<CASE> &cases)
{
    CDefinitionTables &d = Defs();
    m_strFile = FileWith(cases, QStringLiteral("set.txt"));
    const QString box = RunDownloadDialogs(
        [this] { QTest::mouseClick(m_pWnd->Ctl<QPushButton>(IDC_BTN_LOAD), Qt::LeftButton); }, AnyWritten(cases));
    QHash<int, QString> told;
    for (const CASE &c : cases) {
        const int row = Row(c.code);
        // The file's values are in the list whatever happened to them; one its row cannot
        // take is marked.
        [&] { QCOMPARE(d.m_ParamValue[row], qint32(c.value)); }();
        QTreeWidgetItem *item = m_pWnd->m_listParam->topLevelItem(row - d.m_Group[0].nFirst);
        const bool marked = !item->toolTip(4).isEmpty();
        [&] { QCOMPARE(item->text(4), CValueFormat::FormatParamValue(d, row)); }();
        const bool valueRefused = c.refusal && QByteArray(c.refusal).contains("outside");
        [&] { QCOMPARE(marked, valueRefused); }();
        if (marked)
            [&] { QVERIFY2(item->toolTip(4).startsWith(QString::fromUtf8(c.refusal)), qPrintable(item->toolTip(4))); }();
        told[row] = box;
    }
    return told;
}

// Compare opens beside the main window; act runs in it, then it is closed.
void tst_WritePaths::InCompare(const std::function<void(CCompareDlg *)> &act)
{
    QTest::mouseClick(m_pWnd->Ctl<QPushButton>(IDC_BTN_COMPARE), Qt::LeftButton);
    CCompareDlg *dlg = m_pWnd->CompareWindow();
    if (!dlg) {
        QTest::qFail("Compare did not open", __FILE__, __LINE__);
        return;
    }
    const auto close = qScopeGuard([dlg] { dlg->m_btnClose->click(); });
    act(dlg);
}

QHash<int, QString> tst_WritePaths::CompareDownload(const QList<CASE> &cases)
{
    CDefinitionTables &d = Defs();
    for (const CASE &c : cases)
        d.m_ParamValue[Row(c.code)] = qint32(c.value);
    QHash<int, QString> told;
    InCompare([&](CCompareDlg *dlg) {
        dlg->m_btnDrive->click();  // returns once the drive is read
        dlg->OnCheckAll(true);
        if (!dlg->CheckedRows().isEmpty()) {
            m_pBoxes->Answer(IDYES);
            dlg->m_btnDownload->click();  // returns once written and read back
        }
        for (const CASE &c : cases) {
            const int row = Row(c.code);
            QTreeWidgetItem *item = dlg->ItemOfRow(row);
            if (!item) {
                told[row] = QStringLiteral("not listed");
                continue;
            }
            // A list value the row cannot take is marked where it is shown.
            const bool valueRefused = c.refusal && QByteArray(c.refusal).contains("outside");
            [&] { QCOMPARE(item->toolTip(CCompareDlg::COL_LIST).startsWith(QString::fromUtf8(c.refusal ? c.refusal : "-")),
                           valueRefused); }();
            // A row that cannot be checked says why on its check box; one refused on the
            // way to the drive says why in its Result.
            const QString why = item->toolTip(CCompareDlg::COL_CODE);
            told[row] = why.isEmpty() ? item->text(CCompareDlg::COL_RESULT) : why;
        }
    });
    TakeBoxes();
    return told;
}

QHash<int, QString> tst_WritePaths::TakeThenDownload(const QList<CASE> &cases)
{
    m_strFile = FileWith(cases, QStringLiteral("other.txt"));
    QString summary;
    InCompare([&](CCompareDlg *dlg) {
        dlg->m_btnFile->click();
        m_pBoxes->Answer(IDYES);
        dlg->m_btnTake->click();
        summary = dlg->m_staticSummary->text();
    });
    TakeBoxes();
    // Values not taken leave the list as it was: D writes the drive's own values again.
    const QString box = RunDownloadDialogs(
        [this] { QTest::mouseClick(m_pWnd->Ctl<QPushButton>(IDC_BTN_DOWNLOAD), Qt::LeftButton); }, true);
    QHash<int, QString> told;
    for (const CASE &c : cases)
        told[Row(c.code)] = summary + u'\n' + box;
    return told;
}

// ---- the command line's paths -------------------------------------------------------------

QHash<int, QString> tst_WritePaths::CliWrite(const QList<CASE> &cases)
{
    QHash<int, QString> told;
    for (const CASE &c : cases) {
        const int row = Row(c.code);
        const CliRun r = Cli({QStringLiteral("write"), QStringLiteral("--port=COM%1").arg(COM_CLI),
                              QStringLiteral("--id=1"),
                              QStringLiteral("%1=%2").arg(QLatin1String(c.code), TypedText(row, c.value))});
        [&] { QCOMPARE(r.nExit, c.refusal ? 4 : 0); }();
        told[row] = r.strErr;
    }
    return told;
}

QHash<int, QString> tst_WritePaths::CliDownload(const QList<CASE> &cases)
{
    const QString file = FileWith(cases, QStringLiteral("cli.txt"));
    const CliRun r = Cli({QStringLiteral("download"), file, QStringLiteral("--port=COM%1").arg(COM_CLI),
                          QStringLiteral("--ids=1")});
    bool refused = false;
    for (const CASE &c : cases)
        refused = refused || (c.refusal && FullDownloadWrites(Def(Row(c.code))));
    [&] { QCOMPARE(r.nExit, refused ? 4 : 0); }();
    QHash<int, QString> told;
    for (const CASE &c : cases)
        told[Row(c.code)] = r.strErr + r.strOut;
    return told;
}

// ---- the table -----------------------------------------------------------------------------

void tst_WritePaths::everyPathAtAndBeyondTheBounds_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<Round>("round");
    const struct {
        Path path;
        const char *name;
    } paths[] = {{EDIT, "edit dialog"},          {DOWNLOAD, "D"},         {LOAD, "L then YES"},
                 {COMPARE, "Download selected"}, {TAKE, "Take, then D"}, {CLI_WRITE, "cli write"},
                 {CLI_DOWNLOAD, "cli download"}};
    for (const auto &p : paths) {
        QTest::addRow("%s, at the bounds", p.name) << p.path << ROUND_AT_BOUNDS;
        QTest::addRow("%s, beyond the bounds", p.name) << p.path << ROUND_BEYOND;
        QTest::addRow("%s, drive running", p.name) << p.path << ROUND_RUNNING;
    }
}

void tst_WritePaths::everyPathAtAndBeyondTheBounds()
{
    QFETCH(Path, path);
    QFETCH(Round, round);
    const bool running = round == ROUND_RUNNING;
    Reset(running);
    const auto stop = qScopeGuard([this] { Reset(false); });
    QList<CASE> cases;
    if (round == ROUND_AT_BOUNDS)
        cases = QList<CASE>(std::begin(AT_BOUNDS), std::end(AT_BOUNDS));
    else if (round == ROUND_BEYOND)
        cases = QList<CASE>(std::begin(BEYOND), std::end(BEYOND));
    else
        cases = QList<CASE>(std::begin(WHILE_RUNNING), std::end(WHILE_RUNNING));

    QHash<int, QString> told;
    switch (path) {
    case EDIT: told = Edit(cases); break;
    case DOWNLOAD: told = Download(cases); break;
    case LOAD: told = Load(cases); break;
    case COMPARE: told = CompareDownload(cases); break;
    case TAKE: told = TakeThenDownload(cases); break;
    case CLI_WRITE: told = CliWrite(cases); break;
    case CLI_DOWNLOAD: told = CliDownload(cases); break;
    }
    const bool cli = path == CLI_WRITE || path == CLI_DOWNLOAD;
    const bool byName = path == EDIT || path == COMPARE || path == CLI_WRITE;
    // D refuses a running drive as a whole, and L then offers no download.
    const bool wholeRefused = running && !byName;
    ServoSimProcess &sim = cli ? m_CliSim : m_Sim;

    for (const CASE &c : cases) {
        const int row = Row(c.code);
        const ROW_DEF &def = Def(row);
        const QString said = told.value(row);
        // A full download leaves "●" and unmarked rows alone, as it always has.
        const bool asked = byName || FullDownloadWrites(def);
        const bool written = asked && !c.refusal && !wholeRefused;
        const qint64 expectedHeld = Held(def, written ? c.value : def.before);
        qint64 held = 0;
        const auto holds = [&] { return DriveValue(sim, Defs(), row, &held) && held == expectedHeld; };
        if (written)
            QTRY_VERIFY2_WITH_TIMEOUT(holds(), qPrintable(QStringLiteral("%1: the drive holds %2, not %3 (%4)")
                                                              .arg(QLatin1String(c.code))
                                                              .arg(held)
                                                              .arg(expectedHeld)
                                                              .arg(said)),
                                      WAIT_MS);
        QVERIFY2(holds(), qPrintable(QStringLiteral("%1: the drive holds %2, not %3 (%4)")
                                         .arg(QLatin1String(c.code))
                                         .arg(held)
                                         .arg(expectedHeld)
                                         .arg(said)));
        if (written || !asked)
            continue;

        // Each refusal is named where the user looks.
        QString expected;
        if (wholeRefused)
            expected = path == DOWNLOAD || path == TAKE ? QStringLiteral("Please stop the servo!")
                       : path == CLI_DOWNLOAD          ? QStringLiteral("the servo is running")
                                                       : QString();  // L offers no download
        else if (QByteArray(c.refusal) == "running")
            expected = path == EDIT      ? QStringLiteral("read-only: \u2605")
                       : path == COMPARE ? QStringLiteral("This parameter can be changed only while the drive is stopped.")
                                         : RUNS;
        else if (path == EDIT && c.value > def.max)
            expected = QStringLiteral("Data is invalid!");  // refused as it is typed
        else if (path == EDIT && QByteArray(c.refusal).startsWith("marked"))
            expected = QStringLiteral("read-only: \u25CF");
        else if (path == COMPARE && QByteArray(c.refusal).startsWith("marked"))
            expected = QStringLiteral("This parameter is never changed.");
        else if (path == EDIT)
            expected = QStringLiteral("%1: %2.").arg(QLatin1String(c.code), QString::fromUtf8(c.refusal));
        else if (path == DOWNLOAD || path == LOAD)
            expected = QStringLiteral("%1 %2: not written, %3").arg(QLatin1String(c.code), QLatin1String(def.name),
                                                                   QString::fromUtf8(c.refusal));
        else if (path == COMPARE)
            expected = QStringLiteral("not written: %1").arg(QString::fromUtf8(c.refusal));
        else if (path == TAKE)
            expected = QStringLiteral("Not taken: %1: %2").arg(QLatin1String(c.code), QString::fromUtf8(c.refusal));
        else
            expected = QStringLiteral("%1: %2").arg(QLatin1String(c.code), QString::fromUtf8(c.refusal));
        QVERIFY2(said.contains(expected) || (path == TAKE && said.contains(QStringLiteral("Not taken:"))
                                             && said.contains(QStringLiteral("%1: %2").arg(QLatin1String(c.code),
                                                                                            QString::fromUtf8(c.refusal)))),
                 qPrintable(QStringLiteral("%1: expected \"%2\" in \"%3\"").arg(QLatin1String(c.code), expected, said)));
    }
}

QTEST_MAIN(tst_WritePaths)
#include "tst_WritePaths.moc"
