/*
 * Keeps three records of a fold in step: the mark in the text storage, the entry in the
 * application state store, and the blocks of the last render. A render asks makeHeaderBlocks which
 * headings are folded, passes the blocks to setRenderedHeaderBlocks and ends with didRender, which
 * marks the folded ones. A fold is changed in the opposite direction: mark and store entry are
 * written first, then the view renders again and the blocks follow. Caret, deletion and typing
 * code looks at the rendered blocks, so its answers hold for the text as last rendered. The
 * insertion caret is remembered by block id and looked up again among those blocks whenever it is
 * needed.
 */
#include "editor/HeaderFolding.h"

#include "markdown/MarkdownHelper.h"
#include "platform/core/LineRanges.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextStorage.h"
#include "storage/ApplicationStateStore.h"
#include "storage/ItemNames.h"

#include <QHash>
#include <QPointer>
#include <algorithm>
#include <utility>

namespace quillmar {

namespace {

// The insertion caret: at least this high, else the base font's size plus
// CaretExtraHeight; CaretGap right of the ellipsis button.
constexpr double CaretMinimumHeight = 14;
constexpr double CaretExtraHeight = 4;
constexpr double CaretGap = 4;
// Clicks this far above or below an ellipsis button still count as beside it.
constexpr double ClickSlop = 4;

bool containsNewline(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), isNewlineCharacter);
}

// Spaces and tabs count as visible here, since only newline characters are excluded; an empty
// string has nothing visible.
bool containsVisibleCharacter(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !isNewlineCharacter(c); });
}

// Needs one shared unit: (0, 5) and (5, 3) only touch and do not meet. An empty range meets
// nothing, so code that handles carets tests containsLocation as well.
bool meets(Range a, Range b) {
    return a.intersection(b).length >= 1;
}

} // namespace

HeaderFolding::HeaderFolding(HeaderFoldingView& view, QObject* parent)
    : QObject(parent)
    , view_(view) {}

// Zero without a storage, so the bounds checks built on it reject positions past the start instead
// of reaching for a missing text.
std::int64_t HeaderFolding::textLength() const {
    const TextStorage* storage = view_.textStorage();
    return storage ? storage->length() : 0;
}

Range HeaderFolding::lineRange(std::int64_t index) const {
    const TextStorage* storage = view_.textStorage();
    return storage ? storage->paragraphRange(Range(index, 0)) : Range();
}

void HeaderFolding::setAllowsHeaderToggles(bool allows) {
    // Setting the same value again must not reach removeFoldingState, which would wipe the state a
    // second time.
    if (allows == allowsHeaderToggles_)
        return;
    allowsHeaderToggles_ = allows;
    if (!allows)
        removeFoldingState();
}

// --- The render's part ---------------------------------------------------------------------

QList<MDHeaderBlock> HeaderFolding::makeHeaderBlocks(const QList<MDToken>& headings,
                                                     QStringView text) {
    if (!allowsHeaderToggles_)
        return {};
    // A just-loaded note reports no marks here, which sends it to the stored folds. One mark
    // anywhere in the text is enough to make the marks decide for all headings of this render.
    const QList<Range> marks = collapsedHeaderMarkRanges();
    // The stored folds are read once per render, and only when no mark decides.
    std::optional<QHash<QString, bool>> stored;
    // The id a heading had in the text as loaded, which the store knows it by.
    const auto loadedID = [&](Range marker) {
        // Takes the edits since loading back out of the position. With an edit at 10 that ends at
        // 15 and has a delta of 5, a marker now at 30 is looked up as 25 and one at 4 stays 4. A
        // marker at 12 lies in edited text, gets an empty id and so has no position to be looked
        // up by.
        std::int64_t location = marker.location;
        if (editsSinceLoad_ && location >= editsSinceLoad_->end)
            location -= editsSinceLoad_->delta;
        else if (editsSinceLoad_ && location >= editsSinceLoad_->location)
            return QString();
        return QString::number(location) + u':' + QString::number(marker.length);
    };
    const auto isCollapsed = [&](const QString&, const MDToken& heading) {
        if (!marks.isEmpty()) {
            // Overlap is enough, not equality, so a mark still counts when an edit has left it
            // covering just part of the heading's marker.
            return std::any_of(marks.cbegin(), marks.cend(),
                               [&](Range mark) { return meets(mark, heading.range()); });
        }
        // An optional rather than an empty hash, so that a note with no stored folds is not read
        // again for the next heading.
        if (!stored) {
            const QUrl url = view_.noteURL();
            stored = url.isEmpty() ? QHash<QString, bool>()
                                   : ApplicationStateStore::foldedHeaders(standardizedPath(url));
        }
        return stored->value(loadedID(heading.range()), false);
    };
    return MarkdownHelper::makeHeaderBlocks(headings, text, isCollapsed);
}

