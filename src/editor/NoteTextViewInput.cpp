// The editor's input overrides: each does the editor's own work first
// (folds, checklists, renders owed during a composition) and then hands the
// event to the multi-caret view, unless it took the event itself.

#include "editor/NoteTextView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace quillmar {

// The key goes to the base view through handleTyping, so the carets are recorded when the key
// changed the text. shiftKeyPress_ holds the Shift state for the length of that call, because
// insertNewline has no event of its own to ask.
void NoteTextView::keyPressEvent(QKeyEvent* event) {
    // Escape leaves multi-caret mode with the main selection, and goes no further.
    if (event->key() == Qt::Key_Escape) {
        setSelectedRange(selectedRange());
        event->accept();
        return;
    }
    // The old value is kept and put back below, so a key event handled inside another one does not
    // clear the outer one's Shift state.
    const bool wasShift =
        std::exchange(shiftKeyPress_, bool(event->modifiers() & Qt::ShiftModifier));
    handleTyping([&] { QMTextView::keyPressEvent(event); });
    shiftKeyPress_ = wasShift;
}

// Text from an input method does not arrive as a key press, so it needs the same caret bookkeeping
// here.
void NoteTextView::inputMethodEvent(QInputMethodEvent* event) {
    handleTyping([&] { QMTextView::inputMethodEvent(event); });
}

// Tells an edit from a mere caret move by the textChanges_ counter, without comparing text. The
// carets are read after the handler has run, so typedCarets_ holds the positions the edit left
// behind; an arrow key that changes no text leaves the earlier value alone.
void NoteTextView::handleTyping(const std::function<void()>& handle) {
    const std::uint64_t changesBefore = textChanges_;
    handle();
    if (textChanges_ != changesBefore)
        typedCarets_ = multiCursorSelectedRanges();
}

void NoteTextView::setSelectedRanges(const std::vector<Range>& ranges, SelectionAffinity affinity,
                                     bool stillSelecting) {
    // The base call comes first: the insertion caret and the layout below both depend on the
    // selection being in place already.
    QMTextView::setSelectedRanges(ranges, affinity, stillSelecting);
    updateCollapsedHeaderInsertionCaret();
    // Several carets can move, or be put back by undo, without the text
    // view's own selection changing, so the owner hears of nothing: the
    // markup they show or hide follows here.
    if (!isBusy())
        updateAttachmentLayout();
}

// The folding helper has the last word on where carets may stand. It works on QList and the base
// view on std::vector, hence the copies both ways.
std::vector<Range> NoteTextView::adjustedCursorRanges(const std::vector<Range>& proposed,
                                                      const std::vector<Range>& previous) {
    const QList<Range> adjusted =
        folding_->adjustedCursorRanges(QList<Range>(proposed.begin(), proposed.end()),
                                       QList<Range>(previous.begin(), previous.end()));
    return std::vector<Range>(adjusted.begin(), adjusted.end());
}

void NoteTextView::toggleHeaderFold(const MessageAttachmentPointer& attachment) {
    folding_->toggleHeaderFold(attachment);
}

void NoteTextView::revealRange(Range range) {
    folding_->revealRange(range);
}

// --- Text input -----------------------------------------------------------------------------

void NoteTextView::unfoldBeforeInserting(const QString& text) {
    folding_->openFolds(folding_->collapsedHeadersAffected(text), true);
}

