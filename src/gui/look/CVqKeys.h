#pragma once
#include <QKeySequence>
#include <QString>
#include <functional>

class QAbstractButton;
class QAction;
class QShortcut;
class QWidget;

// Keyboard shortcuts, and the tool tips that name them. The tool windows share theirs:
// the same key does the same thing in each.
class CVqKeys
{
public:
    // The keys the tool windows share.
    static QKeySequence Pause() { return QKeySequence(Qt::CTRL | Qt::Key_P); }
    static QKeySequence Save() { return QKeySequence(Qt::CTRL | Qt::Key_S); }
    static QKeySequence Record() { return QKeySequence(Qt::CTRL | Qt::Key_R); }
    static QKeySequence Copy() { return QKeySequence(QKeySequence::Copy); }
    static QKeySequence SelectAll() { return QKeySequence(QKeySequence::SelectAll); }
    static QKeySequence Find() { return QKeySequence(Qt::CTRL | Qt::Key_F); }
    static QKeySequence ErrorsOnly() { return QKeySequence(Qt::CTRL | Qt::Key_E); }
    static QKeySequence Clear() { return QKeySequence(Qt::CTRL | Qt::Key_L); }
    static QKeySequence ZoomIn() { return QKeySequence(Qt::CTRL | Qt::Key_Plus); }
    static QKeySequence ZoomOut() { return QKeySequence(Qt::CTRL | Qt::Key_Minus); }
    static QKeySequence ZoomReset() { return QKeySequence(Qt::CTRL | Qt::Key_0); }
    static QKeySequence Close() { return QKeySequence(Qt::CTRL | Qt::Key_W); }

    // "Save the picture (Ctrl+S)": the tip with the key as the desktop writes it.
    static QString WithKey(const QString &tip, const QKeySequence &key);
    // The button's key, named in its tool tip (the button's text when it has no tip).
    static void Give(QAbstractButton *button, const QKeySequence &key);
    // Sets the tool tip of a button that has a key, naming the key.
    static void SetTip(QAbstractButton *button, const QString &tip);
    // Sets a button's text and keeps its key: a new text would otherwise take the key away
    // (a button's text gives it its mnemonic, or none).
    static void SetText(QAbstractButton *button, const QString &text);
    // A key of the window (or of any window it is part of): run while the window is active.
    static QShortcut *Add(QWidget *window, const QKeySequence &key, std::function<void()> run);
    // Escape and Ctrl+W close a tool window built as a widget (a dialog has Escape already).
    static void CloseKeys(QWidget *window);
};
