/*
 * Decides where windows open and keeps their geometry between runs. Beside and Inside are plain
 * rectangle arithmetic on frames in screen coordinates, and PlaceBeside converts a widget's client
 * size to a frame size and back around them. Restore prefers geometry saved through CVqSettings
 * under key plus "/geometry" and falls back to PlaceBeside. ShowBeside restores only on the first
 * show, and Exec restores, runs the dialog modally, then saves.
 */
#include "gui/look/CVqWindowPlace.h"
#include "gui/look/CVqSettings.h"
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

constexpr int GAP = 8;  // between the main window and a tool window beside it

QString GeometryKey(const QString &key)
{
    return key + QStringLiteral("/geometry");
}

}  // namespace

QRect CVqWindowPlace::Inside(const QRect &frame, const QRect &screen)
{
    // The size is capped to the screen first, so the four moves below always end with the whole
    // frame inside. Example: a 500-wide frame at x 1800 on a screen spanning 0..1919 has its right
    // edge at 2299, so it is moved to right 1919 and left 1420.
    QRect r(frame.topLeft(), frame.size().boundedTo(screen.size()));
    if (r.right() > screen.right())
        r.moveRight(screen.right());
    if (r.bottom() > screen.bottom())
        r.moveBottom(screen.bottom());
    if (r.left() < screen.left())
        r.moveLeft(screen.left());
    if (r.top() < screen.top())
        r.moveTop(screen.top());
    return r;
}

QRect CVqWindowPlace::Beside(const QRect &mainFrame, const QSize &frame, const QSize &minimum, const QRect &screen)
{
    const QSize size = frame.boundedTo(screen.size());
    const QSize least = minimum.boundedTo(size);
    // The room on each side of the main window, and the frame there.
    const int right = screen.right() - mainFrame.right() - GAP;
    const int left = mainFrame.left() - GAP - screen.left();
    const int below = screen.bottom() - mainFrame.bottom() - GAP;
    const int above = mainFrame.top() - GAP - screen.top();
    // Sides are tried right, left, below, above. A side is taken when its room reaches the
    // minimum, and the frame is narrowed to that room. Example: main right edge 1000 and screen
    // right 1919 give 1919-1000-8 = 911 of room, so a 600-wide frame starts at x 1009.
    if (right >= least.width()) {
        const int w = qMin(size.width(), right);
        return Inside(QRect(mainFrame.right() + 1 + GAP, mainFrame.top(), w, size.height()), screen);
    }
    if (left >= least.width()) {
        const int w = qMin(size.width(), left);
        return Inside(QRect(mainFrame.left() - GAP - w, mainFrame.top(), w, size.height()), screen);
    }
    if (below >= least.height()) {
        const int h = qMin(size.height(), below);
        return Inside(QRect(mainFrame.left(), mainFrame.bottom() + 1 + GAP, size.width(), h), screen);
    }
    if (above >= least.height()) {
        const int h = qMin(size.height(), above);
        return Inside(QRect(mainFrame.left(), mainFrame.top() - GAP - h, size.width(), h), screen);
    }
    // No side has room, so the frame goes against the screen's right edge at the main window's
    // top, over the main window.
    return Inside(QRect(QPoint(screen.right() - size.width() + 1, mainFrame.top()), size), screen);
}

void CVqWindowPlace::PlaceBeside(QWidget *window, const QWidget *main)
{
    const QScreen *screen = main ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A window not yet shown has no frame: it is taken to be framed as the main window is.
    const QRect mainFrame = main ? main->frameGeometry() : QRect(screen->availableGeometry().topLeft(), QSize(0, 0));
    // The main window's title bar and borders stand in for those of a window not yet shown.
    // Without main they are zero.
    const QSize margins = main ? main->frameGeometry().size() - main->geometry().size() : QSize(0, 0);
    const QSize frame = (window->isVisible() ? window->frameGeometry().size() : window->size() + margins);
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize()) + margins;
    const QRect place = Beside(mainFrame, frame, least, screen->availableGeometry());
    // resize takes the client size, so the margins come off the frame size Beside returned, while
    // move takes the frame's top-left.
    window->resize(place.size() - (window->isVisible() ? window->frameGeometry().size() - window->size() : margins));
    window->move(place.topLeft());
}

void CVqWindowPlace::Restore(QWidget *window, const QString &key, const QWidget *main)
{
    const QByteArray saved = CVqSettings::Value(GeometryKey(key)).toByteArray();
    // Qt brings a window saved on a screen that is gone onto one that is there.
    if (!saved.isEmpty() && window->restoreGeometry(saved))
        return;
    if (main)
        PlaceBeside(window, main);
}

void CVqWindowPlace::ShowBeside(QWidget *window, const QString &key, bool *placed)
{
    // The flag is set first, so each later call only shows and raises the window, keeping any
    // place the user moved it to.
    if (!*placed) {
        *placed = true;
        Restore(window, key, window->parentWidget());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void CVqWindowPlace::Save(const QWidget *window, const QString &key)
{
    if (CVqSettings::IsOn())
        CVqSettings::SetValue(GeometryKey(key), window->saveGeometry());
}

int CVqWindowPlace::Exec(QDialog *dialog, const QString &key, const QWidget *main)
{
    Restore(dialog, key, main);
    const int result = dialog->exec();
    // Saved after exec returns, so the geometry the dialog had when closed is what the next Exec
    // restores.
    Save(dialog, key);
    return result;
}
