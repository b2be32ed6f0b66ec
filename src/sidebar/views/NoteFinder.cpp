/*
 * Runs the find query over the text view's string, keeps the resulting ranges and works out the
 * current match from the selection. A query goes through search() to runSearch(), which rebuilds
 * the matches, may reveal one and repaints the highlights; character edits come back to
 * runSearch() through a queued refresh. Stepping moves the selection, while replacements go
 * through apply(), which edits the storage and then searches again. Highlights are painted only
 * between beginFinding() and endFinding(), so a search made outside them fills the matches but
 * shows nothing.
 */
#include "sidebar/views/NoteFinder.h"

#include "platform/text/TextStorage.h"
#include "sidebar/views/FindMatches.h"
#include "textkit/QMTextView.h"

#include <QApplication>

namespace quillmar {

NoteFinder::NoteFinder(QMTextView* textView, QWidget* replaceHostView, QObject* parent)
    : ContentFinder(parent)
    , textView_(textView)
    , replaceHostView_(replaceHostView) {
    if (textView && textView->textStorage())
        connect(textView->textStorage(), &TextStorage::didProcessEditing, this,
                [this](TextStorage::EditMask mask) { textDidProcessEditing(int(mask)); });
}

// The overlay pointer clears itself when the view has already destroyed the overlay, and deleting
// null does nothing.
NoteFinder::~NoteFinder() {
    delete overlay_;
}

bool NoteFinder::canFind() const {
    return textView_ && textView_->isSelectable();
}

bool NoteFinder::canReplace() const {
    return textView_ && textView_->isEditable();
}

// The current match is not stored but looked up from the selection on each call, so the answer
// changes as soon as the selection moves.
std::optional<qsizetype> NoteFinder::currentMatchIndex() const {
    if (!textView_)
        return std::nullopt;
    const auto index = find_matches::indexOfMatch(matches_, textView_->selectedRange());
    return index ? std::optional<qsizetype>(qsizetype(*index)) : std::nullopt;
}

std::optional<QString> NoteFinder::selectedText() const {
    if (!textView_)
        return std::nullopt;
    const Range selected = textView_->selectedRange();
    if (selected.length < 1)
        return std::nullopt;
    return textView_->string().mid(selected.location, selected.length);
}

QWidget* NoteFinder::focusView() const {
    return textView_;
}

// The anchor is where the caret stood when finding began; revealing searches start from it, so a
// longer query does not drift down the note.
void NoteFinder::beginFinding() {
    isActive_ = true;
    searchAnchor_ = textView_ ? textView_->selectedRange().location : 0;
}

// The query and matches stay; only the painting ends.
void NoteFinder::endFinding() {
    isActive_ = false;
    removeHighlights();
}

void NoteFinder::search(const std::optional<NoteSearchQuery>& query, bool revealing) {
    query_ = query;
    runSearch(revealing);
}

void NoteFinder::runSearch(bool revealing) {
    // A search brings the matches up to date, so a refresh still waiting in the event loop is
    // cancelled here.
    needsRefresh_ = false;
    if (!textView_)
        return;
    matches_ = query_ ? query_->ranges(textView_->string(), MatchLimit) : std::vector<Range>{};
    if (revealing) {
        if (const auto index = find_matches::firstIndexFrom(matches_, searchAnchor_))
            reveal(matches_[*index]);
    }
    paintHighlights();
}

bool NoteFinder::selectNextMatch(bool forward) {
    if (!textView_)
        return false;
    const auto index = find_matches::nextIndex(matches_, textView_->selectedRange(), forward);
    if (!index)
        return false;
    searchAnchor_ = matches_[*index].location;
    reveal(matches_[*index]);
    updateCurrentHighlight();
    return true;
}

// A revealer replaces the default completely, so it must select the range itself; otherwise
// currentMatchIndex() will not find the match.
void NoteFinder::reveal(Range range) {
    if (revealer_) {
        revealer_(range);
        return;
    }
    textView_->setSelectedRange(range);
    textView_->scrollRangeToVisible(range);
}

// --- Highlights ---------------------------------------------------------------------------

std::vector<Range> NoteFinder::highlightedMatches() const {
    return hasHighlights_ ? matches_ : std::vector<Range>{};
}

void NoteFinder::paintHighlights() {
    // Clearing first also resets the current highlight, so updateCurrentHighlight() below sees a
    // change and paints it afresh.
    removeHighlights();
    if (isActive_ && !matches_.empty() && textView_ && textView_->layoutManager()) {
        // Set before showHighlights(), because highlightedMatches() returns nothing while the flag
        // is false.
        hasHighlights_ = true;
        showHighlights();
    }
    updateCurrentHighlight();
}

void NoteFinder::showHighlights() {
    if (!overlay_) {
        overlay_ = new FindHighlightOverlay(textView_);
        // Qt keeps a widget added to an already visible parent hidden until it is shown.
        overlay_->show();
    }
    overlay_->setHighlights(highlightedMatches(), currentHighlight_);
}

// The current colour follows the selection: it marks a match only while the
// selection is exactly that match.
void NoteFinder::updateCurrentHighlight() {
    if (!hasHighlights_)
        return;
    const std::optional<qsizetype> index = currentMatchIndex();
    const std::optional<Range> current =
        index ? std::optional<Range>(matches_[std::size_t(*index)]) : std::nullopt;
    if (current == currentHighlight_)
        return;
    currentHighlight_ = current;
    showHighlights();
}

void NoteFinder::removeHighlights() {
    if (!hasHighlights_ || !textView_)
        return;
    hasHighlights_ = false;
    currentHighlight_.reset();
    if (overlay_)
        overlay_->setHighlights({}, std::nullopt);
}

// --- Selecting and replacing ----------------------------------------------------------------

std::vector<Range> NoteFinder::targets(bool inSelection) const {
    if (!inSelection || !textView_)
        return matches_;
    return find_matches::matchesInside(matches_, textView_->selectedRanges());
}

bool NoteFinder::selectAllMatches(bool inSelection) {
    if (!textView_)
        return false;
    const std::vector<Range> chosen = targets(inSelection);
    if (chosen.empty())
        return false;
    textView_->setFocus();
    textView_->applyCursorRanges(chosen);
    textView_->scrollRangeToVisible(chosen.front());
    updateCurrentHighlight();
    return true;
}

// With no match selected, this call only steps to the next one and replaces nothing; a second call
// then replaces it. The beep means there is no match to step to.
void NoteFinder::replaceCurrent(const QString& replacement, bool findNext) {
    if (!canReplace() || !query_)
        return;
    const std::optional<qsizetype> index = currentMatchIndex();
    if (!index) {
        if (!selectNextMatch(true))
            QApplication::beep();
        return;
    }
    const Range match = matches_[std::size_t(*index)];
    const QString text = textView_->string();
    apply(text, {match}, {find_matches::replacementFor(*query_, text, match, replacement)});
    // This runs even if the view refused the change; after a successful one the caret stands
    // behind the new text and the step starts there.
    if (findNext)
        (void)selectNextMatch(true);
}

void NoteFinder::replaceAll(const QString& replacement, bool inSelection) {
    if (!canReplace() || !query_)
        return;
    const std::vector<Range> chosen = targets(inSelection);
    if (chosen.empty()) {
        QApplication::beep();
        return;
    }
    // Every replacement is expanded against the text as it was before any of them.
    const QString text = textView_->string();
    std::vector<QString> replacements;
    replacements.reserve(chosen.size());
    for (const Range match : chosen)
        replacements.push_back(find_matches::replacementFor(*query_, text, match, replacement));
    apply(text, chosen, replacements);
}

// All replacements are one change of the span from the first range to the
// last: the view is asked once, about that span and the text it will hold,
// and takes all of them or none, and one undo step gives the span back. Only
// the ranges themselves are replaced, in one storage batch from the last to
// the first so the earlier ranges stay valid; the text between them keeps
// its attributes (folds among them).
void NoteFinder::apply(const QString& text, const std::vector<Range>& ranges,
                       const std::vector<QString>& replacements) {
    // Needs one replacement per range, in the same order, with the ranges ascending.
    if (!textView_ || !textView_->textStorage() || ranges.empty())
        return;
    const find_matches::SpanReplacement change =
        find_matches::spanReplacement(text, ranges, replacements);
    // A refusal leaves the text, selection and matches as they were.
    if (!textView_->shouldChangeTextInRange(change.span, &change.text))
        return;
    TextStorage* storage = textView_->textStorage();
    storage->beginEditing();
    // In "cat and cat" with "horse" for both, (8,3) is replaced first and (0,3) second. The other
    // way round, the second match would have moved to 10 and (8,3) would cut into the wrong text.
    for (std::size_t i = ranges.size(); i-- > 0;)
        (void)storage->replaceCharacters(ranges[i], replacements[i]);
    storage->endEditing();
    textView_->didChangeText();
    // The caret goes behind the first replacement: 0 + 5 = 5 in the example above.
    const std::int64_t caret = ranges.front().location + replacements.front().size();
    searchAnchor_ = caret;
    textView_->setSelectedRange(Range(caret, 0));
    // Rebuilds the ranges the edit made stale, without moving the caret just set.
    runSearch(false);
}

// --- Room for the replace row and edits ------------------------------------------------------

void NoteFinder::setTopOverlayHeight(double height) {
    if (!textView_)
        return;
    const QSizeF inset = textView_->textContainerInset();
    // The earlier addition is taken off first, so repeated calls do not add up. With an own inset
    // of 10, a height of 40 needs 40 + 8 - 10 = 38 more, giving 48; a later height of 60 starts
    // again from 10 and gives 68. Height 0 returns to 10.
    const double base = inset.height() - addedTopInset_;
    const double needed = height + OverlayGap - base;
    addedTopInset_ = height > 0 && needed >= 0 ? needed : 0;
    textView_->setTextContainerInset(QSizeF(inset.width(), base + addedTopInset_));
}

// Character edits while the bar is open schedule one refresh on the next
// turn of the event loop, however many edits come before it.
void NoteFinder::textDidProcessEditing(int mask) {
    // Changes of attributes alone cannot move a match, so they are ignored.
    if (!isActive_ || needsRefresh_ || !(mask & TextStorage::EditedCharacters))
        return;
    needsRefresh_ = true;
    // With this object as the context, Qt drops the queued call if the finder is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Things may have changed since the call was queued: another search may have done the
            // work, or the bar may have closed.
            if (!needsRefresh_ || !isActive_)
                return;
            // Not revealing, because the user is typing and the selection must stay put.
            runSearch(false);
            if (onMatchesChange)
                onMatchesChange();
        },
        Qt::QueuedConnection);
}

} // namespace quillmar
