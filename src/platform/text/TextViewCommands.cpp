// The standard editing commands of TextView, with one selection: caret
// movements and their selection-extending forms, deletions, insertions, case
// changes, the clipboard and undo.

#include "platform/core/TextBoundaries.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextStorage.h"
#include "platform/text/TextView.h"
#include "platform/text/UndoManager.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <algorithm>

namespace quillmar {

namespace {

constexpr char16_t LineSeparator = 0x2028;
constexpr char16_t FormFeed = 0x000C;

} // namespace

// --- Positions -----------------------------------------------------------------------

std::int64_t TextView::previousCluster(std::int64_t index) const {
    if (index <= 0)
        return 0;
    return composedCharacterSequencesAround(characters(), Range(index - 1, 1)).location;
}

std::int64_t TextView::nextCluster(std::int64_t index) const {
    const std::int64_t length = textLength();
    if (index >= length)
        return length;
    return composedCharacterSequencesAround(characters(), Range(index, 1)).end();
}

Range TextView::paragraphRangeAt(std::int64_t index) const {
    TextStorage* storage = textStorage();
    return storage ? storage->paragraphRange(Range(index, 0)) : Range();
}

std::int64_t TextView::paragraphStartBefore(std::int64_t index) const {
    return paragraphRangeAt(index).location;
}

std::int64_t TextView::paragraphEndAfter(std::int64_t index) const {
    const SplitText text = characters();
    std::int64_t end = paragraphRangeAt(index).end();
    while (end > index && end > 0 && isParagraphSeparator(text[end - 1].unicode()))
        --end;
    return std::max(end, index);
}

// The line fragment's characters without its line end; an index at the very
// end of a wrapped line (upstream) belongs to the line it ends.
Range TextView::lineRangeAt(std::int64_t index, bool upstream) {
    LayoutManager* manager = layoutManager();
    const std::int64_t length = textLength();
    if (!manager || length == 0)
        return Range(0, 0);
    if (index >= length) {
        if (isParagraphSeparator(characters()[length - 1].unicode()))
            return Range(length, 0);
        index = length - 1;
    } else if (upstream && index > 0 && !isParagraphSeparator(characters()[index - 1].unicode())) {
        Range line;
        manager->lineFragmentRectForGlyphAtIndex(index, &line);
        if (line.location == index)
            index -= 1;
    }
    Range line;
    manager->lineFragmentRectForGlyphAtIndex(index, &line);
    // Read after the layout above, which may have gathered the text.
    const SplitText text = characters();
    std::int64_t end = line.end();
    while (end > line.location &&
           (isParagraphSeparator(text[end - 1].unicode()) || text[end - 1] == QChar(LineSeparator)))
        --end;
    return Range::fromBounds(line.location, end);
}

// The insertion index the distance above (negative) or below the caret line,
// at the remembered goal column.
std::int64_t TextView::verticalMove(std::int64_t from, double distance) {
    LayoutManager* manager = layoutManager();
    const std::int64_t length = textLength();
    if (!manager)
        return from;
    const QRectF caret = manager->boundingRectForGlyphRange(Range(from, 0), container_);
    if (!goalX_)
        goalX_ = caret.x();
    const double y = distance < 0 ? caret.top() + distance : caret.bottom() + distance;
    if (y < 0)
        return 0;
    if (y >= manager->usedRectForTextContainer(container_).height())
        return length;
    return characterIndexForInsertionAtPoint(QPointF(*goalX_, y) + textContainerOrigin());
}

// --- Movement ----------------------------------------------------------------------------

void TextView::moveHeadVertically(std::int64_t index, bool extend) {
    keepGoalColumn_ = true;
    moveHead(index, extend);
    keepGoalColumn_ = false;
}

void TextView::moveLeft() {
    moveBackward();
}
void TextView::moveRight() {
    moveForward();
}

void TextView::moveBackward() {
    const Range selection = selectedRange();
    moveHead(selection.isEmpty() ? previousCluster(selection.location) : selection.location, false);
}

void TextView::moveForward() {
    const Range selection = selectedRange();
    moveHead(selection.isEmpty() ? nextCluster(selection.location) : selection.end(), false);
}

void TextView::moveWordLeft() {
    moveWordBackward();
}
void TextView::moveWordRight() {
    moveWordForward();
}

void TextView::moveWordBackward() {
    moveHead(previousWordStart(string(), selectedRange().location), false);
}

void TextView::moveWordForward() {
    moveHead(nextWordEnd(string(), selectedRange().end()), false);
}

void TextView::moveUp() {
    const Range selection = selectedRange();
    const std::int64_t from = selection.location;
    const std::int64_t target = verticalMove(from, -1);
    moveHeadVertically(target, false);
}

void TextView::moveDown() {
    const std::int64_t target = verticalMove(selectedRange().end(), 1);
    moveHeadVertically(target, false);
}

void TextView::moveToBeginningOfLine() {
    moveHead(
        lineRangeAt(selectedRange().location, affinity_ == SelectionAffinity::Upstream).location,
        false);
}

void TextView::moveToEndOfLine() {
    const Range line = lineRangeAt(selectedRange().end(), affinity_ == SelectionAffinity::Upstream);
    moveHead(line.end(), false);
    affinity_ = SelectionAffinity::Upstream;
}

void TextView::moveToLeftEndOfLine() {
    moveToBeginningOfLine();
}
void TextView::moveToRightEndOfLine() {
    moveToEndOfLine();
}

void TextView::moveToBeginningOfParagraph() {
    moveHead(paragraphStartBefore(selectedRange().location), false);
}

void TextView::moveToEndOfParagraph() {
    moveHead(paragraphEndAfter(selectedRange().end()), false);
}

void TextView::moveToBeginningOfDocument() {
    moveHead(0, false);
}

void TextView::moveToEndOfDocument() {
    moveHead(textLength(), false);
}

void TextView::pageUp() {
    const double page = verticalPageScroll();
    const std::int64_t target = verticalMove(selectedRange().location, -page);
    verticalScrollBar()->setValue(verticalScrollBar()->value() - int(page));
    moveHeadVertically(target, false);
}

void TextView::pageDown() {
    const double page = verticalPageScroll();
    const std::int64_t target = verticalMove(selectedRange().end(), page);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(page));
    moveHeadVertically(target, false);
}

