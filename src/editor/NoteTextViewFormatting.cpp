// Keeping the note's styling current without restyling the whole note: the
// keystroke path that restyles only what an edit re-parsed, the lazy
// formatting of requested ranges, and the restyling of the lines whose markup
// is shown or hidden when the carets move.

#include "editor/NoteTextView.h"
#include "markdown/MarkdownHelper.h"
#include "markdown/MarkupReveal.h"
#include "platform/core/LineRanges.h"
#include "storage/StringHelper.h"

#include <QSet>
#include <algorithm>
#include <limits>

namespace quillmar {

namespace {

bool isLineFeedOrLoneCarriageReturn(const SplitText& text, std::int64_t index) {
    const QChar unit = text[index];
    return unit == u'\n' ||
           (unit == u'\r' && (index + 1 >= text.size() || text[index + 1] != u'\n'));
}

// The whole lines of range (clipped to the text), parsed from the text itself
// while no outline can tell where blocks start.
Range lineWidened(const SplitText& text, Range range) {
    const std::int64_t length = text.size();
    const std::int64_t location = std::min(length, range.location);
    const std::int64_t start =
        location >= length ? length : lineRange(text, Range(location, 0)).location;
    std::int64_t end = std::min(std::max(std::min(length, range.end()), start), length);
    if (end >= 1 && end < length && !isLineFeedOrLoneCarriageReturn(text, end - 1))
        end = lineBounds(text, Range(end, 0)).end;
    return Range::fromBounds(start, std::max(start, end));
}

// The stretch in which a caret changes how the attribute pass styles a token.
// That is the token's reveal range, except for a heading line that holds only
// its # run: it hides nothing, yet the pass leaves out its fold toggle while a
// caret is on the line.
std::optional<Range> styleRevealRange(const MDToken& token, const SplitText& text) {
    if (token.kind() != MDTokenKind::h)
        return revealRange(token, text);
    const std::int64_t start = token.range().location;
    return Range(start, std::min<std::int64_t>(StringHelper::lineEndLength(text, start) + 1,
                                               std::max<std::int64_t>(0, text.size() - start)));
}

QList<Range> toList(const std::vector<Range>& ranges) {
    return QList<Range>(ranges.begin(), ranges.end());
}

// Whether the stretch an edit re-parsed may join the formatted ranges, which
// never start or end inside a multi-line block: the stretches between them
// are tokenized on their own. An edit inside a fence left open to the end
// re-parses only its own lines, which join only when the rest of the block is
// formatted already; otherwise the block is formatted whole later, as any
// unformatted block is.
bool keepsBlocksWhole(const MarkdownOutline& outline, const FormattedRanges& formatted,
                      Range reparsed) {
    const Range block = Range::fromBounds(outline.lineStartOutsideBlocks(reparsed.location),
                                          outline.lineEndOutsideBlocks(reparsed.end()));
    const QList<Range> missing = formatted.uncoveredRanges(block);
    return std::all_of(missing.cbegin(), missing.cend(), [&](Range part) {
        return part.location >= reparsed.location && part.end() <= reparsed.end();
    });
}

} // namespace

QList<MDToken> NoteTextView::tokens(const SplitText& text, Range range,
                                    const QHash<QString, QString>& referenceURLs) {
    const MarkdownOutline::Part part(text, range);
    return MarkdownOutline::tokenizePiece(part, range.location, referenceURLs).tokens;
}

QList<MDToken> NoteTextView::outlineTokens(Range range) const {
    const MarkdownOutline& outline = *outline_->outline();
    return tokens(outline.characters(), range, outline.referenceURLs());
}

bool NoteTextView::isOutlineInSync() const {
    return (outline_->outline() || outline_->isBuilding()) && !outline_->pendingTextEdit() &&
           observedTextStorage_ == textStorage();
}

bool NoteTextView::canFormatIncrementally() const {
    if (!rendersMarkdown_ || !isFormatted_)
        return false;
    if (outline_->outline() && !outline_->isBuilding())
        return isOutlineInSync() && outline_->outline()->length() == textLength();
    return outline_->isBuilding() && !outline_->pendingTextEdit();
}

// --- The keystroke path ------------------------------------------------------------------------

std::optional<QList<MDHeaderBlock>> NoteTextView::foldedBlocksAfterEdit(const TextEdit& edit,
                                                                        Range reparsed) {
    // Every marked heading counts, an empty body included: typing a body
    // under it makes a fold that a render would show.
    QList<MDHeaderBlock> folded;
    for (const MDHeaderBlock& block : folding_->renderedHeaderBlocks()) {
        if (block.isCollapsed)
            folded.append(block);
    }
    if (folded.isEmpty())
        return folded;
    MarkdownOutline* outline = outline_->mutableOutline();
    if (!outline)
        return std::nullopt;
    const SplitText text = outline->characters();
    // The re-parsed stretch and the edit as they were before the edit.
    const Range oldReparsed(reparsed.location, reparsed.length - edit.delta);
    const std::int64_t editEnd = edit.location + edit.oldLength();

    QList<MDHeaderBlock> moved;
    for (MDHeaderBlock block : folded) {
        const Range body = block.bodyRange;
        if (oldReparsed.end() <= block.lineRange.location) {
            // Above the heading: the whole fold moves with the text.
            moved.append(block.shifted(edit.delta));
            continue;
        }
        if (oldReparsed.location > body.end()) {
            moved.append(block);
            continue;
        }
        // The edit is on the heading's line or near the body's end: the fold
        // stands while the edit left the body alone and the heading is still
        // one of the same rank whose body is as long as before.
        const bool touchesBody = (edit.location >= body.location && edit.location < body.end()) ||
                                 (edit.location < body.location && editEnd > body.location);
        if (touchesBody)
            return std::nullopt;
        std::int64_t marker = block.markerRange.location;
        if (marker >= editEnd)
            marker += edit.delta;
        else if (marker >= edit.location)
            return std::nullopt;
        const qsizetype position = outline->firstHeadingAtOrAfter(marker);
        if (position >= outline->headingCount())
            return std::nullopt;
        const MDToken found = outline->headingAt(position);
        if (found.range().location != marker || MarkdownOutline::headingLevel(found) != block.level)
            return std::nullopt;
        const auto rebuilt =
            MarkdownHelper::makeHeaderBlock(found, outline->bodyEndIndex(position), text,
                                            [](const QString&, const MDToken&) { return true; });
        if (!rebuilt || rebuilt->bodyRange.length != body.length)
            return std::nullopt;
        moved.append(*rebuilt);
    }
    return moved;
}

QList<Range> NoteTextView::headingsWithoutToggle(const QList<MDHeaderBlock>& blocks,
                                                 Range reparsed) const {
    const MarkdownOutline* outline = outline_->outline() ? &*outline_->outline() : nullptr;
    if (!outline || outline_->isBuilding())
        return {};
    QList<Range> lines;
    for (const MDHeaderBlock& block : blocks) {
        const std::int64_t line = block.lineRange.location;
        if (block.bodyRange.length < 1 || reparsed.containsLocation(line) ||
            attachments.indexOf(line, MessageAttachmentType::header) >= 0)
            continue;
        const qsizetype position = outline->firstHeadingAtOrAfter(line);
        if (position >= outline->headingCount())
            continue;
        const MDToken heading = outline->headingAt(position);
        if (heading.range().location != line ||
            isRevealed(styleRevealRange(heading, outline->characters()), formattedSelections_,
                       showsMarkdownMarkup_))
            continue;
        lines.append(Range(line, block.lineRange.length));
    }
    return lines;
}

void NoteTextView::restoreCollapsedMarks(const QList<Range>& ranges) {
    // Every marked heading, an empty body included, as a render marks them.
    for (const MDHeaderBlock& block : folding_->renderedHeaderBlocks()) {
        if (!block.isCollapsed)
            continue;
        const bool restyled = std::any_of(ranges.cbegin(), ranges.cend(), [&](Range range) {
            return range.intersection(block.markerRange).length > 0;
        });
        if (restyled)
            folding_->setCollapsedMark(true, block.markerRange);
    }
}

bool NoteTextView::applyPendingEdit() {
    const std::optional<TextEdit> pending = outline_->pendingTextEdit();
    if (!rendersMarkdown_ || !isFormatted_ || needsAttachmentLayoutUpdate_ ||
        availableContentWidth() != renderedMediaLayoutWidth_ || !pending ||
        observedTextStorage_ != textStorage())
        return false;
    const TextEdit edit = *pending;
    // An edit longer than the formatted window (a change made elsewhere to
    // most of a long note) is styled as a render styles a note: around the
    // visible part at once, the rest in chunks.
    if (edit.newLength() > FormattedWindowLength)
        return false;
    const SplitText text = characters();
    const std::int64_t length = text.size();

    Range reparsed;
    QList<MDToken> reparsedTokens;
    if (!outline_->isBuilding()) {
        std::optional<MarkdownOutline::Edit> applied = outline_->applyPendingEdit(text);
        if (!applied)
            return false;
        reparsed = applied->parse.range;
        reparsedTokens = std::move(applied->parse.tokens);
    } else {
        outline_->foldPendingEditIntoBuild();
        reparsed = MarkdownOutline::lineAlignedRange(edit.location, edit.end, text);
        reparsedTokens = tokens(text, reparsed, {});
    }
    // Folds survive an edit that leaves their headings and bodies whole; any
    // other edit near a fold renders the document again (the outline is
    // current already).
    const std::optional<QList<MDHeaderBlock>> folded = foldedBlocksAfterEdit(edit, reparsed);
    if (!folded)
        return false;

    isUpdatingContent_ = true;
    // The carets the styling shows, moved along with the edit. Inside a
    // command at several carets the caret set is still the one the command
    // started with; lines whose markup the two sets reveal differently are
    // restyled below, so that the styling always shows formattedSelections.
    QList<Range> shown;
    for (const Range selection : std::as_const(formattedSelections_)) {
        std::int64_t location = selection.location;
        if (location >= edit.location + edit.oldLength())
            location += edit.delta;
        else if (location > edit.location)
            location = edit.end;
        shown.append(Range(location, 0));
    }
    formattedSelections_ =
        isFirstResponder() ? toList(multiCursorSelectedRanges()) : QList<Range>();
    formattedRanges_.applyEdit(reparsed, edit.delta);
    if (outline_->isBuilding() ||
        keepsBlocksWhole(*outline_->outline(), formattedRanges_, reparsed))
        formattedRanges_.insert(reparsed);
    pinnedRanges_.applyEdit(reparsed, edit.delta);
    folding_->moveFoldedBlocks(*folded);
    const QList<MDHeaderBlock> blocks = headerBlocksAroundEdit(reparsed);

    // Attachments before the edit stay, those after it move, those in it go
    // (the attribute pass makes them again); header attachments whose bodies
    // hold the edit take their blocks anew.
    attachments.applyEdit(reparsed, edit.delta);
    for (const MDHeaderBlock& block : blocks) {
        const std::int64_t line = block.lineRange.location;
        const qsizetype index = line < reparsed.location
                                    ? attachments.indexOf(line, MessageAttachmentType::header)
                                    : -1;
        if (index < 0)
            continue;
        if (block.bodyRange.length < 1) {
            attachments.removeAt(index);
            continue;
        }
        const MessageAttachmentPointer& toggle = attachments[index];
        attachments.replaceAt(index, std::make_shared<MessageAttachment>(
                                         block.lineRange.intersection(Range(0, length)),
                                         MessageAttachmentType::header, toggle->token(), block,
                                         toggle->controller()));
    }

    if (textStorage()) {
        styleRanges(reparsedTokens, blocks, folding_->collapsedBodyRanges(), {reparsed});
        restoreCollapsedMarks({reparsed});
    }
    pinLargeImages(reparsedTokens);
    QList<Range> restyled = revealRangesForSelectionChange(shown, formattedSelections_);
    restyled.append(headingsWithoutToggle(blocks, reparsed));
    reformatRanges(restyled);

    isPlacingAfterEdit_ = true;
    paintVisibleAttachments();
    isPlacingAfterEdit_ = false;
    updateCollapsedHeaderInsertionCaret();
    isUpdatingContent_ = false;
    if (needsAttachmentLayoutUpdate_ && !isPaintingAttachments_ && !isComposing())
        updateAttachmentLayout();
    return true;
}

// --- Formatting on request ----------------------------------------------------------------------

void NoteTextView::formatRanges(const QList<Range>& ranges) {
    const SplitText text = characters();
    if (!rendersMarkdown_ || !isFormatted_ || text.isEmpty())
        return;
    const std::int64_t length = text.size();
    const MarkdownOutline* outline = outline_->outline() ? &*outline_->outline() : nullptr;
    const bool fromOutline =
        outline && !outline_->isBuilding() && isOutlineInSync() && outline->length() == length;
    if (!fromOutline && (!outline_->isBuilding() || outline_->pendingTextEdit()))
        return;

    FormattedRanges widened;
    for (const Range range : ranges) {
        const Range clipped =
            Range::fromBounds(std::min(length, range.location),
                              std::min(length, std::max(range.location, range.end())));
        if (fromOutline)
            widened.insert(Range::fromBounds(outline->lineStartOutsideBlocks(clipped.location),
                                             outline->lineEndOutsideBlocks(clipped.end())));
        else
            widened.insert(lineWidened(text, clipped));
    }
    QList<Range> uncovered;
    for (const Range range : widened.ranges())
        uncovered.append(formattedRanges_.uncoveredRanges(range));
    if (uncovered.isEmpty())
        return;
    QList<MDToken> found;
    for (const Range range : std::as_const(uncovered))
        found.append(fromOutline ? outlineTokens(range) : tokens(text, range, {}));
    applyFormatting(uncovered, found, true);
}

void NoteTextView::reformatRanges(const QList<Range>& ranges) {
    if (!outline_->outline() || outline_->isBuilding() || ranges.isEmpty())
        return;
    const MarkdownOutline& outline = *outline_->outline();
    const std::int64_t length = outline.length();
    QList<Range> sorted = ranges;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](Range a, Range b) { return a.location < b.location; });
    QList<Range> collected;
    for (const Range range : std::as_const(sorted)) {
        const std::int64_t start = outline.lineStartOutsideBlocks(std::min(length, range.location));
        // A caret's own line is always included.
        const std::int64_t end = outline.lineEndOutsideBlocks(
            std::min(std::max(range.location + 1, range.end()), length));
        if (start >= end)
            continue;
        if (!collected.isEmpty() && collected.back().end() >= start)
            collected.back() =
                Range::fromBounds(collected.back().location, std::max(collected.back().end(), end));
        else
            collected.append(Range::fromBounds(start, end));
    }
    QList<MDToken> found;
    for (const Range range : std::as_const(collected))
        found.append(outlineTokens(range));
    applyFormatting(collected, found, true);
}

