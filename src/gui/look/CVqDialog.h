#pragma once
#include "gui/look/DialogTemplate.h"
#include <QColor>
#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QSize>

class QLabel;
class QPushButton;
class QLineEdit;

// Base of every dialog of the tool: builds the controls from a template (dialog units
// turned into pixels as Windows does), sets the program icon, and paints the light-blue
// background. Controls are found by id with Ctl(); each also carries the object name
// "id_<n>" so tests can reach it.
//
// Keys as in a Windows dialog: Enter presses the push button that has the focus; with the
// focus on anything else it goes to the dialog, which presses its default button (if it
// has one) unless a dialog handles the key itself. Escape goes to the dialog.
class CVqDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CVqDialog(const DlgTemplate &tpl, QWidget *parent = nullptr);

    QWidget *Ctl(int id) const { return m_controls.value(id); }
    template <class T> T *Ctl(int id) const { return qobject_cast<T *>(m_controls.value(id)); }
    // The widget of the template's control at index (labels and frames too).
    QWidget *TemplateWidget(int index) const { return m_byIndex.value(index); }
    const DlgTemplate &Template() const { return m_tpl; }
    QString CtlText(int id) const;
    void SetCtlText(int id, const QString &text);

    // Dialog base units of a font: average width of the 52 Latin letters, and height.
    static QSize BaseUnits(const QFont &font);
    static QRect ToPixels(int x, int y, int w, int h, QSize base);
    // The font of a template: the point size taken at 96 dots per inch, as on the desktop
    // the templates were drawn for.
    static QFont TemplateFont(const char *family, int pointSize, bool bold = false);
    static QIcon ProgramIcon();
    // The tool's look for a window built with layouts: its title, the program icon, the
    // dialogs' font and the light-blue background.
    static void ApplyToolLook(QWidget *window, const QString &title);
    // A layout gives a label of one line the font's height, and some of Tahoma's glyphs
    // (descenders, commas, brackets) reach past it: every label of the window gets the
    // height their ink needs, so none is cut.
    static void GiveLabelsRoom(QWidget *window);
    // The rows of pixels the tallest and deepest glyphs of a font cover.
    static int InkHeight(const QFont &font);
    // Return or Enter (the keypad's too), without other modifiers.
    static bool IsEnterKey(const QEvent *event);

    static const QColor BackColor;  // RGB(180, 210, 250)

protected:
    void paintEvent(QPaintEvent *event) override;
    // Watches the push buttons: Enter on one presses it.
    bool eventFilter(QObject *watched, QEvent *event) override;
    const DlgTemplate &m_tpl;
    QHash<int, QWidget *> m_controls;
    QList<QWidget *> m_byIndex;
    QSize m_base;
};