// Body length is not checked here, unlike in setRenderedHeaderBlocks, so a folded heading with an
// empty body keeps its stored fold.
void HeaderFolding::saveFoldedHeaders(const QList<MDHeaderBlock>& blocks) {
    const QUrl url = view_.noteURL();
    if (url.isEmpty())
        return;
    QSet<QString> folded;
    for (const MDHeaderBlock& block : blocks) {
        if (block.isCollapsed)
            folded.insert(block.id);
    }
    ApplicationStateStore::setFoldedHeaders(folded, standardizedPath(url));
}

void HeaderFolding::moveFoldedBlocks(QList<MDHeaderBlock> foldedBlocks) {
    const auto foldedIDs = [](const QList<MDHeaderBlock>& blocks) {
        QSet<QString> ids;
        for (const MDHeaderBlock& block : blocks) {
            if (block.isCollapsed)
                ids.insert(block.id);
        }
        return ids;
    };
    // Compared before the new blocks replace the old ones, and as sets, so order does not matter.
    // The store is written only when an id changed, which spares a write for edits that leave the
    // folded headings where they were.
    const bool moved = foldedIDs(renderedHeaderBlocks_) != foldedIDs(foldedBlocks);
    setRenderedHeaderBlocks(std::move(foldedBlocks));
    if (moved)
        saveFoldedHeaders(renderedHeaderBlocks_);
}

// The id set and the body ranges are derived from the blocks and must be rebuilt together with
// them. A folded heading without a body enters neither, because it has nothing to hide.
void HeaderFolding::setRenderedHeaderBlocks(QList<MDHeaderBlock> blocks) {
    renderedHeaderBlocks_ = std::move(blocks);
    collapsedHeaderIDs_.clear();
    collapsedBodyRanges_.clear();
    for (const MDHeaderBlock& block : renderedHeaderBlocks_) {
        if (block.isCollapsed && block.bodyRange.length > 0) {
            collapsedHeaderIDs_.insert(block.id);
            collapsedBodyRanges_.append(block.bodyRange);
        }
    }
}

void HeaderFolding::didRender(bool resolvedFolds) {
    // Clearing the flag lets collapsedHeaderMarkRanges look at the text again and stops
    // textDidChange from recording. Without recorded edits, a later look into the store uses the
    // headings' current positions.
    if (resolvedFolds) {
        loadedTextHasNoFoldingMarks_ = false;
        editsSinceLoad_.reset();
    }
    if (allowsHeaderToggles_)
        markCollapsedHeaders(renderedHeaderBlocks_);
    else
        removeAllMarks();
}

// The store is left alone. With the marks gone, a later makeHeaderBlocks with toggles allowed
// falls back to the stored folds, so they can come back.
void HeaderFolding::removeFoldingState() {
    setRenderedHeaderBlocks({});
    pendingInsertion_.reset();
    endInsertionCaret();
    removeAllMarks();
}