void NoteTextView::applyFormatting(const QList<Range>& ranges, const QList<MDToken>& tokens,
                                   bool markFormatted) {
    if (ranges.isEmpty())
        return;
    const QList<MDHeaderBlock> blocks =
        markFormatted ? headerBlocks(ranges) : QList<MDHeaderBlock>();
    styleRanges(tokens, blocks, folding_->collapsedBodyRanges(), ranges);
    TextStorage* storage = textStorage();
    for (const Range range : ranges) {
        if (storage)
            storage->ensureAttributesAreFixed(range.intersection(Range(0, storage->length())));
        if (markFormatted) {
            formattedRanges_.insert(range);
        } else {
            formattedRanges_.remove(range);
            pinnedRanges_.remove(range);
        }
    }
    if (markFormatted)
        pinLargeImages(tokens);
    restoreCollapsedMarks(ranges);
}

void NoteTextView::pinLargeImages(const QList<MDToken>& tokens) {
    if (!outline_->outline() || outline_->isBuilding())
        return;
    const MarkdownOutline& outline = *outline_->outline();
    const std::int64_t length = outline.length();
    for (const MDToken& token : tokens) {
        if (token.kind() != MDTokenKind::image || token.range().length < PinnedImageLength)
            continue;
        const std::int64_t start = outline.lineStartOutsideBlocks(token.range().location);
        const std::int64_t end =
            outline.lineEndOutsideBlocks(std::min(length, token.range().end()));
        if (start < end)
            pinnedRanges_.insert(Range::fromBounds(start, end));
    }
}

