/*
 * Lays a combo box's arrow and text field out to fixed pixel metrics and hands every other
 * sub-control rectangle to the base style; the single instance is shared by every combo box given
 * it with setStyle.
 */
#include "gui/look/CVqControlStyle.h"
#include <QApplication>
#include <QStyleOptionComboBox>

CVqControlStyle::CVqControlStyle() : QProxyStyle()
{
    // The application object owns the style, so it is deleted when the application is, not by any
    // combo box that uses it.
    setParent(qApp);
}

CVqControlStyle *CVqControlStyle::Instance()
{
    static CVqControlStyle *style = new CVqControlStyle;
    return style;
}

QRect CVqControlStyle::subControlRect(ComplexControl cc, const QStyleOptionComplex *opt, SubControl sc,
                                      const QWidget *widget) const
{
    if (cc == CC_ComboBox && (sc == SC_ComboBoxArrow || sc == SC_ComboBoxEditField)) {
        const QRect r = opt->rect;
        // A combo box narrower than twice the arrow gets an arrow of half its width: a 30 px wide
        // box gets a 15 px arrow.
        const int arrow = qMin(COMBO_ARROW, r.width() / 2);
        QRect out;
        if (sc == SC_ComboBoxArrow) {
            // For a box from x 0 to 99 the arrow starts at 99 - 2 - 17 + 1 = 81 and ends at 97,
            // leaving the 2 px frame on the right.
            out = QRect(r.right() - COMBO_FRAME - arrow + 1, r.top() + COMBO_FRAME, arrow, r.height() - 2 * COMBO_FRAME);
        } else {
            // The list's text from 3 px in (the frame and one pixel) to the arrow.
            out = QRect(r.left() + COMBO_FRAME + 1, r.top() + COMBO_FRAME,
                        r.width() - 2 * COMBO_FRAME - arrow - 1, r.height() - 2 * COMBO_FRAME);
        }
        // Mirrors the rectangle for right-to-left layouts, so the arrow moves to the left edge
        // there.
        return visualRect(opt->direction, r, out);
    }
    return QProxyStyle::subControlRect(cc, opt, sc, widget);
}