QList<Range> HeaderFolding::collapsedHeaderMarkRanges() const {
    TextStorage* storage = view_.textStorage();
    if (!storage || loadedTextHasNoFoldingMarks_ || storage->length() == 0)
        return {};
    QList<Range> ranges;
    (void)storage->enumerateAttribute(
        AttributeName::CollapsedHeader, Range(0, storage->length()),
        TextStorage::EnumerationOption::LongestEffectiveRangeNotRequired,
        [&](const QVariant& value, Range range, bool&) {
            // The value's type is checked first, so a value of another type that would merely
            // convert to true is not taken for a fold.
            if (value.typeId() == QMetaType::Bool && value.toBool())
                ranges.append(range);
        });
    return ranges;
}

// Only adds marks. A heading that was unfolded loses its mark in openFold or toggleHeaderFold, not
// here.
void HeaderFolding::markCollapsedHeaders(const QList<MDHeaderBlock>& blocks) {
    for (const MDHeaderBlock& block : blocks) {
        if (block.isCollapsed)
            setCollapsedMark(true, block.markerRange);
    }
}

void HeaderFolding::removeAllMarks() {
    if (TextStorage* storage = view_.textStorage(); storage && storage->length() > 0)
        (void)storage->removeAttribute(AttributeName::CollapsedHeader, Range(0, storage->length()));
}

// --- Folds -----------------------------------------------------------------------------------

void HeaderFolding::setCollapsedMark(bool collapsed, Range markerRange) {
    TextStorage* storage = view_.textStorage();
    if (!storage || markerRange.location < 0 || markerRange.length < 1 ||
        markerRange.location >= storage->length())
        return;
    // The checks above guarantee at least one unit. In a text of 10 units, a marker range (8, 4)
    // becomes (8, 2).
    const Range clipped(markerRange.location,
                        std::min(markerRange.length, storage->length() - markerRange.location));
    if (collapsed)
        (void)storage->addAttribute(AttributeName::CollapsedHeader, true, clipped);
    else
        (void)storage->removeAttribute(AttributeName::CollapsedHeader, clipped);
}

// Returns copies, so callers can hold on to the blocks while a new render replaces
// renderedHeaderBlocks_.
QList<MDHeaderBlock> HeaderFolding::collapsedHeaderBlocks() const {
    if (!allowsHeaderToggles_)
        return {};
    QList<MDHeaderBlock> blocks;
    for (const MDHeaderBlock& block : renderedHeaderBlocks_) {
        if (block.isCollapsed && block.bodyRange.length >= 1)
            blocks.append(block);
    }
    return blocks;
}

// The body's end does not count as inside, which is why a caret can rest there. If folded bodies
// overlap, the block rendered first wins.
std::optional<MDHeaderBlock> HeaderFolding::collapsedHeaderBlock(std::int64_t index) const {
    for (const MDHeaderBlock& block : collapsedHeaderBlocks()) {
        if (block.bodyRange.containsLocation(index))
            return block;
    }
    return std::nullopt;
}

void HeaderFolding::storeHeaderFolded(bool folded, const QString& id) {
    if (const QUrl url = view_.noteURL(); !url.isEmpty())
        ApplicationStateStore::setHeaderFolded(folded, id, standardizedPath(url));
}

// Both records have to change. With only the mark removed, a text left without marks would be
// folded again from the store; with only the store changed, the mark would still decide.
void HeaderFolding::openFold(const MDHeaderBlock& block) {
    setCollapsedMark(false, block.markerRange);
    storeHeaderFolded(false, block.id);
}

bool HeaderFolding::openFolds(const QList<MDHeaderBlock>& blocks, bool preservingSelection) {
    if (blocks.isEmpty())
        return false;
    // Read before the render, so that the selection put back is the one from before the folds
    // opened. All folds are opened first and share a single render.
    const QList<Range> selection = view_.selectedRanges();
    for (const MDHeaderBlock& block : blocks)
        openFold(block);
    view_.rerenderDocument(true);
    if (preservingSelection)
        view_.setSelectedRanges(selection);
    return true;
}

