#pragma once

#include <QPoint>
#include <QStringList>

class QWidget;

namespace quillmar::test {

// Drives the real pointer on the private X server with xdotool the way a hand
// moves a mouse: the pointer travels in small steps with short pauses, comes
// to the place where the button goes down, holds still a moment after the
// press and again over the target, and only then lets go. Points are given in
// a widget's coordinates and reach the server relative to the application's
// window, wherever the window manager's frame has put it.
class HandPointer {
public:
    explicit HandPointer(QWidget& window)
        : window_(window) {}

    // Drags from a point of one widget to a point of another; false (with
    // the reason reported) when xdotool failed. Returns once the button is
    // up; what the drop does is for the caller to wait for.
    bool drag(const QWidget& from, QPoint fromPoint, const QWidget& to, QPoint toPoint) const;
    // Comes to a point of a widget and clicks there count times in a row
    // (2: a double-click); returns once the button is up.
    bool click(const QWidget& widget, QPoint point, int count = 1) const;

private:
    QPoint inWindow(const QWidget& widget, QPoint point) const;
    // Appends the moves from one window point to another.
    void travel(QStringList& steps, QPoint from, QPoint to) const;

    QWidget& window_;
};

// Runs xdotool with the arguments while the application goes on handling
// events (a drag's own event loop among them); false, with the reason
// reported, when it failed.
bool runXdotool(const QStringList& arguments);

} // namespace quillmar::test
