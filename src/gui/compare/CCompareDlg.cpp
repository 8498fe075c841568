/*
 * Compares the parameter list's values with a second source (the drive, a parameter file or the
 * series defaults) and lets the user act on the rows that differ. m_Compare holds the source and
 * the rows; Fill rebuilds the tree from it, ApplyCheckRules and ApplyFilter then decide which rows
 * carry check boxes and which are shown. The checked rows live in m_Checked, kept apart from the
 * tree so they survive a refill. A 200 ms timer keeps the check boxes in step with whether the
 * drive is running. Checked rows can be downloaded and read back, the other side's values can be
 * taken into the list, and the differences can be saved as text.
 */
#include "gui/compare/CCompareDlg.h"
#include "core/line/CCommEngine.h"
#include "gui/compare/CCompareReadDlg.h"
#include "core/params/CDifferenceFile.h"
#include "core/params/CReadBackCheck.h"
#include "core/params/CRowSelection.h"
#include "gui/compare/CSelectedDownloadDlg.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CWriteRule.h"
#include "gui/look/CVqDialog.h"
#include "gui/look/CVqWindowPlace.h"
#include "core/base/VqMessageBox.h"
#include "core/base/VqSaveFile.h"
#include "gui/transfer/CFileDialogs.h"
#include "core/params/CParamFile.h"
#include "gui/transfer/CReadBackDlg.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <vector>

namespace {

const QString FILE_FILTER = QStringLiteral("txt file(*.txt)");
const QString FILE_SUFFIX = QStringLiteral("txt");
const QColor VERIFIED_GREEN(0, 128, 0);
const QColor FAILED_RED(200, 0, 0);
// Polled rather than signalled: OnTick reads the engine's running flag at this rate.
constexpr int RULES_TICK_MS = 200;  // how soon a change of the run state reaches the check boxes
// With 13 refused values, 10 are named and " and 3 more" is added.
constexpr int NAMED_REFUSALS = 10;  // values named when some are not taken

}  // namespace

CCompareDlg::CCompareDlg(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent)
    : QDialog(parent), m_defs(defs), m_engine(engine), m_Compare(defs)
{
    CVqDialog::ApplyToolLook(this, QStringLiteral("Compare"));
    // A window of its own, with minimise and maximise, that stays open beside the main window.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setModal(false);
    setSizeGripEnabled(true);
    BuildLayout();
    // The rows must exist before the timer's first tick applies the check rules to them.
    Fill();

    m_timer.setInterval(RULES_TICK_MS);
    connect(&m_timer, &QTimer::timeout, this, &CCompareDlg::OnTick);
    m_timer.start();
}

void CCompareDlg::ShowBeside()
{
    // The place is stored under SETTINGS_KEY and written back by hideEvent, so the window comes
    // back where it was left.
    CVqWindowPlace::ShowBeside(this, QString::fromLatin1(SETTINGS_KEY), &m_bPlaced);
}

void CCompareDlg::hideEvent(QHideEvent *event)
{
    CVqWindowPlace::Save(this, QString::fromLatin1(SETTINGS_KEY));
    QDialog::hideEvent(event);
}

void CCompareDlg::OnListChanged()
{
    // Without a comparison there are no rows to recount.
    if (m_Compare.Source() == CMP_NONE)
        return;
    // The rows stay, with their results; whether each differs is counted anew.
    m_Compare.Recount();
    Fill();
}

