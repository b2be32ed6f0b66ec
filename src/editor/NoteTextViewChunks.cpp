// The chunked work that finishes a render in the background of the main
// loop: formatting spreads out from the visible centre one chunk per turn,
// far styling of very long notes is released, then the text is laid out in
// chunks; paragraphs the typesetter meets before they are formatted are
// deferred and laid out once, styled.

#include "editor/NoteTextView.h"
#include "platform/text/LayoutManager.h"

#include <QPointer>
#include <algorithm>

namespace quillmar {

namespace {

// Runs note rendering as a chain of short timer turns, where each step picks its work afresh from
// the current ranges and then schedules the next. scheduleNextChunk decides between formatting and
// layout, and layout gets a turn once nextFormatChunk has nothing to offer. The ranges in
// formattedRanges_ and pinnedRanges_ are the shared record of progress, so nothing else has to be
// carried from turn to turn. A second path starts in the typesetter, which queues unformatted
// paragraphs in deferredLayoutRanges_ for layOutDeferredRanges to style and send back to layout.
std::int64_t totalLength(const QList<Range>& ranges) {
    std::int64_t total = 0;
    for (const Range range : ranges)
        total += range.length;
    return total;
}

// The parts of piece that no pinned range covers.
QList<Range> unpinnedParts(Range piece, const FormattedRanges& pinned) {
    // A piece 100..200 with 140..160 pinned gives 100..140 and 160..200; a fully pinned piece
    // gives an empty list.
    FormattedRanges parts;
    parts.insert(piece);
    for (const Range range : pinned.ranges())
        parts.remove(range);
    return parts.ranges();
}

} // namespace

// Stopping the timer first means a new call replaces a pending turn instead of adding one. When
// neither kind of work is left the timer stays stopped and the chain ends until someone schedules
// again.
void NoteTextView::scheduleNextChunk(int delayMilliseconds) {
    chunkTimer_.stop();
    const bool small = textLength() <= FormattedWindowLength;
    const FormatChunk next = nextFormatChunk();
    // Background layout stays off while format chunks remain, since text laid out before it is
    // styled would have to be laid out again. Notes longer than the window never get it from here.
    if (LayoutManager* manager = layoutManager())
        manager->setBackgroundLayoutEnabled(next.kind == ChunkKind::none && small);
    if (next.kind != ChunkKind::none) {
        chunkFormats_ = true;
        chunkTimer_.start(delayMilliseconds);
    } else if (nextLayoutChunk()) {
        chunkFormats_ = false;
        chunkTimer_.start(delayMilliseconds);
    }
}

NoteTextView::FormatChunk NoteTextView::nextFormatChunk() const {
    if (!rendersMarkdown_ || !isFormatted_ || !isOutlineInSync() || outline_->isBuilding() ||
        !outline_->outline() || outline_->outline()->length() == 0)
        return {};
    const MarkdownOutline& outline = *outline_->outline();
    const std::int64_t length = outline.length();
    // Without an overlay range the start of the note counts as the centre.
    const std::int64_t centre =
        overlayTextRange_ ? overlayTextRange_->location + overlayTextRange_->length / 2 : 0;

    Range window(0, length);
    if (length > FormattedWindowLength) {
        // The window is centred but kept inside the text. With a window of 1000, a length of 5000
        // and a centre of 4800, the start is min(4000, 4300) = 4000.
        const std::int64_t start =
            std::min(length - FormattedWindowLength,
                     std::max<std::int64_t>(centre - FormattedWindowLength / 2, 0));
        // The bounds move out to block edges, because formatted stretches are tokenized on their
        // own and must not cut a multi-line block.
        window = Range::fromBounds(outline.lineStartOutsideBlocks(start),
                                   outline.lineEndOutsideBlocks(start + FormattedWindowLength));
    }
    if (const QList<Range> unformatted = formattedRanges_.uncoveredRanges(window);
        !unformatted.isEmpty())
        return {chunkRange(unformatted.front(), unformatted.front().location, outline),
                ChunkKind::near};

    // Pinned text does not count towards the limit, as it is never released here.
    if (totalLength(formattedRanges_.ranges()) - totalLength(pinnedRanges_.ranges()) <=
        MaximumFormattedLength)
        return {};
    // Release the formatted piece farthest from the centre, from its far end.
    std::optional<Range> farthest;
    // Starting at -1 lets a piece at distance 0 still be chosen.
    std::int64_t greatest = -1;
    for (const Range formatted : formattedRanges_.ranges()) {
        // For a formatted range that begins inside the window these bounds leave nothing, and the
        // length check below skips it. Keeping to the parts outside the window stops a released
        // chunk from being picked again as a near one.
        const Range before =
            Range::fromBounds(formatted.location, std::min(formatted.end(), window.location));
        const Range after =
            Range::fromBounds(std::max(formatted.location, window.end()), formatted.end());
        for (const Range side : {before, after}) {
            if (side.length < 1)
                continue;
            for (const Range piece : unpinnedParts(side, pinnedRanges_)) {
                // Distance is measured from the centre to the piece's nearer edge. With the centre
                // at 1000, a piece 200..300 scores 701 and a piece 1600..1900 scores 600, so the
                // first is released.
                const std::int64_t distance =
                    piece.location > centre ? piece.location - centre
                                            : std::max<std::int64_t>(centre - piece.end() + 1, 0);
                if (distance > greatest) {
                    greatest = distance;
                    farthest = piece;
                }
            }
        }
    }
    if (!farthest)
        return {};
    const std::int64_t anchor = farthest->location < centre ? farthest->location : farthest->end();
    return {chunkRange(*farthest, anchor, outline), ChunkKind::far};
}

// Cuts one chunk off the end of range that anchor points at. The result never leaves range, so a
// release cannot reach pinned text or the window, but it can exceed FormatChunkLength where a line
// or block is long. With a chunk length of 300, range 0..1000 and anchor 1000, the cut falls at
// 700 and moves back to 680 if the line starts there.
Range NoteTextView::chunkRange(Range range, std::int64_t anchor, const MarkdownOutline& outline) {
    const std::int64_t start = range.location;
    const std::int64_t end = range.end();
    Range chunk;
    if (anchor >= end) {
        const std::int64_t from = std::max(static_cast<std::int64_t>(outline.lineStartOutsideBlocks(
                                               std::max(end - FormatChunkLength, start))),
                                           start);
        chunk = Range::fromBounds(from, end);
    } else {
        const std::int64_t from =
            start < anchor
                ? std::max(static_cast<std::int64_t>(outline.lineStartOutsideBlocks(anchor)), start)
                : start;
        const std::int64_t finish = std::min(
            static_cast<std::int64_t>(outline.lineEndOutsideBlocks(from + FormatChunkLength)), end);
        chunk = Range::fromBounds(from, std::max(from, finish));
    }
    // An empty chunk would make the caller pick the same range forever, so the whole range is
    // taken instead.
    return chunk.isEmpty() ? range : chunk;
}

void NoteTextView::formatNextChunk() {
    if (isBusy() || isComposing() || !isOutlineInSync()) {
        scheduleNextChunk(ChunkRetryMilliseconds);
        return;
    }
    // Chosen again here because the text or the visible part may have changed since the timer was
    // started.
    const FormatChunk chunk = nextFormatChunk();
    if (chunk.kind == ChunkKind::none || !outline_->outline()) {
        scheduleNextChunk(0);
        return;
    }
    isUpdatingContent_ = true;
    if (chunk.kind == ChunkKind::near)
        applyFormatting({chunk.range}, outlineTokens(chunk.range), true);
    else
        applyFormatting({chunk.range}, {}, false);
    isUpdatingContent_ = false;
    if (needsAttachmentLayoutUpdate_ && !isPaintingAttachments_ && !isComposing())
        updateAttachmentLayout();
    // A chunk that merely touches the overlay still repaints: with an overlay of 100..200, one
    // starting at 200 does and one starting at 201 does not.
    const bool outsideOverlay =
        overlayTextRange_ && (overlayTextRange_->end() < chunk.range.location ||
                              chunk.range.end() < overlayTextRange_->location);
    if (!outsideOverlay)
        paintVisibleAttachments();
    scheduleNextChunk(0);
}

std::optional<Range> NoteTextView::nextLayoutChunk() const {
    LayoutManager* manager = layoutManager();
    if (isHidden() || !isVisibleTo(window()) || !manager || !textStorage() ||
        textLength() > FormattedWindowLength)
        return std::nullopt;
    const std::int64_t length = textLength();
    const std::int64_t first = manager->firstUnlaidCharacterIndex();
    if (first >= length)
        return std::nullopt;
    return Range(first, std::min(length - first, LayoutChunkLength));
}

void NoteTextView::layOutNextChunk() {
    const std::optional<Range> chunk = nextLayoutChunk();
    if (!chunk)
        return;
    layoutManager()->ensureLayoutForCharacterRange(*chunk);
    // Going on without progress would repeat the same chunk with no delay, so the chain stops if
    // the first unlaid character has not moved.
    if (layoutManager()->firstUnlaidCharacterIndex() > chunk->location)
        scheduleNextChunk(0);
}

bool NoteTextView::typesetterShouldDeferLayoutOfParagraph(HiddenLineTypesetter&, Range paragraph) {
    if (!canFormatIncrementally() || formattedRanges_.uncoveredRanges(paragraph).isEmpty())
        return false;
    // Paragraphs that formatting could not cover are let through plain, or they would be deferred
    // again and again.
    const bool laidOutPlain =
        std::any_of(plainLayoutRanges_.cbegin(), plainLayoutRanges_.cend(),
                    [&](Range plain) { return plain.intersection(paragraph).length > 0; });
    if (laidOutPlain)
        return false;
    const bool first = deferredLayoutRanges_.isEmpty();
    deferredLayoutRanges_.append(paragraph);
    // One queued call serves the whole batch, and it runs from the event loop after the current
    // layout pass has returned.
    if (first) {
        QMetaObject::invokeMethod(
            this,
            [self = QPointer<NoteTextView>(this)] {
                if (self)
                    self->layOutDeferredRanges();
            },
            Qt::QueuedConnection);
    }
    return true;
}

void NoteTextView::layOutDeferredRanges() {
    LayoutManager* manager = layoutManager();
    if (deferredLayoutRanges_.isEmpty() || isBusy() || !manager || !textStorage())
        return;
    const std::int64_t length = textLength();
    QList<Range> kept;
    // Ranges that reach past the end of a text shortened since they were queued are dropped.
    for (const Range range : std::as_const(deferredLayoutRanges_)) {
        if (range.end() <= length)
            kept.append(range);
    }
    // Cleared before formatting, so that a paragraph deferred meanwhile starts a new batch and
    // posts its own call.
    deferredLayoutRanges_.clear();
    if (canFormatIncrementally() && !isComposing()) {
        isUpdatingContent_ = true;
        formatRanges(kept);
        isUpdatingContent_ = false;
        if (needsAttachmentLayoutUpdate_ && !isPaintingAttachments_ && !isComposing())
            updateAttachmentLayout();
        paintVisibleAttachments();
    }
    // Invalidation comes after styling and after the plain ranges are recorded, so the typesetter
    // accepts these paragraphs when it meets them again.
    for (const Range range : std::as_const(kept)) {
        if (!formattedRanges_.uncoveredRanges(range).isEmpty())
            plainLayoutRanges_.append(range);
        manager->invalidateLayoutForCharacterRange(range);
    }
}

} // namespace quillmar