// With rendering off this is the base insertion and nothing more. Otherwise the folding helper may
// take the text itself; if it does not, the affected folds are opened, the text goes in, and a
// collapsed header that was involved gets a fresh render.
void NoteTextView::insertText(const QString& text, Range replacementRange) {
    if (!rendersMarkdown_) {
        QMTextView::insertText(text, replacementRange);
        return;
    }
    if (folding_->insertAfterCollapsedHeader(text))
        return;
    // All three are read before the insertion, which moves the caret and can change the folding
    // state they come from.
    const auto pending = folding_->validPendingCollapsedHeaderInsertion();
    const auto caret = folding_->singleCaretLocation();
    const auto saved = folding_->collapsedHeaderInsertionBlockID();
    if (!pending)
        unfoldBeforeInserting(text);
    QMTextView::insertText(text, replacementRange);
    // The folds were left closed for a pending insertion, so the edit is settled here, after the
    // fact. It needs a single caret location from before the insertion; without one, control goes
    // on to the saved block below.
    if (pending && caret) {
        // Taken before the render, so the folding helper gets the selection as the insertion left
        // it.
        const std::vector<Range> selection = selectedRanges();
        rerenderDocument(true);
        const QList<MDHeaderBlock>& blocks = folding_->renderedHeaderBlocks();
        // The render can replace the header blocks and the edit can move them, so the header is
        // found again by its id, not by its position or an old reference.
        const auto block =
            std::find_if(blocks.cbegin(), blocks.cend(),
                         [&](const MDHeaderBlock& b) { return b.id == pending->blockID; });
        if (block != blocks.cend())
            folding_->finishCollapsedHeaderEdit(*block, *caret, text.size(), text,
                                                QList<Range>(selection.begin(), selection.end()),
                                                false, true);
        else
            folding_->clearPendingCollapsedHeaderInsertion();
        return;
    }
    // The id is written back before the render, so the render already sees which header the
    // insertion caret belongs to.
    if (saved) {
        folding_->setCollapsedHeaderInsertionBlockID(*saved);
        rerenderDocument(true);
    }
}

void NoteTextView::insertNewline() {
    if (!rendersMarkdown_) {
        QMTextView::insertNewline();
        return;
    }
    // The same order as in insertText: the folding helper is asked first, before any fold is
    // opened for the newline.
    if (folding_->insertAfterCollapsedHeader(QStringLiteral("\n")))
        return;
    // Shift+Enter skips the checklist and gives an ordinary newline, as does a caret for which
    // there is no continuation.
    if (!shiftKeyPress_) {
        if (const std::optional<QString> continuation = checklistContinuation()) {
            // Goes through this class's insertText, which opens folds and renders again by itself;
            // that is why this path returns before the unfolding below.
            insertText(*continuation);
            return;
        }
    }
    // Read before the folds are opened, since opening them can change it.
    const auto saved = folding_->collapsedHeaderInsertionBlockID();
    unfoldBeforeInserting(QStringLiteral("\n"));
    QMTextView::insertNewline();
    if (saved) {
        folding_->setCollapsedHeaderInsertionBlockID(*saved);
        rerenderDocument(true);
    }
}

// --- Deletion -----------------------------------------------------------------------------------

// Every deletion first opens the folds its first character reaches into,
// then runs the multi-caret command on the unfolded text.
void NoteTextView::deleteForward() {
    // The flag gives the direction: true here, false for the backward commands. The unfolding has
    // to come first, because the base command deletes at the carets as they stand when it runs.
    folding_->unfoldHeadersBeforeDeletion(true);
    MultiCursorTextView::deleteForward();
}

void NoteTextView::deleteBackward() {
    folding_->unfoldHeadersBeforeDeletion(false);
    MultiCursorTextView::deleteBackward();
}

void NoteTextView::deleteSelection() {
    // A selection has no direction, and is unfolded with the same flag as a forward deletion.
    folding_->unfoldHeadersBeforeDeletion(true);
    MultiCursorTextView::deleteSelection();
}

void NoteTextView::deleteWordForward() {
    folding_->unfoldHeadersBeforeDeletion(true);
    MultiCursorTextView::deleteWordForward();
}

void NoteTextView::deleteWordBackward() {
    folding_->unfoldHeadersBeforeDeletion(false);
    MultiCursorTextView::deleteWordBackward();
}

void NoteTextView::deleteToEndOfParagraph() {
    folding_->unfoldHeadersBeforeDeletion(true);
    MultiCursorTextView::deleteToEndOfParagraph();
}

void NoteTextView::deleteToBeginningOfParagraph() {
    folding_->unfoldHeadersBeforeDeletion(false);
    MultiCursorTextView::deleteToBeginningOfParagraph();
}

void NoteTextView::deleteToEndOfLine() {
    folding_->unfoldHeadersBeforeDeletion(true);
    MultiCursorTextView::deleteToEndOfLine();
}

void NoteTextView::deleteToBeginningOfLine() {
    folding_->unfoldHeadersBeforeDeletion(false);
    MultiCursorTextView::deleteToBeginningOfLine();
}

void NoteTextView::deleteBackwardByDecomposingPreviousCharacter() {
    folding_->unfoldHeadersBeforeDeletion(false);
    MultiCursorTextView::deleteBackwardByDecomposingPreviousCharacter();
}