void CCompareDlg::BuildLayout()
{
    // Builds a button that is never the dialog's default, so Enter in the filter field presses
    // none of them.
    auto button = [this](const QString &text, const QString &tip, auto slot) {
        auto *b = new QPushButton(text, this);
        b->setAutoDefault(false);
        b->setToolTip(tip);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    m_btnDrive = button(QStringLiteral("Drive"), QStringLiteral("Read every parameter of the drive and compare"),
                        [this] { OnCompareDrive(); });
    m_btnFile = button(QStringLiteral("File..."), QStringLiteral("Compare with a parameter file"),
                       [this] { OnCompareFile(); });
    m_btnDefaults = button(QStringLiteral("Defaults"), QStringLiteral("Compare with the defaults of the series"),
                           [this] { OnCompareDefaults(); });
    m_btnCheckAll = button(QStringLiteral("Check all"), QStringLiteral("Check every row shown that may be downloaded"),
                           [this] { OnCheckAll(true); });
    m_btnUncheckAll = button(QStringLiteral("Uncheck all"), QStringLiteral("Uncheck every row shown"),
                             [this] { OnCheckAll(false); });
    m_btnDownload = button(QStringLiteral("Download selected"),
                           QStringLiteral("Write the list values of the checked rows to the drive, then read them back"),
                           [this] { OnDownloadSelected(); });
    m_btnTake = button(QStringLiteral("Take these values"),
                       QStringLiteral("Copy the other side's values of the rows that differ into the list"),
                       [this] { OnTakeValues(); });
    m_btnSave = button(QStringLiteral("Save differences..."), QStringLiteral("Save the rows that differ as a text file"),
                       [this] { OnSaveDifferences(); });
    m_btnClose = button(QStringLiteral("Close"), QString(), [this] { accept(); });

    m_editFilter = new QLineEdit(this);
    m_editFilter->setPlaceholderText(QStringLiteral("code or name"));
    m_editFilter->setClearButtonEnabled(true);
    // The filter is applied as the user types; no button is needed.
    connect(m_editFilter, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });

    m_staticSource = new QLabel(this);
    m_staticSource->setWordWrap(true);
    m_staticCount = new QLabel(this);
    QFont bold = font();
    bold.setBold(true);
    m_staticCount->setFont(bold);
    m_staticCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_staticSummary = new QLabel(this);
    m_staticSummary->setWordWrap(true);

    m_listDiff = new QTreeWidget(this);
    m_listDiff->setRootIsDecorated(false);
    m_listDiff->setUniformRowHeights(true);
    m_listDiff->setAllColumnsShowFocus(true);
    m_listDiff->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listDiff->setColumnCount(COL_COUNT);
    // Starting widths, one per column in column order; the last column then stretches.
    const int widths[COL_COUNT] = {90, 210, 90, 90, 50, 40, 160};
    for (int c = 0; c < COL_COUNT; ++c)
        m_listDiff->setColumnWidth(c, widths[c]);
    m_listDiff->header()->setStretchLastSection(true);
    // Also fires for check boxes set in code; m_bFilling keeps those out of m_Checked.
    connect(m_listDiff, &QTreeWidget::itemChanged, this, &CCompareDlg::OnItemChanged);

    auto *sources = new QHBoxLayout;
    sources->addWidget(new QLabel(QStringLiteral("Compare the list with:"), this));
    sources->addWidget(m_btnDrive);
    sources->addWidget(m_btnFile);
    sources->addWidget(m_btnDefaults);
    sources->addStretch(1);

    auto *status = new QHBoxLayout;
    status->addWidget(m_staticSource, 1);
    status->addWidget(m_staticCount);

    auto *filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("Filter:"), this));
    filter->addWidget(m_editFilter, 1);
    filter->addWidget(m_btnCheckAll);
    filter->addWidget(m_btnUncheckAll);

    auto *actions = new QHBoxLayout;
    actions->addWidget(m_btnDownload);
    actions->addWidget(m_btnTake);
    actions->addWidget(m_btnSave);
    actions->addStretch(1);
    actions->addWidget(m_btnClose);

    auto *main = new QVBoxLayout(this);
    main->addLayout(sources);
    main->addLayout(status);
    main->addLayout(filter);
    main->addWidget(m_listDiff, 1);
    main->addWidget(m_staticSummary);
    main->addLayout(actions);

    setMinimumSize(560, 320);
    resize(820, 500);
}

// ---- the list -------------------------------------------------------------------------

void CCompareDlg::Fill()
{
    // Guards OnItemChanged while items are built, as their check states are set in code.
    m_bFilling = true;
    m_listDiff->clear();
    // Set on every fill because the other side's column title depends on the source.
    m_listDiff->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("List value"),
                                 m_Compare.OtherTitle(), QStringLiteral("Unit"), QStringLiteral("Mark"),
                                 QStringLiteral("Result")});
    QList<QTreeWidgetItem *> items;
    for (const COMPARE_ROW &row : m_Compare.Rows()) {
        auto *item = new QTreeWidgetItem;
        FillItem(item, row);
        items.append(item);
    }
    m_listDiff->addTopLevelItems(items);
    m_bFilling = false;
    // Forces ApplyCheckRules to run: it skips its work when the running state is the one already
    // shown, and these items are new.
    m_nRunningShown = -1;
    ApplyCheckRules();
    // The new items take the filter text already typed.
    ApplyFilter();

    const bool compared = m_Compare.Source() != CMP_NONE;
    m_staticSource->setText(compared ? QStringLiteral("List values compared with %1.").arg(m_Compare.SourceText())
                                     : QStringLiteral("Choose what to compare the list's values with."));
    UpdateButtons();
}