QList<MDHeaderBlock> NoteTextView::headerBlocksAroundEdit(Range reparsed) {
    QList<MDHeaderBlock> blocks = headerBlocks({reparsed});
    MarkdownOutline* outline = outline_->mutableOutline();
    if (!allowsHeaderToggles() || !outline || outline_->isBuilding() ||
        formattedRanges_.ranges().isEmpty())
        return blocks;
    // A heading before the edit holds it in its body when no heading between
    // them ends that body. Only formatted headings carry blocks, so the walk
    // ends at the first formatted range.
    const qsizetype next = outline->firstHeadingAtOrAfter(reparsed.location);
    const qsizetype first =
        outline->firstHeadingAtOrAfter(formattedRanges_.ranges().front().location);
    const SplitText text = outline->characters();
    const QSet<QString>& collapsed = folding_->collapsedHeaderIDs();
    const auto isCollapsed = [&](const QString& id, const MDToken&) {
        return collapsed.contains(id);
    };
    for (qsizetype position = next; position-- > first;) {
        if (outline->bodyEndPosition(position) < next)
            continue;
        const MDToken heading = outline->headingAt(position);
        if (!formattedRanges_.uncoveredRanges(Range(heading.range().location, 1)).isEmpty())
            continue;
        if (auto block = MarkdownHelper::makeHeaderBlock(heading, outline->bodyEndIndex(position),
                                                         text, isCollapsed))
            blocks.prepend(std::move(*block));
    }
    return blocks;
}