// --- Input methods ------------------------------------------------------------------------------

void NoteTextView::afterMarkedTextChange(bool wasChanging) {
    // Only the outermost change pays the layout that is owed. If the base setMarkedText calls
    // unmarkText, the inner call gets true, puts true back and does nothing more; the outer one
    // gets false and goes on. While text is still marked the debt stays, until a later change
    // leaves nothing marked.
    isChangingMarkedText_ = wasChanging;
    if (!wasChanging && !hasMarkedText() &&
        (hasDeferredMarkedTextUpdate_ || needsAttachmentLayoutUpdate_))
        updateAttachmentLayout();
}

void NoteTextView::setMarkedText(const QString& text, Range selectedRange, Range replacementRange) {
    const bool wasChanging = std::exchange(isChangingMarkedText_, true);
    // Set before the base call, so whatever that call sets off already finds the update recorded
    // as owed.
    hasDeferredMarkedTextUpdate_ = true;
    QMTextView::setMarkedText(text, selectedRange, replacementRange);
    afterMarkedTextChange(wasChanging);
}

void NoteTextView::unmarkText() {
    const bool wasChanging = std::exchange(isChangingMarkedText_, true);
    QMTextView::unmarkText();
    afterMarkedTextChange(wasChanging);
}

// --- Frame and drawing ---------------------------------------------------------------------------

void NoteTextView::setFrameSize(const QSizeF& size) {
    // Read first, because the base call replaces it and the test below needs both sizes.
    const QSizeF previous = frameSize();
    QMTextView::setFrameSize(size);
    if (size == previous || !(isFormatted_ || hasDeferredMarkedTextUpdate_))
        return;
    // A new width can wrap the lines differently, so the attachments are laid out again; a new
    // height leaves the wrapping alone. Going from 600x400 to 600x500 only queues an overlay pass,
    // going to 500x400 does the full layout.
    if (size.width() != previous.width()) {
        needsAttachmentLayoutUpdate_ = true;
        updateAttachmentLayout();
    } else {
        scheduleOverlayPaint();
    }
}

void NoteTextView::setTextContainerInset(QSizeF inset) {
    // The origin is compared, not the inset, because the widgets are placed from the origin.
    const QPointF previous = textContainerOrigin();
    QMTextView::setTextContainerInset(inset);
    if (textContainerOrigin() == previous || !(isFormatted_ || hasDeferredMarkedTextUpdate_))
        return;
    // The widgets stand at the text's origin: they move with it now (when the
    // find bar's replace row takes room above the text, say), not at the next
    // edit.
    if (isBusy())
        scheduleOverlayPaint();
    else
        updateAttachmentsIfNeeded();
}

// Any number of requests before the event loop runs again end in one queued call. viewWillDraw or
// viewDidUnhide may do the work sooner; they clear the flag, and the queued call then finds
// nothing to do.
void NoteTextView::scheduleOverlayPaint() {
    if (needsOverlayPaint_)
        return;
    needsOverlayPaint_ = true;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<NoteTextView>(this)] {
            if (!self || !self->needsOverlayPaint_)
                return;
            // Cleared before the update, so a request made during the update queues a new call and
            // is not swallowed.
            self->needsOverlayPaint_ = false;
            if (!self->isBusy())
                self->updateAttachmentsIfNeeded();
        },
        Qt::QueuedConnection);
}

void NoteTextView::viewWillDraw() {
    // Comes before the widgets are placed, since their frames are read from the text layout.
    layOutDeferredRanges();
    // Does the queued work now, so the widgets are in place for this very drawing pass.
    if (needsOverlayPaint_) {
        needsOverlayPaint_ = false;
        if (!isBusy())
            updateAttachmentsIfNeeded();
    }
    QMTextView::viewWillDraw();
}

void NoteTextView::viewDidUnhide() {
    QMTextView::viewDidUnhide();
    if (needsOverlayPaint_) {
        needsOverlayPaint_ = false;
        if (!isBusy())
            updateAttachmentsIfNeeded();
    }
}

void NoteTextView::prepareContentInRect(const QRectF& rect) {
    // Saved and put back, not simply cleared, so a nested call leaves the flag raised for the
    // outer one.
    const bool wasPreparing = std::exchange(isPreparingContent_, true);
    QMTextView::prepareContentInRect(rect);
    isPreparingContent_ = wasPreparing;
}

} // namespace quillmar