void HeaderFolding::toggleHeaderFold(const MessageAttachmentPointer& attachment) {
    if (!allowsHeaderToggles_ || !attachment ||
        attachment->type() != MessageAttachmentType::header || !attachment->headerBlock())
        return;
    const MDHeaderBlock& block = *attachment->headerBlock();
    // The new state is the opposite of what the attachment's block shows. Mark and store must be
    // written before the render below, because makeHeaderBlocks takes the folds from them.
    const bool folded = !block.isCollapsed;
    setCollapsedMark(folded, block.markerRange);
    storeHeaderFolded(folded, block.id);
    const QList<Range> selection = view_.selectedRanges();
    view_.rerenderDocument(true);
    view_.setSelectedRanges(selection);
}

void HeaderFolding::revealRange(Range range) {
    if (range.end() > textLength())
        return;
    QList<MDHeaderBlock> hiding;
    for (const MDHeaderBlock& block : collapsedHeaderBlocks()) {
        // The first test catches an empty range inside a body, the second a range that starts
        // above it: with a body from 20 to 50, the range 10 to 25 starts outside but still reaches
        // hidden text.
        if (block.bodyRange.containsLocation(range.location) || meets(block.bodyRange, range))
            hiding.append(block);
    }
    openFolds(hiding, false);
    view_.setSelectedRanges({range});
    view_.scrollRangeToVisible(range);
    // The flash waits for the next turn of the event loop, when the render
    // has been drawn; it is dropped with this object or when the text shrank.
    QMetaObject::invokeMethod(
        this,
        [this, range] {
            if (range.end() <= textLength())
                view_.showFindIndicatorForRange(range);
        },
        Qt::QueuedConnection);
}

// --- Carets and edits ----------------------------------------------------------------------

QList<Range> HeaderFolding::adjustedCursorRanges(const QList<Range>& proposed,
                                                 const QList<Range>& previous) const {
    if (!allowsHeaderToggles_)
        return proposed;
    QList<Range> adjusted;
    adjusted.reserve(proposed.size());
    for (qsizetype i = 0; i < proposed.size(); ++i) {
        const auto [location, length] = proposed[i];
        // Where each caret came from, matched by index. Carets beyond the previous selection's
        // count use its last range; with no previous selection the origin stays unknown.
        std::optional<std::int64_t> before;
        if (i < previous.size())
            before = previous[i].location;
        else if (!previous.isEmpty())
            before = previous.back().location;

        if (length == 0) {
            const auto block = collapsedHeaderBlock(location);
            if (!block) {
                adjusted.append(proposed[i]);
                continue;
            }
            // With a line end of 10 and a body from 11 to 50, a caret moving from 10 to 11 lands
            // on 50, and one moving from 50 to 49 lands on 10. Without history the middle is 11 +
            // 39 / 2 = 30, so 30 and above go to 50 and lower positions to 10.
            const std::int64_t lineEnd = block->lineRange.end();
            const std::int64_t bodyEnd = block->bodyRange.end();
            // From above or from the heading's own line a caret passes the
            // fold; from below it stops at the heading. Without history, the
            // nearer half decides.
            const bool toBodyEnd =
                before ? (*before <= location || *before <= lineEnd)
                       : location >= block->bodyRange.location + block->bodyRange.length / 2;
            adjusted.append(Range(toBodyEnd ? bodyEnd : lineEnd, 0));
            continue;
        }

        // With a body from 11 to 50, a selection 5 to 20 grows to 5 to 50, and 20 to 60 shrinks to
        // 50 to 60. One wholly inside, such as 15 to 20, becomes a caret at 50.
        const auto startBlock = collapsedHeaderBlock(location);
        const std::int64_t start = startBlock ? startBlock->bodyRange.end() : location;
        std::int64_t end = location + length;
        // Tests the last selected unit rather than the end itself; otherwise a selection that
        // stops exactly where a body starts would be stretched over the whole fold.
        if (const auto endBlock = collapsedHeaderBlock(end - 1))
            end = endBlock->bodyRange.end();
        if (end >= start)
            adjusted.append(Range::fromBounds(start, end));
        else
            adjusted.append(Range(!before || *before <= location ? end : start, 0));
    }
    return adjusted;
}

