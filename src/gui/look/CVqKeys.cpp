/*
 * Binds keys to buttons and windows and names them in tool tips. SetTip names whatever key the
 * button holds, so it names a key only after Give or setShortcut; SetText keeps a key across a
 * change of text. Add and CloseKeys make window-wide shortcuts owned by the window.
 */
#include "gui/look/CVqKeys.h"
#include <QAbstractButton>
#include <QShortcut>
#include <QWidget>

QString CVqKeys::WithKey(const QString &tip, const QKeySequence &key)
{
    if (key.isEmpty())
        return tip;
    // An empty key leaves the tip unchanged; otherwise the key follows in brackets in the
    // desktop's own notation.
    return tip + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + u')';
}

void CVqKeys::Give(QAbstractButton *button, const QKeySequence &key)
{
    const QString tip = button->toolTip().isEmpty() ? button->text() : button->toolTip();
    button->setShortcut(key);
    button->setToolTip(WithKey(tip, key));
}

void CVqKeys::SetText(QAbstractButton *button, const QString &text)
{
    // The key is read before the text changes and put back only when the new text left none, so a
    // shortcut set by the new text's mnemonic is kept.
    const QKeySequence key = button->shortcut();
    button->setText(text);
    if (button->shortcut().isEmpty())
        button->setShortcut(key);
}

void CVqKeys::SetTip(QAbstractButton *button, const QString &tip)
{
    button->setToolTip(WithKey(tip, button->shortcut()));
}

QShortcut *CVqKeys::Add(QWidget *window, const QKeySequence &key, std::function<void()> run)
{
    auto *shortcut = new QShortcut(key, window);
    // Fires while the window holding the shortcut is the active window, whichever child has the
    // focus.
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, std::move(run));
    return shortcut;
}

void CVqKeys::CloseKeys(QWidget *window)
{
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), Close()})
        Add(window, key, [window] { window->close(); });
}