void CCompareDlg::FillItem(QTreeWidgetItem *item, const COMPARE_ROW &row)
{
    const int r = row.nRow;
    const QString *t = m_defs.m_ParamText[r];
    // The row index in the definition tables is kept on the code column; every other method finds
    // its row through it.
    item->setData(COL_CODE, Qt::UserRole, r);
    item->setText(COL_CODE, t[PT_CODE]);
    item->setText(COL_NAME, t[PT_NAME]);
    item->setText(COL_LIST, CParamCompare::ValueText(m_defs, r, m_defs.m_ParamValue[r], false));
    // A row with no value from the other side shows "no reply" and is not checked against the
    // write rule.
    item->setText(COL_OTHER, row.bHasOther ? CParamCompare::ValueText(m_defs, r, row.nOther, false)
                                           : QStringLiteral("no reply"));
    item->setText(COL_UNIT, CParamCompare::UnitText(m_defs, r));
    item->setText(COL_MARK, CParamCompare::MarkText(m_defs, r));
    for (int c : {COL_LIST, COL_OTHER, COL_UNIT, COL_MARK})
        item->setTextAlignment(c, Qt::AlignHCenter | Qt::AlignVCenter);
    item->setToolTip(COL_NAME, t[PT_RANGE]);
    // A value the row cannot take is shown as it is, in red with the reason: it is neither
    // downloaded nor taken into the list.
    const CWriteRule rule(m_defs);
    // Marks a cell red with the rule's reason plus what follows from it; an allowed value is left
    // in the default colour.
    auto mark = [&](int column, qint32 value, const QString &consequence) {
        const WRITE_VERDICT v = rule.CheckValue(r, value);
        if (v.Allowed())
            return;
        item->setForeground(column, FAILED_RED);
        item->setToolTip(column, v.strDetail + consequence);
    };
    mark(COL_LIST, m_defs.m_ParamValue[r], QStringLiteral(": it is not downloaded."));
    if (row.bHasOther)
        mark(COL_OTHER, row.nOther, QStringLiteral(": it is not taken into the list."));
    // The read-back result is rebuilt as a READBACK_ROW so the read-back check's own wording is
    // reused; only a verified row is green.
    if (row.nResult != RB_NONE) {
        READBACK_ROW rb;
        rb.nRow = r;
        rb.nResult = row.nResult;
        rb.nRead = row.nOther;
        rb.strWhy = row.strWhy;
        item->setText(COL_RESULT, CReadBackCheck::ResultText(m_defs, rb));
        item->setForeground(COL_RESULT, row.nResult == RB_VERIFIED ? VERIFIED_GREEN : FAILED_RED);
    }
}

QTreeWidgetItem *CCompareDlg::ItemOfRow(int row) const
{
    // Linear search over the tree; returns nullptr when the row is not listed.
    for (int i = 0; i < m_listDiff->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_listDiff->topLevelItem(i);
        if (item->data(COL_CODE, Qt::UserRole).toInt() == row)
            return item;
    }
    return nullptr;
}

QVector<int> CCompareDlg::CheckedRows() const
{
    QVector<int> rows;
    // Follows the order of m_Compare's rows, not the set's, and drops checked indexes that are no
    // longer listed.
    for (const COMPARE_ROW &row : m_Compare.Rows()) {
        if (m_Checked.contains(row.nRow))
            rows.append(row.nRow);
    }
    return rows;
}

// Check boxes once compared: "●" rows get none, "★" rows are greyed while the drive
// runs. A row that cannot be checked now loses its check.
void CCompareDlg::ApplyCheckRules()
{
    const bool running = m_engine.m_bServoRunning != 0;
    // m_nRunningShown is -1 after a fill, 0 or 1 afterwards, so a refill always passes this test.
    if (m_nRunningShown == int(running))
        return;
    m_nRunningShown = int(running);
    const bool compared = m_Compare.Source() != CMP_NONE;
    m_bFilling = true;
    for (int i = 0; i < m_listDiff->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_listDiff->topLevelItem(i);
        const int row = item->data(COL_CODE, Qt::UserRole).toInt();
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        QString why;
        const bool can = CRowSelection::CanCheck(m_defs, row, running, &why);
        // No check box at all before a comparison, and none for a row that cannot be checked
        // unless its attribute is MarkNoRun(); clearing the check-state role removes the box.
        if (!compared || (!can && m_defs.m_ParamText[row][PT_ATTR] != MarkNoRun())) {
            item->setData(COL_CODE, Qt::CheckStateRole, QVariant());
            m_Checked.remove(row);
        } else if (!can) {
            flags &= ~Qt::ItemIsEnabled;
            item->setCheckState(COL_CODE, Qt::Unchecked);
            m_Checked.remove(row);
        } else {
            flags |= Qt::ItemIsUserCheckable;
            item->setCheckState(COL_CODE, m_Checked.contains(row) ? Qt::Checked : Qt::Unchecked);
        }
        item->setFlags(flags);
        // The reason from CanCheck is shown only once something has been compared.
        item->setToolTip(COL_CODE, compared ? why : QString());
    }
    m_bFilling = false;
}

