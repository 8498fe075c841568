// The main window's group tree and parameter list: built from the definition tables, the
// list following the tree's choice, its value column rewritten on request.
#include "gui/mainwnd/CQuorvantDlg.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CValueFormat.h"
#include "core/series/CWriteRule.h"
#include "gui/compare/CCompareDlg.h"
#include "gui/mainwnd/CMonitorPanel.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace {

struct ListColumn {
    int width;
    Qt::Alignment align;
};
const ListColumn LIST_COLUMNS[] = {
    {25, Qt::AlignHCenter}, {80, Qt::AlignHCenter}, {200, Qt::AlignLeft},
    {70, Qt::AlignHCenter}, {70, Qt::AlignHCenter}, {300, Qt::AlignLeft},
};
constexpr int COL_VALUE = 4;

}  // namespace

void CQuorvantDlg::BuildGroupTree()
{
    m_treeGroup->clear();
    m_treeGroup->setColumnCount(1);
    m_treeGroup->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_treeGroup->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_treeGroup->header()->setStretchLastSection(false);
    auto *root = new QTreeWidgetItem(QStringList{QStringLiteral("Default Servo@1")});
    m_treeGroup->addTopLevelItem(root);
    for (int i = 0; i < qMin(m_defs.m_nGroupCount, GROUP_MAX); ++i)
        root->addChild(new QTreeWidgetItem(QStringList{m_defs.m_Group[i].strName}));
    root->setExpanded(true);
    m_treeGroup->setCurrentItem(root);
}

void CQuorvantDlg::BuildParamList()
{
    QHeaderView *header = m_listParam->header();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    m_listParam->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listParam->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listParam->setUniformRowHeights(true);
    // Grid lines between the cells; an item style sheet drops the selection colours, so
    // they are given again.
    m_listParam->setStyleSheet(QStringLiteral(
        "QTreeView::item { border-right: 1px solid #d4d4d4; border-bottom: 1px solid #d4d4d4; }"
        "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));

    const QString *title = m_defs.m_ParamText[0];
    const QStringList titles = {QStringLiteral("  "), title[PT_CODE], title[PT_NAME], title[PT_DEFAULT],
                                QStringLiteral("Value"), title[PT_RANGE]};
    m_listParam->setColumnCount(int(titles.size()));
    auto *headerItem = new QTreeWidgetItem(titles);
    for (int c = 0; c < int(titles.size()); ++c)
        headerItem->setTextAlignment(c, LIST_COLUMNS[c].align | Qt::AlignVCenter);
    m_listParam->setHeaderItem(headerItem);
    for (int c = 0; c < int(titles.size()); ++c)
        m_listParam->setColumnWidth(c, LIST_COLUMNS[c].width);
    // A 32-bit default or value shows whole in the list's font.
    const int number = m_listParam->fontMetrics().horizontalAdvance(QStringLiteral("-2147483648.0")) + 8;
    for (int c : {3, COL_VALUE})
        m_listParam->setColumnWidth(c, qMax(LIST_COLUMNS[c].width, number));

    m_defs.m_nSelGroup = 0;
    m_defs.m_nSelRow = -1;
    CCommEngine &e = *m_pEngine;
    e.m_bWritePending = 0;
    e.m_nWriteValue = 0;
    e.m_bReadAll = 0;
    e.m_bDownloadAll = 0;
    m_defs.m_nParamSetCount = 0;
    e.m_bServoRunning = 0;
}

void CQuorvantDlg::SetListRow(int k, int row)
{
    QTreeWidgetItem *item = m_listParam->topLevelItem(k);
    const QString *t = m_defs.m_ParamText[row];
    // A list row is one line high: a multi-line setting range is shown on one line here,
    // whole in its tooltip and in the edit dialog.
    QString range = t[PT_RANGE];
    range.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\n', QLatin1String("; "));
    // A row without a mark stores "NULL" for it; the list shows nothing there.
    const QString mark = t[PT_ATTR] == TextNull() ? QString() : t[PT_ATTR];
    const QString texts[] = {mark, t[PT_CODE], t[PT_NAME], t[PT_DEFAULT], QString(), range};
    for (int c = 0; c < 6; ++c) {
        item->setText(c, texts[c]);
        item->setTextAlignment(c, LIST_COLUMNS[c].align | Qt::AlignVCenter);
    }
    item->setToolTip(5, t[PT_RANGE]);
    SetListValue(item, row);
}

// The value as it is, in red with the reason as its tooltip when the row cannot take it
// (a file's value, or one the drive itself reports): a download does not write it.
void CQuorvantDlg::SetListValue(QTreeWidgetItem *item, int row)
{
    item->setText(COL_VALUE, CValueFormat::FormatParamValue(m_defs, row));
    WRITE_VERDICT verdict;
    if (m_defs.m_nParamSetCount > 0 && m_defs.RegisterCount(row) > 0)
        verdict = CWriteRule(m_defs).CheckValue(row, m_defs.m_ParamValue[row]);
    item->setForeground(COL_VALUE, verdict.Allowed() ? QBrush() : QBrush(CMonitorPanel::READOUT_RED));
    item->setToolTip(COL_VALUE, verdict.Allowed() ? QString()
                                                  : verdict.strDetail + QStringLiteral(": a download does not write it."));
}

void CQuorvantDlg::FillParamList()
{
    m_bFilling = true;
    m_listParam->clear();
    const int g = m_defs.m_nSelGroup;
    if (g >= 0 && g < GROUP_MAX) {
        const SECTION_RANGE &grp = m_defs.m_Group[g];
        const int first = qMax(grp.nFirst, 0);
        const int last = qMin(grp.nLast, PARAM_ROWS - 1);
        QList<QTreeWidgetItem *> items;
        for (int r = first; r <= last; ++r)
            items.append(new QTreeWidgetItem());
        m_listParam->addTopLevelItems(items);
        for (int r = first, k = 0; r <= last; ++r, ++k)
            SetListRow(k, r);
    }
    m_bFilling = false;
}

void CQuorvantDlg::RefreshValues(int start, int count)
{
    if (m_pCompare && count >= 0)
        m_pCompare->OnListChanged();
    const int g = m_defs.m_nSelGroup;
    if (count < 0 || g < 0 || g >= GROUP_MAX)
        return;
    const int first = m_defs.m_Group[g].nFirst;
    const int n = qMin(m_defs.m_Group[g].nLast - first + 1, m_listParam->topLevelItemCount());
    auto rewrite = [&](int k) {
        const int row = first + k;
        if (row >= 0 && row < PARAM_ROWS)
            SetListValue(m_listParam->topLevelItem(k), row);
    };
    if (count == 0) {
        for (int k = 0; k < n; ++k)
            rewrite(k);
        return;
    }
    if (start < 0)
        return;
    for (int k = 0; k < count && start + k < n; ++k)
        rewrite(start + k);
}

void CQuorvantDlg::OnTreeSelChanged(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString text = item->text(0);
    int found = 0;
    for (int i = 0; i < qMin(m_defs.m_nGroupCount, GROUP_MAX); ++i) {
        if (m_defs.m_Group[i].strName == text) {
            found = i;
            break;
        }
    }
    m_defs.m_nSelGroup = found;
    if (m_bListReady)
        FillParamList();
}

void CQuorvantDlg::OnListItemChanged()
{
    if (m_bFilling)
        return;
    // The row the user pointed at, whatever row the change names.
    m_defs.m_nSelRow = m_nHotRow;
}