// A non-empty selection is probed in full, clipped to the text, and a caret with the one unit
// before or after it. A caret at the start going backward, or at the end going forward, adds no
// probe.
QList<Range> HeaderFolding::deletionRanges(bool forward) const {
    const std::int64_t length = textLength();
    QList<Range> probes;
    for (const Range range : view_.selectedRanges()) {
        if (range.length >= 1) {
            if (range.location >= 0 && range.location < length)
                probes.append(
                    Range(range.location, std::min(range.length, length - range.location)));
        } else if (forward) {
            if (range.location < length)
                probes.append(Range(range.location, 1));
        } else if (range.location > 0) {
            // Makes backspace just behind a fold count: with a body ending at 50, a caret at 50
            // probes unit 49, which is hidden, so the fold opens.
            probes.append(Range(range.location - 1, 1));
        }
    }
    return probes;
}

bool HeaderFolding::unfoldHeadersBeforeDeletion(bool forward) {
    const QList<Range> probes = deletionRanges(forward);
    if (probes.isEmpty())
        return false;
    QList<MDHeaderBlock> reached;
    for (const MDHeaderBlock& block : collapsedHeaderBlocks()) {
        if (std::any_of(probes.cbegin(), probes.cend(),
                        [&](Range probe) { return meets(block.bodyRange, probe); }))
            reached.append(block);
    }
    // Keeps the selection, so a deletion that follows still applies to the same place, now with
    // its text in view.
    return openFolds(reached, true);
}

QList<MDHeaderBlock> HeaderFolding::collapsedHeadersAffected(const QString& inserting) const {
    const bool breaksLine = containsNewline(inserting);
    const QList<Range> selection = view_.selectedRanges();
    QList<MDHeaderBlock> affected;
    for (const MDHeaderBlock& block : collapsedHeaderBlocks()) {
        const bool reached = std::any_of(selection.cbegin(), selection.cend(), [&](Range range) {
            if (range.length >= 1)
                return meets(range, block.bodyRange);
            // A caret has no length and needs its own test. At the heading's line end a fold is
            // affected only by text with a newline; other text typed there leaves it closed.
            return block.bodyRange.containsLocation(range.location) ||
                   (breaksLine && range.location == block.lineRange.end());
        });
        if (reached)
            affected.append(block);
    }
    return affected;
}

// --- The insertion caret after a folded heading ----------------------------------------------

bool HeaderFolding::handleClickBesideEllipsis(QPointF windowPoint) {
    const auto editor = view_.frameInSuperview();
    const auto point = view_.superviewPointFromWindow(windowPoint);
    if (!editor || !point)
        return false;
    const QList<HeaderFoldingView::EllipsisButton> buttons = view_.ellipsisButtons();
    // Goes from the last button to the first, so where two widened strips overlap the later button
    // takes the click.
    for (auto button = buttons.crbegin(); button != buttons.crend(); ++button) {
        if (button->hidden || !button->attachment || !button->attachment->headerBlock() ||
            !button->attachment->headerBlock()->isCollapsed)
            continue;
        const QRectF beside = button->frame.adjusted(0, -ClickSlop, 0, ClickSlop);
        // A button from 100 to 116 takes heights 96 to 120. The x test is strict on the left, so a
        // click on the button itself is not taken here.
        if (point->y() >= beside.top() && point->y() <= beside.bottom() &&
            point->x() > button->frame.right() && point->x() <= editor->right()) {
            beginCollapsedHeaderInsertion(*button->attachment->headerBlock());
            return true;
        }
    }
    return false;
}

void HeaderFolding::beginCollapsedHeaderInsertion(const MDHeaderBlock& block) {
    pendingInsertion_.reset();
    // Set before the selection changes, because a caret update triggered by that change would find
    // no block and end the insertion caret at once.
    insertionBlockID_ = block.id;
    view_.makeFirstResponder();
    view_.setSelectedRanges({Range(block.bodyRange.end(), 0)});
    updateCollapsedHeaderInsertionCaret();
}