void CCompareDlg::ApplyFilter()
{
    const QString filter = m_editFilter->text();
    for (int i = 0; i < m_listDiff->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_listDiff->topLevelItem(i);
        // Rows are hidden, not removed, so check states and results stay on hidden rows.
        item->setHidden(!CParamCompare::Matches(m_defs, item->data(COL_CODE, Qt::UserRole).toInt(), filter));
    }
    UpdateCount();
}

void CCompareDlg::UpdateCount()
{
    if (m_Compare.Source() == CMP_NONE) {
        m_staticCount->clear();
        return;
    }
    QString text = m_Compare.CountText();
    int shown = 0;
    const int listed = m_listDiff->topLevelItemCount();
    for (int i = 0; i < listed; ++i)
        shown += !m_listDiff->topLevelItem(i)->isHidden();
    // With 120 rows listed and 8 matching the filter, " (8 shown)" is added to the count text.
    if (shown < listed)
        text += QStringLiteral(" (%1 shown)").arg(shown);
    m_staticCount->setText(text);
}

void CCompareDlg::UpdateButtons()
{
    const bool compared = m_Compare.Source() != CMP_NONE;
    m_btnDownload->setEnabled(compared && !m_Checked.isEmpty());
    m_btnCheckAll->setEnabled(compared && !m_Compare.Rows().isEmpty());
    m_btnUncheckAll->setEnabled(compared && !m_Checked.isEmpty());
    // Taking values depends only on there being differences, not on rows being checked.
    m_btnTake->setEnabled(m_Compare.Differ() > 0);
    m_btnSave->setEnabled(m_Compare.Source() != CMP_NONE);
}

void CCompareDlg::OnItemChanged(QTreeWidgetItem *item, int column)
{
    // Only the user's own clicks on the code column change m_Checked.
    if (m_bFilling || column != COL_CODE)
        return;
    const int row = item->data(COL_CODE, Qt::UserRole).toInt();
    if (item->checkState(COL_CODE) == Qt::Checked)
        m_Checked.insert(row);
    else
        m_Checked.remove(row);
    UpdateButtons();
}

void CCompareDlg::OnTick()
{
    const int shown = m_nRunningShown;
    ApplyCheckRules();
    // The buttons depend on m_Checked, which ApplyCheckRules may have shrunk, so they are
    // refreshed only when the running state flipped.
    if (m_nRunningShown != shown)
        UpdateButtons();
}

void CCompareDlg::OnCheckAll(bool check)
{
    // Updates m_Checked directly and blocks the per-item signal, then refreshes the buttons once
    // for the whole pass.
    m_bFilling = true;
    for (int i = 0; i < m_listDiff->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_listDiff->topLevelItem(i);
        // Rows hidden by the filter, without a box or with a greyed box are left as they are.
        if (item->isHidden() || !(item->flags() & Qt::ItemIsUserCheckable) || !(item->flags() & Qt::ItemIsEnabled))
            continue;
        item->setCheckState(COL_CODE, check ? Qt::Checked : Qt::Unchecked);
        const int row = item->data(COL_CODE, Qt::UserRole).toInt();
        if (check)
            m_Checked.insert(row);
        else
            m_Checked.remove(row);
    }
    m_bFilling = false;
    UpdateButtons();
}

// ---- the other side -------------------------------------------------------------------

