#pragma once

#include <QKeySequence>

class QWidget;

namespace quillmar {

// The Edit menu's undo, redo, clipboard and select-all commands act on the
// widget that holds the keyboard exactly as their keys do there: the note
// editor, a card, a table cell, a field and the chat input each answer those
// keys in their own way. Such a widget takes the key before the window's
// shortcuts (it accepts the key's ShortcutOverride event, as Qt's fields and
// our text views do), and only then does the command act: it replays its
// key there.
//
// A key that no widget takes is the command's own shortcut, so replaying it
// would only run the command again. The command then has nothing to act on:
// it is unavailable and does nothing. Disabled, it leaves its key to the
// focused widget as a plain key press (the sidebar's own copy and select-all
// of its rows).
//
// A menu opened from the keyboard (Alt with its letter, F10) moves the
// keyboard to the menu bar, which gives it back to the widget that held it
// once a command is chosen. Whether a command is available is asked of that
// widget meanwhile, so that the menu offers what it offers when opened with
// the mouse. Main thread only.
class FocusedEditCommand {
public:
    // Follows the keyboard from widget to widget (QApplication::focusChanged),
    // to know whom the menu bar holds it for. Called before the availability
    // is asked again on a change.
    static void keyboardMoved(QWidget* from, QWidget* to);
    // Whether the widget holding the keyboard (the one the menu bar holds it
    // for) takes the command's key.
    static bool hasTarget(QKeySequence::StandardKey command);
    // Whether the command would act now: it has a target, and for undo and
    // redo the target's history has a step to take (where the widget keeps
    // one we can ask).
    static bool isAvailable(QKeySequence::StandardKey command);
    // Replays the command's key to the widget holding the keyboard when it
    // takes the key; otherwise nothing. Never runs a command again from
    // inside itself.
    static void perform(QKeySequence::StandardKey command);
};

} // namespace quillmar
