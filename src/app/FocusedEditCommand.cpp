#include "app/FocusedEditCommand.h"

#include "platform/text/TextView.h"
#include "platform/text/UndoManager.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTextEdit>
#include <optional>
#include <utility>

namespace quillmar {

namespace {

// The key a command replays; none for a command without one here.
std::optional<QKeyCombination> commandKey(QKeySequence::StandardKey command) {
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(command);
    if (bindings.isEmpty()) {
        return std::nullopt;
    }
    return bindings.first()[0];
}

// While the menu bar holds the keyboard: the widget it holds it for.
QPointer<QWidget>& keyboardLentToMenuBarBy() {
    static QPointer<QWidget> lender;
    return lender;
}

// The widget holding the keyboard, or the one the menu bar holds it for.
QWidget* keyboardHolder() {
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QMenuBar*>(focus) && keyboardLentToMenuBarBy()) {
        return keyboardLentToMenuBarBy();
    }
    return focus;
}

// The widget when it, or one of the widgets around it, takes the command's
// key before the window's shortcuts; otherwise none. The override event
// travels up the parents just as that of a real key press does.
QWidget* widgetTakingKey(QKeySequence::StandardKey command, QWidget* focus) {
    const std::optional<QKeyCombination> key = commandKey(command);
    if (!focus || !key) {
        return nullptr;
    }
    QKeyEvent override(QEvent::ShortcutOverride, key->key(), key->keyboardModifiers());
    override.ignore();
    QCoreApplication::sendEvent(focus, &override);
    return override.isAccepted() ? focus : nullptr;
}

// Whether undo and redo have a step to take in the widget: text views and
// fields answer from their histories; any other widget that takes the keys
// answers them in its own way, so both count as possible.
std::pair<bool, bool> undoAndRedo(QWidget* widget) {
    // A scroll area's viewport takes the focus for the view around it.
    auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
    QWidget* target = area && area->viewport() == widget ? area : widget;
    if (auto* text = qobject_cast<TextView*>(target)) {
        return {text->undoManager()->canUndo(), text->undoManager()->canRedo()};
    }
    if (auto* field = qobject_cast<QLineEdit*>(target)) {
        return {field->isUndoAvailable(), field->isRedoAvailable()};
    }
    if (auto* edit = qobject_cast<QTextEdit*>(target)) {
        return {edit->document()->isUndoAvailable(), edit->document()->isRedoAvailable()};
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(target)) {
        return {edit->document()->isUndoAvailable(), edit->document()->isRedoAvailable()};
    }
    return {true, true};
}

} // namespace

void FocusedEditCommand::keyboardMoved(QWidget* from, QWidget* to) {
    if (!qobject_cast<QMenuBar*>(to)) {
        keyboardLentToMenuBarBy() = nullptr;
    } else if (!qobject_cast<QMenuBar*>(from)) {
        keyboardLentToMenuBarBy() = from;
    }
}

bool FocusedEditCommand::hasTarget(QKeySequence::StandardKey command) {
    return widgetTakingKey(command, keyboardHolder()) != nullptr;
}

bool FocusedEditCommand::isAvailable(QKeySequence::StandardKey command) {
    QWidget* target = widgetTakingKey(command, keyboardHolder());
    if (!target) {
        return false;
    }
    if (command == QKeySequence::Undo) {
        return undoAndRedo(target).first;
    }
    if (command == QKeySequence::Redo) {
        return undoAndRedo(target).second;
    }
    return true;
}

void FocusedEditCommand::perform(QKeySequence::StandardKey command) {
    // Only a widget that takes the key gets it, so the replayed key never
    // reaches the shortcut that runs this; the flag keeps that true even for
    // a widget that would change its mind between two asks. A command chosen
    // in a menu finds the keyboard given back already; its key pressed while
    // the menu bar still holds the keyboard acts on nothing.
    static bool performing = false;
    const QPointer<QWidget> target =
        performing ? nullptr : widgetTakingKey(command, QApplication::focusWidget());
    if (!target) {
        return;
    }
    const QScopedValueRollback guard(performing, true);
    const QKeyCombination key = *commandKey(command);
    QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
    QCoreApplication::sendEvent(target, &press);
    // An undo may rebuild the widget that took the press.
    if (!target) {
        return;
    }
    QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers());
    QCoreApplication::sendEvent(target, &release);
}

} // namespace quillmar
