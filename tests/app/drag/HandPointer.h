#pragma once

#include <QList>
#include <QPoint>
#include <QStringList>
#include <functional>

class QMenu;
class QWidget;

namespace quillmar {
class MDTableViewController;
}

namespace quillmar::test {

// Drives the real pointer on the private X server with xdotool the way a hand
// moves a mouse: the pointer travels in small steps with short pauses, comes
// to the place where the button goes down, holds still a moment after the
// press and again over the target, and only then lets go. Points are given in
// a widget's coordinates and reach the server relative to the widget's
// window (a menu is a window of its own), wherever the window manager's frame
// has put it. The application runs its own loops meanwhile (a drag, an open
// menu), so whatever the hand waits for is asked from inside them.
class HandPointer {
public:
    // A place the hand carries a drag to and rests at.
    struct Stop {
        const QWidget* widget;
        QPoint point;
        // The hand stays until this holds. None: a short rest.
        std::function<bool()> restUntil;
    };

    // Drags from a point of one widget to a point of another in the same
    // window; false (with the reason reported) when xdotool failed. Returns
    // once the button is up; what the drop does is for the caller to wait for.
    bool drag(const QWidget& from, QPoint fromPoint, const QWidget& to, QPoint toPoint) const;
    // The same, through the stops in order; the button goes up at the last.
    // A rest that does not end within the tests' hang guard is reported,
    // and the hand goes on.
    bool drag(const QWidget& from, QPoint fromPoint, const QList<Stop>& stops) const;
    // count clicks in a row (2: a double-click) of the button (1 left, 3
    // right) at the point, the hand coming from a little below.
    bool click(const QWidget& widget, QPoint point, int button = 1, int count = 1) const;
    // A click that opens the menu, then in it the item at the end of the
    // titles, through submenus, each once it shows. A menu made only as the
    // click opens it is given as none: the popup that shows is the one.
    bool chooseFromMenu(const QWidget& widget, QPoint point, int button, QMenu* menu,
                        const QStringList& titles) const;
};

// Shows the window at the size the application gave it and waits until the
// window manager has made it the active window. The application makes its
// window's X window before it shows it, so a size set now would reach the
// server only around the mapping, and the window manager's notice of the old
// size could still arrive after the window became active: the layout would
// then change under a pointer already on its way.
bool showActive(QWidget& window);

// Presses keys on the private X server's keyboard as a person does, into the
// window that has the focus: xdotool key names, e.g. "ctrl+n" or "Return".
bool pressKeys(const QStringList& keys);
// Types the text there, one key after another.
bool typeText(const QString& text);

// Double-clicks a cell of the table widget, waits until its field has the
// keyboard, and types the text over what the cell held.
bool retypeCell(MDTableViewController& table, int row, int column, const QString& text);

} // namespace quillmar::test
