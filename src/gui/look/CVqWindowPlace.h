#pragma once
#include <QRect>
#include <QString>

class QDialog;
class QWidget;

// Where a window opens: where the user left it the last time (brought onto a screen should
// that one be gone), else a tool window beside the main window, wholly on its screen.
class CVqWindowPlace
{
public:
    // A frame of the size given beside mainFrame within screen: to its right, else to its
    // left, else below, else above, made smaller (down to minimum) where the room there
    // asks for it; where none has room, at the screen's right edge over the main window. A
    // frame larger than the screen is made as large as the screen.
    static QRect Beside(const QRect &mainFrame, const QSize &frame, const QSize &minimum, const QRect &screen);
    // frame moved, and where it must made smaller, to lie wholly within screen.
    static QRect Inside(const QRect &frame, const QRect &screen);

    // Before the window is first shown: its place and size saved under key, or (with none
    // saved, or the remembering off) beside main when main is given.
    static void Restore(QWidget *window, const QString &key, const QWidget *main);
    // Places the window beside main (see Beside), on main's screen.
    static void PlaceBeside(QWidget *window, const QWidget *main);
    // Remembers the window's place and size under key.
    static void Save(const QWidget *window, const QString &key);
    // Shows a tool window and brings it to the front; the first time (*placed false) where
    // it was left, else beside its parent.
    static void ShowBeside(QWidget *window, const QString &key, bool *placed);
    // Runs a modal dialog where it was left (else beside main), and remembers where it was.
    static int Exec(QDialog *dialog, const QString &key, const QWidget *main);
};
