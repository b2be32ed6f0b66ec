/*
 * Turns a key press into the name of an editing command by a chain of tests in which the first
 * match wins. One excluded shortcut comes first, then a table of Qt's standard keys, then standard
 * keys handled one by one, and last plain key codes that the standard keys may not cover. An empty
 * string at any stage means that no command applies.
 */
#include "platform/text/KeyBindings.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <array>
#include <utility>

namespace quillmar {

QString commandForKeyEvent(const QKeyEvent& event) {
    using Key = QKeySequence::StandardKey;
    // Built once, on the first call. The size is part of the type, so it has to follow the number
    // of pairs: a larger one would leave entries without a command name at the end.
    static const std::array<std::pair<Key, const char*>, 38> standard = {{
        {QKeySequence::MoveToNextChar, "moveRight"},
        {QKeySequence::MoveToPreviousChar, "moveLeft"},
        {QKeySequence::MoveToNextWord, "moveWordRight"},
        {QKeySequence::MoveToPreviousWord, "moveWordLeft"},
        {QKeySequence::MoveToNextLine, "moveDown"},
        {QKeySequence::MoveToPreviousLine, "moveUp"},
        {QKeySequence::MoveToStartOfLine, "moveToBeginningOfLine"},
        {QKeySequence::MoveToEndOfLine, "moveToEndOfLine"},
        {QKeySequence::MoveToStartOfBlock, "moveToBeginningOfParagraph"},
        {QKeySequence::MoveToEndOfBlock, "moveToEndOfParagraph"},
        {QKeySequence::MoveToStartOfDocument, "moveToBeginningOfDocument"},
        {QKeySequence::MoveToEndOfDocument, "moveToEndOfDocument"},
        {QKeySequence::MoveToNextPage, "pageDown"},
        {QKeySequence::MoveToPreviousPage, "pageUp"},
        {QKeySequence::SelectNextChar, "moveRightAndModifySelection"},
        {QKeySequence::SelectPreviousChar, "moveLeftAndModifySelection"},
        {QKeySequence::SelectNextWord, "moveWordRightAndModifySelection"},
        {QKeySequence::SelectPreviousWord, "moveWordLeftAndModifySelection"},
        {QKeySequence::SelectNextLine, "moveDownAndModifySelection"},
        {QKeySequence::SelectPreviousLine, "moveUpAndModifySelection"},
        {QKeySequence::SelectStartOfLine, "moveToBeginningOfLineAndModifySelection"},
        {QKeySequence::SelectEndOfLine, "moveToEndOfLineAndModifySelection"},
        {QKeySequence::SelectStartOfBlock, "moveToBeginningOfParagraphAndModifySelection"},
        {QKeySequence::SelectEndOfBlock, "moveToEndOfParagraphAndModifySelection"},
        {QKeySequence::SelectStartOfDocument, "moveToBeginningOfDocumentAndModifySelection"},
        {QKeySequence::SelectEndOfDocument, "moveToEndOfDocumentAndModifySelection"},
        {QKeySequence::SelectNextPage, "pageDownAndModifySelection"},
        {QKeySequence::SelectPreviousPage, "pageUpAndModifySelection"},
        {QKeySequence::SelectAll, "selectAll"},
        {QKeySequence::Delete, "deleteForward"},
        {QKeySequence::Backspace, "deleteBackward"},
        {QKeySequence::DeleteEndOfWord, "deleteWordForward"},
        {QKeySequence::DeleteStartOfWord, "deleteWordBackward"},
        {QKeySequence::DeleteEndOfLine, "deleteToEndOfLine"},
        {QKeySequence::Copy, "copy"},
        {QKeySequence::Cut, "cut"},
        {QKeySequence::Paste, "paste"},
        {QKeySequence::Undo, "undo"},
    }};
    // Other flags, such as the one Qt sets for keypad keys, are masked out so that the exact
    // comparisons below are not upset by them.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Qt's X11 tables also give Ctrl+E to the end of the line, as Emacs does;
    // here it is the Edit menu's Use Selection for Find, which needs the text's
    // selection, and End reaches the end of the line on every desktop.
    if (event.key() == Qt::Key_E && modifiers == Qt::ControlModifier)
        return QString();
    // matches() knows the platform's bindings, so one entry can stand for several key
    // combinations. Because this loop returns at once, the later tests see only what the table did
    // not claim.
    for (const auto& [key, command] : standard) {
        if (event.matches(key))
            return QString::fromLatin1(command);
    }
    if (event.matches(QKeySequence::Redo))
        return QStringLiteral("redo");
    // In Qt's bindings these are Enter and Shift+Enter; both give the same command here.
    if (event.matches(QKeySequence::InsertParagraphSeparator) ||
        event.matches(QKeySequence::InsertLineSeparator))
        return QStringLiteral("insertNewline");
    if (event.matches(QKeySequence::Cancel))
        return QStringLiteral("cancelOperation");

    // From here on the raw key code decides, and modifiers have to be checked by hand.
    switch (event.key()) {
    case Qt::Key_Tab:
        // With a modifier held, Tab is no command: Ctrl+Tab gives an empty string instead of
        // inserting a tab.
        return modifiers == Qt::NoModifier ? QStringLiteral("insertTab") : QString();
    case Qt::Key_Backtab:
        // Qt reports Shift+Tab as this key of its own, so Shift is not asked for.
        return QStringLiteral("insertBacktab");
    case Qt::Key_Backspace:
        // Qt's standard Backspace sequence exists on macOS only; Shift+Backspace
        // deletes like Backspace.
        return modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier
                   ? QStringLiteral("deleteBackward")
                   : QString();
    default:
        return QString();
    }
}

} // namespace quillmar