// Looked up anew by id in the current blocks, so a render that unfolds the heading, changes its id
// or empties its body makes the insertion caret invalid without further bookkeeping.
std::optional<MDHeaderBlock> HeaderFolding::insertionBlock() const {
    if (!insertionBlockID_)
        return std::nullopt;
    for (const MDHeaderBlock& block : collapsedHeaderBlocks()) {
        if (block.id == *insertionBlockID_)
            return block;
    }
    return std::nullopt;
}

// Leaves pendingInsertion_ as it is; callers that want that gone too reset it themselves.
void HeaderFolding::endInsertionCaret() {
    insertionBlockID_.reset();
    view_.hideInsertionCaret();
}

void HeaderFolding::updateCollapsedHeaderInsertionCaret() {
    const auto caret = singleCaretLocation();
    const auto block = insertionBlock();
    // The caret belongs to the fold only at exactly the body's end. A selection, several carets or
    // a move by one unit ends it.
    if (!block || !caret || *caret != block->bodyRange.end()) {
        endInsertionCaret();
        return;
    }

    const auto editor = view_.frameInSuperview();
    const QList<HeaderFoldingView::EllipsisButton> buttons = view_.ellipsisButtons();
    const auto button = std::find_if(buttons.cbegin(), buttons.cend(), [&](const auto& candidate) {
        return candidate.attachment && candidate.attachment->headerBlock() &&
               candidate.attachment->headerBlock()->id == block->id;
    });
    // Until the buttons are placed the caret waits, still active.
    if (button == buttons.cend() || !editor) {
        view_.hideInsertionCaret();
        return;
    }
    const QRectF ellipsis = button->frame;
    const double tallest =
        std::max(CaretMinimumHeight, view_.baseFontPointSize() + CaretExtraHeight);
    // The ellipsis button's own height is the upper bound. With a base font of 16 the limit is 20,
    // so a button 30 high gives a caret of 20 and one 12 high gives 12.
    const double height = ellipsis.height() < tallest ? ellipsis.height() : tallest;
    // Keeps the one-unit-wide caret inside the editor's right edge: with the edge at 500 and an
    // ellipsis ending at 498, 502 is cut back to 499. The inner max covers an editor narrower than
    // one unit.
    const double x =
        std::min(ellipsis.right() + CaretGap, std::max(editor->left(), editor->right() - 1));
    view_.showInsertionCaret(QRectF(x, ellipsis.center().y() - height / 2, 1, height));
}

bool HeaderFolding::insertAfterCollapsedHeader(const QString& text) {
    const auto caret = singleCaretLocation();
    const auto block = insertionBlock();
    if (text.isEmpty() || !block || !caret || *caret != block->bodyRange.end())
        return false;
    // Before the end of the text the caret stands at the start of the next
    // heading's line: text typed there would join that heading ("a## Next").
    // Visible text gets a line of its own at the end of the body instead.
    QString inserted = text;
    if (*caret < textLength() && containsVisibleCharacter(text) && !isNewlineCharacter(text.back()))
        inserted += u'\n';
    if (!view_.replaceText(Range(*caret, 0), inserted))
        return true;
    // The edit's length includes the added newline, the new caret position does not. Typing "a" at
    // 50 before another heading inserts two units and leaves the caret at 51, behind the letter
    // and before the newline.
    finishCollapsedHeaderEdit(*block, *caret, inserted.size(), inserted,
                              {Range(*caret + text.size(), 0)}, true, false);
    return true;
}

