/*
 * Support code for the end-to-end tests. LoadSeries runs the start-up dialog over a program folder
 * prepared by MakeProgramFolder. CModalScript polls the active modal widget and hands each new one
 * to the next expected step, rejecting dialogs nobody expected or that stay open too long. The
 * parameter-row helpers filter rows of the definition tables and read or write their registers in
 * the simulated drive. DialogWatch records every modal dialog shown in the application and
 * confirms a download selection by itself.
 */
#include "E2eSupport.h"
#include "ServoSimProcess.h"
#include "core/series/CDefinitionTables.h"
#include "gui/startup/CTestCtlInit.h"
#include "gui/transfer/CDownloadSelect.h"
#include "core/base/ResourceIds.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QtTest>

namespace {
// Each dialog the start-up script sees may stay open up to 60 s before it is rejected.
constexpr int LOAD_WAIT_MS = 60000;
}

std::unique_ptr<CDefinitionTables> LoadSeries(const QString &programDir)
{
    auto defs = std::make_unique<CDefinitionTables>();
    defs->m_strTitle = QStringLiteral("Velquist");
    CTestCtlInit init(*defs, programDir);
    int ticks = 0;
    qint64 ms = 0;
    // The tick count and duration are not needed here; only the tables filled by start-up are
    // returned.
    RunStartUp(init, {}, &ticks, &ms);
    return defs;
}

// Returns an empty string on success, otherwise a message naming the failed step, such as an unset
// VQ_PROGRAM_DIR.
QString MakeProgramFolder(const QTemporaryDir &dir)
{
    if (!dir.isValid())
        return QStringLiteral("no temporary folder: %1").arg(dir.errorString());
    const QString source = qEnvironmentVariable("VQ_PROGRAM_DIR") + QStringLiteral("/Inverter/KL850.dat");
    if (!QFile::exists(source))
        return QStringLiteral("no demo series at %1 (is VQ_PROGRAM_DIR set?)").arg(source);
    if (!QDir(dir.path()).mkpath(QStringLiteral("Inverter")))
        return QStringLiteral("cannot create Inverter/ in %1").arg(dir.path());
    if (!QFile::copy(source, dir.filePath(QStringLiteral("Inverter/KL850.dat"))))
        return QStringLiteral("cannot copy the demo series into %1").arg(dir.path());
    return QString();
}

// ---- modal dialogs ----------------------------------------------------------------------

CModalScript::CModalScript(int limitMs) : m_nLimitMs(limitMs)
{
    // A 5 ms poll of the active modal widget, running for as long as the script object lives.
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &CModalScript::Poll);
    m_timer.start();
}

// Records the widget as class, "title" and reason. A QDialog is rejected so its exec returns;
// other widgets are closed.
void CModalScript::Reject(QWidget *w, const QString &why)
{
    const QString name = QStringLiteral("%1 \"%2\" (%3)")
                             .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle(), why);
    m_Unexpected.append(name);
    qWarning("modal dialog rejected by the test: %s", qPrintable(name));
    if (auto *dlg = qobject_cast<QDialog *>(w))
        dlg->reject();
    else
        w->close();
}

void CModalScript::Poll()
{
    // An action that waits runs the event loop, and with it this poll: it must not act
    // meanwhile.
    if (m_bBusy)
        return;
    QWidget *w = QApplication::activeModalWidget();
    if (!w || !w->isVisible())
        return;
    // A dialog already handled only has its time limit checked, so each step runs once per dialog.
    if (w == m_pCurrent) {
        if (m_Since.elapsed() > m_nLimitMs)
            Reject(w, QStringLiteral("still open after %1 ms").arg(m_nLimitMs));
        return;
    }
    m_pCurrent = w;
    m_Since.start();
    m_Seen.append(QString::fromLatin1(w->metaObject()->className()));
    m_bBusy = true;
    // Steps are consumed in order. A step that returns false, or a dialog arriving with no step
    // left, gets the dialog rejected as not expected.
    const bool acted = !m_Steps.isEmpty() && m_Steps.first()(w);
    if (acted)
        m_Steps.removeFirst();
    m_bBusy = false;
    if (!acted)
        Reject(w, QStringLiteral("not expected"));
}

// ---- start-up -----------------------------------------------------------------------------

