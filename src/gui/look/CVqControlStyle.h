#pragma once
#include <QProxyStyle>

// The metrics of template controls as Windows gives them, where the platform's style
// takes more room: a drop-down list's arrow is as wide as a scroll bar (17 px at 96 dots
// per inch) and its text starts 3 px in, so that "115200" fits the baud rate list the
// dialog was drawn with. Everything else is the application's style.
class CVqControlStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // The one instance, made on first use; it lives as long as the application.
    static CVqControlStyle *Instance();

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex *opt, SubControl sc,
                         const QWidget *widget) const override;

    static constexpr int COMBO_ARROW = 17;  // SM_CXVSCROLL at 96 dots per inch
    static constexpr int COMBO_FRAME = 2;   // the sunken border

private:
    CVqControlStyle();
};