void HeaderFolding::finishCollapsedHeaderEdit(const MDHeaderBlock& block, std::int64_t editLocation,
                                              std::int64_t editLength, const QString& text,
                                              const QList<Range>& selection,
                                              bool keepsInsertionCaret, bool isRendered) {
    if (!isRendered)
        view_.rerenderDocument(true);
    // Searched only after the render, which may have rebuilt the blocks. The passed block supplies
    // just its id; its ranges may describe the text before the edit.
    const auto rendered =
        std::find_if(renderedHeaderBlocks_.cbegin(), renderedHeaderBlocks_.cend(),
                     [&](const MDHeaderBlock& candidate) { return candidate.id == block.id; });
    if (rendered == renderedHeaderBlocks_.cend()) {
        pendingInsertion_.reset();
        endInsertionCaret();
        view_.setSelectedRanges(selection);
        return;
    }
    // A copy, because the render further down can replace the list the iterator points into.
    const MDHeaderBlock current = *rendered;
    const bool visible = containsVisibleCharacter(text);
    // An edit of length zero, such as a plain deletion, reaches no body and so cannot open the
    // fold.
    const bool reachesBody = meets(Range(editLocation, editLength), current.bodyRange);

    bool keep = false;
    if (current.isCollapsed && visible && reachesBody) {
        // Text just typed would otherwise vanish into the hidden body. The fold changes after the
        // first render, so a second one is needed to show it.
        openFold(current);
        pendingInsertion_.reset();
        endInsertionCaret();
        view_.rerenderDocument(true);
        view_.setSelectedRanges(selection);
        return;
    }
    if (current.isCollapsed) {
        // Here the fold stays closed, as for a lone newline. The edit is remembered by the heading
        // on its line, and not at all when that line has none.
        const auto marker = headerMarkerLocation(editLocation);
        pendingInsertion_ =
            marker ? std::optional(PendingInsertion{current.id, *marker}) : std::nullopt;
        keep = keepsInsertionCaret;
    } else {
        pendingInsertion_.reset();
    }

    // The caret survives only at the end of the body as rendered now: after a newline typed at 50,
    // a selection at 51 keeps it if the body has grown to 51.
    if (keep && !selection.isEmpty() && selection.front().isEmpty() &&
        selection.front().location == current.bodyRange.end())
        insertionBlockID_ = current.id;
    else
        endInsertionCaret();
    view_.setSelectedRanges(selection);
    // Runs after the selection is applied, since it compares the actual caret with the body's end
    // and drops the insertion caret if they differ.
    updateCollapsedHeaderInsertionCaret();
}

std::optional<HeaderFolding::PendingInsertion>
HeaderFolding::validPendingCollapsedHeaderInsertion() {
    if (!pendingInsertion_)
        return std::nullopt;
    // A selection or several carets give no answer but keep the pending insertion; only a single
    // caret found off the line drops it.
    const auto caret = singleCaretLocation();
    if (!caret)
        return std::nullopt;
    const std::int64_t length = textLength();
    const std::int64_t header = pendingInsertion_->headerLocation;
    if (header >= 0 && header <= length && *caret >= 0 && *caret <= length) {
        const Range line = lineRange(std::min(header, length));
        // The line's end is included, so a caret right behind the terminator, at the start of the
        // next line, still counts.
        if (*caret >= line.location && *caret <= line.end())
            return pendingInsertion_;
    }
    pendingInsertion_.reset();
    return std::nullopt;
}

std::optional<std::int64_t> HeaderFolding::singleCaretLocation() const {
    const QList<Range> selection = view_.selectedRanges();
    if (selection.size() != 1 || !selection.front().isEmpty())
        return std::nullopt;
    return selection.front().location;
}

std::optional<std::int64_t> HeaderFolding::headerMarkerLocation(std::int64_t index) const {
    const std::int64_t length = textLength();
    if (length == 0)
        return std::nullopt;
    // An index outside the text is pulled to its nearest end. At the end of a text that closes
    // with a newline the line is empty and contains no marker, so the result is none.
    const Range line = lineRange(std::clamp<std::int64_t>(index, 0, length));
    for (const MDHeaderBlock& block : renderedHeaderBlocks_) {
        if (line.containsLocation(block.markerRange.location))
            return block.markerRange.location;
    }
    return std::nullopt;
}

} // namespace quillmar