void TextView::moveLeftAndModifySelection() {
    moveBackwardAndModifySelection();
}
void TextView::moveRightAndModifySelection() {
    moveForwardAndModifySelection();
}

void TextView::moveBackwardAndModifySelection() {
    moveHead(previousCluster(head_), true);
}

void TextView::moveForwardAndModifySelection() {
    moveHead(nextCluster(head_), true);
}

void TextView::moveWordLeftAndModifySelection() {
    moveWordBackwardAndModifySelection();
}
void TextView::moveWordRightAndModifySelection() {
    moveWordForwardAndModifySelection();
}

void TextView::moveWordBackwardAndModifySelection() {
    moveHead(previousWordStart(string(), head_), true);
}

void TextView::moveWordForwardAndModifySelection() {
    moveHead(nextWordEnd(string(), head_), true);
}

void TextView::moveUpAndModifySelection() {
    const std::int64_t target = verticalMove(head_, -1);
    moveHeadVertically(target, true);
}

void TextView::moveDownAndModifySelection() {
    const std::int64_t target = verticalMove(head_, 1);
    moveHeadVertically(target, true);
}

void TextView::moveToBeginningOfLineAndModifySelection() {
    moveHead(lineRangeAt(head_, head_ > anchor_).location, true);
}

void TextView::moveToEndOfLineAndModifySelection() {
    moveHead(lineRangeAt(head_, head_ > anchor_).end(), true);
}

void TextView::moveToLeftEndOfLineAndModifySelection() {
    moveToBeginningOfLineAndModifySelection();
}
void TextView::moveToRightEndOfLineAndModifySelection() {
    moveToEndOfLineAndModifySelection();
}

void TextView::moveToBeginningOfParagraphAndModifySelection() {
    moveHead(paragraphStartBefore(head_), true);
}

void TextView::moveToEndOfParagraphAndModifySelection() {
    moveHead(paragraphEndAfter(head_), true);
}

void TextView::moveParagraphBackwardAndModifySelection() {
    const std::int64_t start = paragraphStartBefore(head_);
    moveHead(start == head_ && head_ > 0 ? paragraphStartBefore(head_ - 1) : start, true);
}

void TextView::moveParagraphForwardAndModifySelection() {
    const std::int64_t end = paragraphEndAfter(head_);
    moveHead(end == head_ ? paragraphEndAfter(paragraphRangeAt(head_).end()) : end, true);
}

void TextView::moveToBeginningOfDocumentAndModifySelection() {
    moveHead(0, true);
}

void TextView::moveToEndOfDocumentAndModifySelection() {
    moveHead(textLength(), true);
}

void TextView::pageUpAndModifySelection() {
    const double page = verticalPageScroll();
    const std::int64_t target = verticalMove(head_, -page);
    verticalScrollBar()->setValue(verticalScrollBar()->value() - int(page));
    moveHeadVertically(target, true);
}

