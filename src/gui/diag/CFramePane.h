#pragma once
#include "core/line/CTrafficLog.h"
#include "core/record/CFrameFields.h"
#include <QWidget>

class CFrameMeaning;
class QLabel;
class QTreeWidget;

// Below the traffic monitor's list: the chosen frame's bytes named one field at a time
// (where they are, the bytes, the field, what it says), a field that is wrong in red.
class CFramePane : public QWidget
{
    Q_OBJECT
public:
    CFramePane(const CFrameMeaning &meaning, QWidget *parent = nullptr);

    // Shows the fields of f (none: the pane asks for a row); a frame already shown is
    // left as it is.
    void Show(const TRAFFIC_FRAME *f, const TRAFFIC_ORIGIN &origin);

    QTreeWidget *Tree() const { return m_pTree; }
    QLabel *Title() const { return m_pTitle; }

private:
    CFrameFields m_Reader;
    QLabel *m_pTitle = nullptr;
    QTreeWidget *m_pTree = nullptr;
    quint64 m_nSeq = ~0ULL;  // the frame shown
};