void CCompareDlg::OnCompareDrive()
{
    // A read needs the open port, and no other bulk task may hold the engine.
    if (m_engine.m_bPortOpen != 1) {
        VqMessageBox(this, QStringLiteral("Please open port and connect the servo!"), QStringLiteral("Warning"),
                     MB_ICONWARNING);
        return;
    }
    if (m_engine.m_bBulkBusy) {
        VqMessageBox(this, QStringLiteral("Other task is runing\r\nPlease wait a moment\r\n"),
                     QStringLiteral("Warning"), MB_ICONEXCLAMATION);
        return;
    }
    // The batch is started before the progress dialog, which waits for it to end.
    m_engine.StartShadowReadBatch();
    CCompareReadDlg dlg(m_defs, m_engine, this);
    // Rejection cancels the running batch; m_Compare is untouched, so the earlier comparison stays
    // on screen.
    if (dlg.exec() != QDialog::Accepted) {
        m_engine.CancelBatch();
        m_staticSummary->setText(QStringLiteral("Reading the drive was stopped; the comparison is as it was."));
        return;
    }
    // A new source makes the old checks meaningless, so they are cleared before the rows are
    // rebuilt.
    m_Checked.clear();
    // The shadow values and the batch replies are handed over together with a description naming
    // the servo ID and the time of reading.
    m_Compare.SetDrive(m_engine.m_ShadowValue, m_engine.m_BatchReply,
                       QStringLiteral("the drive (servo ID %1), read at %2")
                           .arg(m_engine.m_nServoId)
                           .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    m_Compare.Run();
    m_staticSummary->clear();
    Fill();
}

void CCompareDlg::OnCompareFile()
{
    const QString path =
        VqGetOpenFileName(this, QStringLiteral("Compare with a Parameter File"), FILE_FILTER, FILE_SUFFIX);
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    auto refuse = [this](const QString &text) {
        VqMessageBox(this, text, QStringLiteral("Error"), MB_ICONERROR);
    };
    QByteArray bytes;
    // A file that cannot be read and one that does not parse are both refused before m_Compare
    // changes, so the current comparison stays.
    if (!CParamFile::ReadFile(path, m_defs, &bytes)) {
        refuse(CParamFile::TextInvalidFile());
        return;
    }
    const CParamFile::ParseResult res = CParamFile::Parse(bytes, m_defs);
    if (res.nStatus != CParamFile::PARSE_OK) {
        refuse(CParamFile::RefusalText(res));
        return;
    }
    // Only index and value of each parsed row are needed by the comparison.
    QVector<QPair<int, qint32>> rows;
    rows.reserve(res.rows.size());
    for (const CParamFile::Row &row : res.rows)
        rows.append({row.nIndex, row.nValue});
    m_Checked.clear();
    m_Compare.SetFile(rows, QFileInfo(path).fileName());
    m_Compare.Run();
    m_staticSummary->clear();
    Fill();
}

void CCompareDlg::OnCompareDefaults()
{
    // The defaults need no reading, so the comparison runs at once.
    m_Checked.clear();
    m_Compare.SetDefaults();
    m_Compare.Run();
    m_staticSummary->clear();
    Fill();
}

// ---- actions --------------------------------------------------------------------------

void CCompareDlg::OnDownloadSelected()
{
    if (m_Compare.Source() == CMP_NONE)
        return;
    const QVector<int> rows = CheckedRows();
    if (rows.isEmpty())
        return;
    // A non-empty text means the whole selection is refused and nothing is sent.
    const QString refusal = CRowSelection::DownloadRefusal(m_defs, m_engine, rows);
    if (!refusal.isEmpty()) {
        VqMessageBox(this, refusal, QStringLiteral("Error"), MB_ICONERROR);
        return;
    }
    if (VqMessageBox(this, QStringLiteral("Write the list values of the %1 checked to the drive?").arg(CReadBackCheck::Parameters(int(rows.size()))),
                     QStringLiteral("Download Selected"), MB_ICONQUESTION, MB_YESNO)
        != IDYES)
        return;

    // What is sent is what the list holds now; the engine writes from the same table.
    const std::vector<int> sent(m_defs.m_ParamValue, m_defs.m_ParamValue + PARAM_ROWS);
    // One byte per parameter row; CRowSelection::Mask marks the checked rows for the engine.
    std::vector<quint8> mask(PARAM_ROWS);
    CRowSelection::Mask(rows, mask.data());
    m_engine.StartLimitedDownloadBatch(mask.data());
    bool finished = false;
    {
        CSelectedDownloadDlg dlg(m_defs, m_engine, int(rows.size()), this);
        finished = dlg.exec() == QDialog::Accepted;
    }
    // A stopped download cancels the batch; the read-back is still run and told the download did
    // not finish.
    if (!finished)
        m_engine.CancelBatch();
    // Each row that reached the drive is read back.
    const QVector<READBACK_ROW> results = CReadBackDlg::Check(m_defs, m_engine, rows, sent.data(), finished, this);

    // Results are stored row by row, then counted once and the tree rebuilt.
    int verified = 0, refused = 0;
    for (const READBACK_ROW &rb : results) {
        refused += rb.nResult == RB_NOT_ALLOWED;
        m_Compare.SetResult(rb.nRow, rb.nResult, rb.strWhy);
        // The drive now holds what was read back; a file or the defaults stay as they are.
        if (m_Compare.Source() == CMP_DRIVE && (rb.nResult == RB_VERIFIED || rb.nResult == RB_DIFFERS))
            m_Compare.SetOther(rb.nRow, rb.nRead);
        // A failed row stays checked, ready for another try.
        if (rb.nResult == RB_VERIFIED) {
            m_Checked.remove(rb.nRow);
            ++verified;
        }
    }
    m_Compare.Recount();
    Fill();
    // Example: 5 results with 3 verified and 1 refused leave 1 failed.
    const int failed = int(results.size()) - verified - refused;
    QString summary = failed + refused == 0
                          ? QStringLiteral("%1 downloaded and verified.").arg(CReadBackCheck::Parameters(verified))
                          : QStringLiteral("%1 downloaded: %2 verified, %3 failed.")
                                .arg(CReadBackCheck::Parameters(int(results.size())))
                                .arg(verified)
                                .arg(failed);
    // Rows the rule refused were never sent; the Result column says why.
    if (refused > 0)
        summary.replace(summary.size() - 1, 1, QStringLiteral(", %1 refused and not written.").arg(refused));
    // Prefixed so a partial outcome is not read as a full one.
    if (!finished)
        summary = QStringLiteral("Download stopped. ") + summary;
    m_staticSummary->setText(summary);
}

void CCompareDlg::OnTakeValues()
{
    // Nothing to take when no row differs.
    const int n = m_Compare.Differ();
    if (n == 0)
        return;
    const QString whose = m_Compare.Source() == CMP_DRIVE  ? QStringLiteral("the drive's values")
                          : m_Compare.Source() == CMP_FILE ? QStringLiteral("the file's values")
                                                           : QStringLiteral("the default values");
    if (VqMessageBox(this, QStringLiteral("Put %1 of the %2 that differ into the list?").arg(whose, CReadBackCheck::Parameters(n)),
                     QStringLiteral("Take These Values"), MB_ICONQUESTION, MB_YESNO)
        != IDYES)
        return;
    QStringList refused;
    // Returns how many values went into the list and names in refused those the write rule would
    // not allow.
    const int taken = m_Compare.TakeValues(&refused);
    // The list now holds a whole set, which can be saved or downloaded.
    ++m_defs.m_nParamSetCount;
    // The main window shows the list's new values.
    m_engine.View().RefreshValues(0, 0);
    // The list changed, so checks made against the old values are dropped.
    m_Checked.clear();
    Fill();
    QString summary = QStringLiteral("The list took the values of %1 from %2; S saves them.")
                          .arg(CReadBackCheck::Parameters(taken), m_Compare.SourceText());
    // Values no download could write stay out of the list, each named.
    if (!refused.isEmpty()) {
        summary += QStringLiteral(" Not taken: %1").arg(refused.mid(0, NAMED_REFUSALS).join(QStringLiteral("; ")));
        if (refused.size() > NAMED_REFUSALS)
            summary += QStringLiteral(" and %1 more").arg(refused.size() - NAMED_REFUSALS);
        summary += QLatin1Char('.');
    }
    m_staticSummary->setText(summary);
}

void CCompareDlg::OnSaveDifferences()
{
    if (m_Compare.Source() == CMP_NONE)
        return;
    // The same moment names the proposed file and is passed to the file's content.
    const QDateTime now = QDateTime::currentDateTime();
    const QString path = VqGetSaveFileName(this, QStringLiteral("Save Differences"),
                                           CDifferenceFile::ProposedFileName(m_defs.m_strSeriesTag, now), FILE_FILTER,
                                           FILE_SUFFIX);
    if (path.isEmpty())
        return;
    // On failure the path is shown with the platform's separators; the summary is left as it was.
    if (!VqSaveFile(path, CDifferenceFile::Build(m_defs, m_Compare, now))) {
        VqMessageBox(this, QStringLiteral("The file \"%1\" could not be written.").arg(QDir::toNativeSeparators(path)),
                     QStringLiteral("Error"), MB_ICONERROR);
        return;
    }
    m_staticSummary->setText(QStringLiteral("Differences saved in %1.").arg(QDir::toNativeSeparators(path)));
}