void TextView::pageDownAndModifySelection() {
    const double page = verticalPageScroll();
    const std::int64_t target = verticalMove(head_, page);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(page));
    moveHeadVertically(target, true);
}

void TextView::scrollPageUp() {
    verticalScrollBar()->setValue(verticalScrollBar()->value() - int(verticalPageScroll()));
}

void TextView::scrollPageDown() {
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(verticalPageScroll()));
}

void TextView::scrollToBeginningOfDocument() {
    verticalScrollBar()->setValue(0);
}

void TextView::scrollToEndOfDocument() {
    sizeToFit();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// --- Selection commands -----------------------------------------------------------------------

void TextView::selectAll() {
    anchor_ = 0;
    head_ = textLength();
    setSelectedRanges({Range(0, textLength())}, SelectionAffinity::Downstream, false);
}

void TextView::selectWord() {
    const Range word = selectionRangeForProposedRange(selectedRange(), SelectionGranularity::Word);
    selectFromAnchor(word.location, word.end());
}

void TextView::selectParagraph() {
    const Range paragraph =
        selectionRangeForProposedRange(selectedRange(), SelectionGranularity::Paragraph);
    selectFromAnchor(paragraph.location, paragraph.end());
}

// --- Insertion --------------------------------------------------------------------------------

void TextView::insertNewline() {
    insertText(QStringLiteral("\n"));
}
void TextView::insertParagraphSeparator() {
    insertText(QStringLiteral("\n"));
}
void TextView::insertLineBreak() {
    insertText(QString(QChar(LineSeparator)));
}
void TextView::insertContainerBreak() {
    insertText(QString(QChar(FormFeed)));
}
void TextView::insertTab() {
    insertText(QStringLiteral("\t"));
}
void TextView::insertTabIgnoringFieldEditor() {
    insertText(QStringLiteral("\t"));
}
void TextView::insertBacktab() {}
void TextView::indent() {}
void TextView::insertSingleQuoteIgnoringSubstitution() {
    insertText(QStringLiteral("'"));
}
void TextView::insertDoubleQuoteIgnoringSubstitution() {
    insertText(QStringLiteral("\""));
}

// --- Deletion ------------------------------------------------------------------------------------

Range TextView::deletionRange(Range caretRange) const {
    const Range selection = selectedRange();
    return selection.isEmpty() ? caretRange : selection;
}

void TextView::deleteRange(Range range) {
    if (range.isEmpty()) {
        QApplication::beep();
        return;
    }
    if (replaceCharacters(range, QString())) {
        setSelectedRange(Range(range.location, 0));
        scrollRangeToVisible(selectedRange());
    }
}

void TextView::deleteForward() {
    const std::int64_t caret = selectedRange().location;
    deleteRange(deletionRange(Range::fromBounds(caret, nextCluster(caret))));
}

void TextView::deleteBackward() {
    const std::int64_t caret = selectedRange().location;
    deleteRange(deletionRange(Range::fromBounds(previousCluster(caret), caret)));
}

void TextView::deleteSelection() {
    deleteRange(selectedRange());
}

void TextView::deleteWordForward() {
    const std::int64_t caret = selectedRange().location;
    deleteRange(deletionRange(Range::fromBounds(caret, nextWordEnd(string(), caret))));
}

void TextView::deleteWordBackward() {
    const std::int64_t caret = selectedRange().location;
    deleteRange(deletionRange(Range::fromBounds(previousWordStart(string(), caret), caret)));
}

void TextView::deleteToEndOfParagraph() {
    const std::int64_t caret = selectedRange().location;
    std::int64_t end = paragraphEndAfter(caret);
    // At the paragraph's end the line break itself goes.
    if (end == caret)
        end = paragraphRangeAt(caret).end();
    deleteRange(deletionRange(Range::fromBounds(caret, std::max(end, caret))));
}

void TextView::deleteToBeginningOfParagraph() {
    const std::int64_t caret = selectedRange().location;
    const std::int64_t start = paragraphStartBefore(caret);
    deleteRange(deletionRange(start == caret ? Range::fromBounds(previousCluster(caret), caret)
                                             : Range::fromBounds(start, caret)));
}

void TextView::deleteToEndOfLine() {
    const std::int64_t caret = selectedRange().location;
    const Range line = lineRangeAt(caret, false);
    const std::int64_t end = line.end() > caret ? line.end() : nextCluster(caret);
    deleteRange(deletionRange(Range::fromBounds(caret, end)));
}

void TextView::deleteToBeginningOfLine() {
    const std::int64_t caret = selectedRange().location;
    const Range line = lineRangeAt(caret, true);
    const std::int64_t start = line.location < caret ? line.location : previousCluster(caret);
    deleteRange(deletionRange(Range::fromBounds(start, caret)));
}

void TextView::deleteBackwardByDecomposingPreviousCharacter() {
    const Range selection = selectedRange();
    if (!selection.isEmpty() || selection.location == 0) {
        deleteBackward();
        return;
    }
    // Only the last code point of the previous character: its last mark goes.
    const SplitText text = characters();
    const std::int64_t caret = selection.location;
    const std::int64_t width =
        caret >= 2 && text[caret - 1].isLowSurrogate() && text[caret - 2].isHighSurrogate() ? 2 : 1;
    deleteRange(Range::fromBounds(caret - width, caret));
}

// --- Transposing and case
// -------------------------------------------------------------------------

void TextView::transpose() {
    const Range selection = selectedRange();
    const QString& text = string();
    if (!selection.isEmpty() || text.size() < 2 || selection.location == 0) {
        QApplication::beep();
        return;
    }
    std::int64_t caret = selection.location;
    // At the end of a line the two characters before the caret swap.
    if (caret >= text.size() || isParagraphSeparator(text[caret].unicode()))
        caret = previousCluster(caret);
    const std::int64_t first = previousCluster(caret);
    const std::int64_t end = nextCluster(caret);
    if (first == caret || end == caret) {
        QApplication::beep();
        return;
    }
    const QString swapped = text.mid(caret, end - caret) + text.mid(first, caret - first);
    if (replaceCharacters(Range::fromBounds(first, end), swapped))
        setSelectedRange(Range(end, 0));
}

void TextView::changeCaseOfWord(int mode) {
    const Range selection = selectedRange();
    const QString& text = string();
    const Range range =
        selection.isEmpty()
            ? Range::fromBounds(selection.location, nextWordEnd(text, selection.location))
            : selection;
    if (range.isEmpty()) {
        QApplication::beep();
        return;
    }
    QString changed = text.mid(range.location, range.length);
    if (mode == 0) {
        changed = changed.toUpper();
    } else if (mode == 1) {
        changed = changed.toLower();
    } else {
        // Each word starts upper case and goes on lower case.
        changed = changed.toLower();
        std::int64_t index = 0;
        while (index < changed.size()) {
            const Range word = wordSegment(changed, index);
            if (word.isEmpty())
                break;
            const Range first = rangeOfComposedCharacterSequence(changed, word.location);
            changed.replace(first.location, first.length,
                            changed.mid(first.location, first.length).toUpper());
            index = word.end();
        }
    }
    if (replaceCharacters(range, changed))
        setSelectedRange(selection.isEmpty() ? Range(range.location + changed.size(), 0)
                                             : Range(range.location, changed.size()));
}

void TextView::uppercaseWord() {
    changeCaseOfWord(0);
}
void TextView::lowercaseWord() {
    changeCaseOfWord(1);
}
void TextView::capitalizeWord() {
    changeCaseOfWord(2);
}

// --- Clipboard and undo --------------------------------------------------------------------------

void TextView::copy() {
    QStringList parts;
    for (const Range range : selectedRanges_) {
        if (!range.isEmpty())
            parts.append(string().mid(range.location, range.length));
    }
    if (parts.isEmpty()) {
        QApplication::beep();
        return;
    }
    QGuiApplication::clipboard()->setText(parts.join(u'\n'));
}

void TextView::cut() {
    if (selectedRange().isEmpty()) {
        QApplication::beep();
        return;
    }
    copy();
    const std::vector<Range> ranges = selectedRanges_;
    undoManager_->beginUndoGrouping();
    std::int64_t caret = ranges.front().location;
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        if (!range->isEmpty() && replaceCharacters(*range, QString()))
            caret = range->location;
    }
    undoManager_->endUndoGrouping();
    setSelectedRange(Range(caret, 0));
}

void TextView::paste() {
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty() || !editable_) {
        QApplication::beep();
        return;
    }
    breakTypingRun();
    const Range range = selectedRange();
    if (replaceAttributed(range, AttributedString(text, typingAttributes_))) {
        setSelectedRange(Range(range.location + text.size(), 0));
        scrollRangeToVisible(selectedRange());
    }
}

void TextView::cancelOperation() {}

void TextView::undo() {
    breakTypingRun();
    if (!undoManager_->canUndo()) {
        QApplication::beep();
        return;
    }
    undoManager_->undo();
}

void TextView::redo() {
    breakTypingRun();
    if (!undoManager_->canRedo()) {
        QApplication::beep();
        return;
    }
    undoManager_->redo();
}

} // namespace quillmar