void RunStartUp(CTestCtlInit &dlg, const std::function<void()> &beforeStart, int *ticks, qint64 *ms)
{
    // Timed inside the dialog's own event loop: a QTRY wait would serve its 5 ms timer
    // only between its own 10 ms pauses.
    CModalScript script(LOAD_WAIT_MS);
    // Counts engine timer ticks from the OK click until exec returns; the counting object
    // disconnects the lambda when this function ends.
    int n = 0;
    QElapsedTimer clock;
    QObject counting;  // the count ends with this function
    QObject::connect(&dlg.Timer(), &CTickTimer::Tick, &counting, [&n] { ++n; });
    // The only dialog expected is the start-up dialog itself. Its step runs the caller's
    // preparation, resets the count and clock, then clicks OK.
    script.Expect<CTestCtlInit>([&](CTestCtlInit *init) {
        if (beforeStart)
            beforeStart();
        n = 0;
        clock.start();
        QTest::mouseClick(init->Ctl<QPushButton>(IDOK), Qt::LeftButton);
    });
    dlg.exec();
    *ms = clock.isValid() ? clock.elapsed() : -1;
    *ticks = n;
    // No dialog may have been rejected, and every expected step must have been used.
    QCOMPARE(script.m_Unexpected, QStringList());
    QCOMPARE(script.Pending(), 0);
}

// ---- parameter rows -----------------------------------------------------------------------

bool HasRegister(const CDefinitionTables &defs, int row)
{
    const int addr = defs.m_ParamAddr[row];
    const QString &width = defs.m_ParamText[row][PT_WIDTH];
    // A row has a register when its address lies in 0 up to CELL_NONE and its width text is
    // exactly "16" or "32".
    return addr >= 0 && addr < CELL_NONE && (width == QLatin1String("16") || width == QLatin1String("32"));
}

bool IsDownloaded(const CDefinitionTables &defs, int row)
{
    const QString &mark = defs.m_ParamText[row][PT_ATTR];
    // Downloaded rows are register rows whose attribute mark is neither the never mark nor the
    // null text.
    return HasRegister(defs, row) && mark != MarkNever() && mark != TextNull();
}

QList<int> Rows(const CDefinitionTables &defs, bool (*filter)(const CDefinitionTables &, int))
{
    QList<int> rows;
    // Row 0 is skipped, and the scan stops at the smaller of the table's count and PARAM_ROWS.
    for (int r = 1; r < qMin(defs.m_nParamCount, PARAM_ROWS); ++r) {
        if (filter(defs, r))
            rows.append(r);
    }
    return rows;
}

bool DriveValue(ServoSimProcess &sim, const CDefinitionTables &defs, int row, qint64 *value)
{
    const bool wide = defs.m_ParamText[row][PT_WIDTH] == QLatin1String("32");
    const QString answer = sim.Command(QStringLiteral("%1 %2").arg(wide ? "get32" : "get").arg(defs.m_ParamAddr[row]));
    bool ok = false;
    *value = answer.toLongLong(&ok);
    return ok;
}

bool SetDriveValue(ServoSimProcess &sim, const CDefinitionTables &defs, int row, qint64 value)
{
    const int addr = defs.m_ParamAddr[row];
    const auto set = [&sim](int a, qint64 v) {
        return sim.Command(QStringLiteral("set %1 %2").arg(a).arg(v)) == QLatin1String("ok");
    };
    // 16-bit rows keep the low 16 bits. 32-bit rows write the low word at addr and the high word
    // at addr + 1, so -2 becomes 0xFFFFFFFE and writes 65534 then 65535. The second write is
    // skipped if the first fails.
    if (defs.m_ParamText[row][PT_WIDTH] != QLatin1String("32"))
        return set(addr, value & 0xFFFF);
    const quint32 v = quint32(qint32(value));
    return set(addr, v & 0xFFFF) && set(addr + 1, v >> 16);
}

// Returns the first row with that code, or -1 when none has it.
int RowOfCode(const CDefinitionTables &defs, const QString &code)
{
    for (int r = 1; r < qMin(defs.m_nParamCount, PARAM_ROWS); ++r) {
        if (defs.m_ParamText[r][PT_CODE] == code)
            return r;
    }
    return -1;
}

DialogWatch::DialogWatch()
{
    // Watches every object's events for as long as this watcher exists.
    qApp->installEventFilter(this);
}

DialogWatch::~DialogWatch()
{
    qApp->removeEventFilter(this);
}

bool DialogWatch::eventFilter(QObject *watched, QEvent *event)
{
    auto *dlg = qobject_cast<QDialog *>(watched);
    // Only the show event of a modal QDialog counts. A download selection has OK clicked on the
    // next event loop turn, once it is showing; returning false lets every event through
    // unchanged.
    if (event->type() == QEvent::Show && dlg && dlg->isModal()) {
        m_Shown << QString::fromLatin1(dlg->metaObject()->className());
        if (auto *select = qobject_cast<CDownloadSelect *>(dlg))
            QTimer::singleShot(0, select, [select] { select->Ctl<QPushButton>(IDOK)->click(); });
        if (onShown)
            onShown(dlg);
    }
    return false;
}
