/*
 * Shows one traffic-log frame broken into named fields. Show takes a frame or null, writes a title
 * with what happened, when and how many bytes, then lists each field from the CFrameMeaning reader
 * with its byte range, its bytes in hex, its name and its value. Fields the reader flags as wrong
 * are drawn in dark red. Showing the same frame again is skipped by its sequence number.
 */
#include "gui/diag/CFramePane.h"
#include "core/record/CFrameMeaning.h"
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QColor WRONG_TEXT(192, 0, 0);
const char *const NO_ROW = "Select a row to see its frame's bytes named.";
}  // namespace

CFramePane::CFramePane(const CFrameMeaning &meaning, QWidget *parent) : QWidget(parent), m_Reader(meaning)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    m_pTitle = new QLabel(QString::fromLatin1(NO_ROW), this);
    m_pTree = new QTreeWidget(this);
    m_pTree->setRootIsDecorated(false);
    m_pTree->setUniformRowHeights(true);
    m_pTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pTree->setHeaderLabels({QStringLiteral("Bytes"), QStringLiteral("Field"), QStringLiteral("Value")});
    m_pTree->header()->setStretchLastSection(true);
    column->addWidget(m_pTitle);
    column->addWidget(m_pTree, 1);
}

void CFramePane::Show(const TRAFFIC_FRAME *f, const TRAFFIC_ORIGIN &origin)
{
    if (!f) {
        // An all-ones sequence number stands for no frame, so the next frame shown is drawn in
        // full.
        m_nSeq = ~0ULL;
        m_pTree->clear();
        m_pTitle->setText(QString::fromLatin1(NO_ROW));
        return;
    }
    // Redraws only for a new frame or an empty tree.
    if (f->nSeq == m_nSeq && m_pTree->topLevelItemCount() > 0)
        return;
    m_nSeq = f->nSeq;
    m_pTree->clear();
    // A time-out has no answer bytes, so the request sent is shown instead.
    const QByteArray &frame = f->byKind == TK_TIMEOUT ? f->request : f->bytes;
    const bool event = f->byKind == TK_OPENED || f->byKind == TK_CLOSED;
    const QString what = f->byKind == TK_TIMEOUT  ? QStringLiteral("The request that got no answer")
                         : f->byKind == TK_OPENED ? QStringLiteral("The port opened")
                         : f->byKind == TK_CLOSED ? QStringLiteral("The port closed")
                                                  : QStringLiteral("A frame %1").arg(CFrameMeaning::DirectionText(*f));
    m_pTitle->setText(QStringLiteral("%1 at %2%3")
                          .arg(what, CFrameMeaning::ClockText(*f, origin),
                               event ? QString() : QStringLiteral(", %1 bytes:").arg(frame.size())));
    QList<QTreeWidgetItem *> items;
    for (const FRAME_FIELD &field : m_Reader.Fields(*f)) {
        // A field at offset 3 of length 1 shows "3"; with length 2 it shows "3-4". A field of
        // length 0 gets no bytes text.
        const QString at = field.nLength <= 1 ? QString::number(field.nOffset)
                                              : QStringLiteral("%1-%2").arg(field.nOffset).arg(field.nOffset + field.nLength - 1);
        // Bytes are shown in upper-case hex, separated by spaces.
        const QString hex = QString::fromLatin1(frame.mid(field.nOffset, field.nLength).toHex(' ').toUpper());
        auto *item = new QTreeWidgetItem({field.nLength > 0 ? at + QStringLiteral(": ") + hex : QString(), field.strName,
                                          field.strValue});
        for (int c = 0; c < 3; ++c) {
            item->setToolTip(c, item->text(c));
            if (field.bWrong)
                item->setForeground(c, WRONG_TEXT);
        }
        items << item;
    }
    // All items are added in one call, and the first two columns then fit their contents.
    m_pTree->addTopLevelItems(items);
    m_pTree->resizeColumnToContents(0);
    m_pTree->resizeColumnToContents(1);
}