QList<MDHeaderBlock> NoteTextView::headerBlocks(const QList<Range>& ranges) {
    MarkdownOutline* outline = outline_->mutableOutline();
    if (!allowsHeaderToggles() || !outline || outline_->isBuilding() || ranges.isEmpty())
        return {};
    const SplitText text = outline->characters();
    const QSet<QString>& collapsed = folding_->collapsedHeaderIDs();
    const auto isCollapsed = [&](const QString& id, const MDToken&) {
        return collapsed.contains(id);
    };
    QList<MDHeaderBlock> blocks;
    for (const Range range : ranges) {
        for (qsizetype position = outline->firstHeadingAtOrAfter(range.location);
             position < outline->headingCount(); ++position) {
            const MDToken heading = outline->headingAt(position);
            if (heading.range().location >= range.end())
                break;
            if (auto block = MarkdownHelper::makeHeaderBlock(
                    heading, outline->bodyEndIndex(position), text, isCollapsed))
                blocks.append(std::move(*block));
        }
    }
    return blocks;
}

// --- Markup reveal on caret moves ----------------------------------------------------------------

QList<Range> NoteTextView::revealRangesForSelectionChange(const QList<Range>& from,
                                                          const QList<Range>& to) {
    QSet<std::int64_t> before;
    for (const Range range : from)
        before.insert(range.location);
    QSet<std::int64_t> after;
    for (const Range range : to)
        after.insert(range.location);
    if (before == after || showsMarkdownMarkup_ || !outline_->outline() || outline_->isBuilding())
        return {};
    const MarkdownOutline& outline = *outline_->outline();
    const SplitText text = outline.characters();
    const std::int64_t length = text.size();
    const auto formattedNear = [&](std::int64_t location) {
        return std::any_of(
            formattedRanges_.ranges().cbegin(), formattedRanges_.ranges().cend(), [&](Range range) {
                return range.containsLocation(location) || range.containsLocation(location - 1);
            });
    };
    const auto revealsIn = [](const QSet<std::int64_t>& locations, Range reveal) {
        return std::any_of(locations.cbegin(), locations.cend(), [&](std::int64_t location) {
            return reveal.containsLocation(location);
        });
    };

    QList<Range> lines;
    for (const QSet<std::int64_t>* side : {&before, &after}) {
        const QSet<std::int64_t>& other = side == &before ? after : before;
        for (const std::int64_t location : *side) {
            if (other.contains(location) || location > length || !formattedNear(location))
                continue;
            const Range line =
                Range::fromBounds(outline.lineStartOutsideBlocks(location),
                                  outline.lineEndOutsideBlocks(std::min(location + 1, length)));
            if (line.isEmpty())
                continue;
            for (const MDToken& token : outlineTokens(line)) {
                if (token.range().intersection(Range(0, length)).length < 1)
                    continue;
                const std::optional<Range> reveal = styleRevealRange(token, text);
                if (!reveal || reveal->isEmpty())
                    continue;
                if (revealsIn(before, *reveal) != revealsIn(after, *reveal)) {
                    lines.append(line);
                    break;
                }
            }
        }
    }
    return lines;
}

} // namespace quillmar
