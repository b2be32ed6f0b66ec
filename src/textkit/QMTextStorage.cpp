/*
 * Stores text in a gap buffer and its attributes as runs in chunks, and keeps both at the same
 * length by applying each replacement to both. Attribute changes first copy the old runs into a
 * snapshot; when the batch ends, or at once outside one, the snapshot is compared with the current
 * runs and only the span that differs goes to edited(). A set of unfixed indexes marks where
 * attributes still need fixing, and that work waits until a read or an insertion needs them. While
 * fixing runs, a flag keeps its own reads and writes from starting more fixing or filling the
 * snapshot.
 */
#include "textkit/QMTextStorage.h"

#include "platform/core/TextBoundaries.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace quillmar {

namespace {

constexpr QStringView ClassName = u"QMTextStorage";

} // namespace

QMTextStorage::QMTextStorage(QObject* parent)
    : TextStorage(parent) {}

// The end may equal the length, so an empty range at the end of the text is valid and works as an
// insertion point.
bool QMTextStorage::rangeIsValid(Range range) const {
    return range.location >= 0 && range.length >= 0 && range.end() <= runs_.totalLength();
}

TextRangeError QMTextStorage::rangeError(Range range) const {
    return TextRangeError::rangeBeyondLength(ClassName, range, runs_.totalLength());
}

// --- Reading ---------------------------------------------------------------------------

TextResult<Attributes> QMTextStorage::attributesAtIndex(std::int64_t index, Range* effectiveRange) {
    // Unlike a range, an index must lie on a character, so an empty storage refuses every index.
    if (index < 0 || index >= runs_.totalLength())
        return std::unexpected(
            TextRangeError::indexBeyondLength(ClassName, index, runs_.totalLength()));
    const bool unfixedExist = !fixing_ && !unfixed_.isEmpty();
    if (unfixedExist && unfixed_.contains(index))
        ensureAttributesAreFixed(Range(index, 1));
    // Looked up after the fixing above, which may have rewritten the runs.
    const auto at = runs_.locate(index);
    const AttributeRun& run = runs_.chunks()[at.chunk].runs[at.run];
    if (effectiveRange) {
        std::int64_t start = at.start;
        std::int64_t end = at.start + run.length;
        // The reported range stops short of unfixed indexes, whose attributes may still change.
        // With a run over 0 to 20, index 10 and unfixed indexes 4 and 15, it becomes 5 to 15.
        if (unfixedExist) {
            if (const auto below = unfixed_.indexLessThan(index))
                start = std::max(start, *below + 1);
            if (const auto above = unfixed_.indexGreaterThan(index))
                end = std::min(end, *above);
        }
        *effectiveRange = Range::fromBounds(start, end);
    }
    return run.attributes;
}

TextResult<QVariant> QMTextStorage::attribute(const QString& name, std::int64_t index,
                                              Range* effectiveRange) {
    if (name == AttributeName::Font || name == AttributeName::ParagraphStyle ||
        name == AttributeName::Attachment)
        return TextStorage::attribute(name, index, effectiveRange);
    // Names other than the three above are read straight from the run with no fixing, so the
    // effective range is the whole run even where it crosses unfixed indexes.
    if (index < 0 || index >= runs_.totalLength())
        return std::unexpected(
            TextRangeError::indexBeyondLength(ClassName, index, runs_.totalLength()));
    const auto at = runs_.locate(index);
    const AttributeRun& run = runs_.chunks()[at.chunk].runs[at.run];
    if (effectiveRange)
        *effectiveRange = Range(at.start, run.length);
    return run.attributes.value(name);
}

// --- Changing ------------------------------------------------------------------------------

TextResult<> QMTextStorage::replaceCharacters(Range range, const QString& string) {
    if (!rangeIsValid(range))
        return std::unexpected(rangeError(range));
    // A pending snapshot is reported before positions shift.
    reportAttributeChanges();

    Attributes attributes;
    if (runs_.totalLength() > 0) {
        // New text takes the attributes of the first replaced character, or on a pure insertion
        // those of the character before it: inserting at 5 copies from 4, inserting at 0 copies
        // from 0. An empty storage gives it empty attributes.
        const std::int64_t source = range.length > 0      ? range.location
                                    : range.location == 0 ? 0
                                                          : range.location - 1;
        // The source is fixed before it is copied, otherwise the new text would inherit attributes
        // that fixing is still to change.
        if (!fixing_ && unfixed_.contains(source))
            ensureAttributesAreFixed(Range(source, 1));
        const auto at = runs_.locate(source);
        attributes = runs_.chunks()[at.chunk].runs[at.run].attributes;
    }

    const std::int64_t delta = string.size() - range.length;
    // Also true for the first insertion into an empty storage, where both lengths are 0.
    if (range.location == 0 && range.length == characters_.size()) {
        // A buffer of its own at once: taking it at the first keystroke
        // would make that keystroke wait for the copy.
        characters_ = GapBuffer(string);
        characters_.openRoom();
    } else
        characters_.replace(range, string);
    runs_.replace(range.location, range.length, string.size(), attributes);
    // Marks on replaced characters go first, then the later ones move with their text: replacing 3
    // characters at 10 with 5 moves a mark from 13 to 15. The inserted characters are not marked
    // here.
    if (!unfixed_.isEmpty()) {
        unfixed_.remove(range);
        unfixed_.shiftIndexes(range.end(), delta);
    }
    edited(EditedCharacters, Range(range.location, string.size()), delta);
    return {};
}

TextResult<> QMTextStorage::setAttributes(const Attributes& attributes, Range range) {
    if (!rangeIsValid(range))
        return std::unexpected(rangeError(range));
    if (range.isEmpty())
        return {};
    // Must come before the runs change, because the snapshot copies their present values.
    if (!fixing_)
        recordAttributesInRange(range);
    runs_.replace(range.location, range.length, range.length, attributes);
    if (!fixing_ && editingDepth_ == 0)
        reportAttributeChanges();
    return {};
}

TextResult<> QMTextStorage::addAttribute(const QString& name, const QVariant& value, Range range) {
    return transformAttributes(range, [&](const Attributes& a) { return a.with(name, value); });
}

TextResult<> QMTextStorage::addAttributes(const Attributes& attributes, Range range) {
    return transformAttributes(range, [&](const Attributes& a) { return a.withAll(attributes); });
}

TextResult<> QMTextStorage::removeAttribute(const QString& name, Range range) {
    return transformAttributes(range, [&](const Attributes& a) { return a.without(name); });
}

// Shared by the three calls above. It cuts the runs at both ends of the range, rewrites the whole
// runs between, then joins neighbours that have become equal.
TextResult<>
QMTextStorage::transformAttributes(Range range,
                                   const std::function<Attributes(const Attributes&)>& transform) {
    if (!rangeIsValid(range))
        return std::unexpected(rangeError(range));
    if (range.isEmpty())
        return {};
    if (!fixing_)
        recordAttributesInRange(range);

    const auto first = runs_.splitAt(range.location);
    runs_.splitAt(range.end());
    runs_.clearLastFound();
    auto& chunks = runs_.chunks();

    // Rewrite the runs; a run sharing its input dictionary with the previous
    // one reuses the previous output.
    struct Visit {
        std::size_t chunk;
        std::size_t first;
        // One past the last rewritten run of this chunk.
        std::size_t end;
    };
    std::vector<Visit> visits;
    // Held by value, because run.attributes is overwritten before the next run is compared with
    // it.
    std::optional<Attributes> lastInput;
    Attributes lastOutput;
    std::int64_t remaining = range.length;
    std::size_t c = first.chunk;
    std::size_t r = first.run;
    while (remaining > 0 && c < chunks.size()) {
        auto& runs = chunks[c].runs;
        // The position can stand past a chunk's last run, so the walk goes on at the start of the
        // next chunk.
        if (r >= runs.size()) {
            ++c;
            r = 0;
            continue;
        }
        AttributeRun& run = runs[r];
        if (!lastInput || !run.attributes.isSameObject(*lastInput)) {
            lastInput = run.attributes;
            lastOutput = transform(run.attributes);
        }
        run.attributes = lastOutput;
        remaining -= run.length;
        if (visits.empty() || visits.back().chunk != c)
            visits.push_back({c, r, r + 1});
        else
            visits.back().end = r + 1;
        ++r;
    }
    if (visits.empty())
        return {};

    // Coalesce equal neighbours inside each visited chunk, last chunk first.
    for (auto visit = visits.rbegin(); visit != visits.rend(); ++visit) {
        auto& runs = chunks[visit->chunk].runs;
        // The window takes in one untouched run on each side, since a rewritten run may now equal
        // it. With 6 runs and runs 2 and 3 rewritten, it covers 1 to 4.
        const std::size_t from = std::max<std::size_t>(visit->first, 1) - 1;
        const std::size_t through = std::min(visit->end, runs.size() - 1);
        std::size_t written = from;
        // Compacts in place, with written as the last run kept: lengths 3, 2 and 4 with attributes
        // A, A and B become A with 5 and B with 4. The erase then drops the leftover slots.
        for (std::size_t k = from + 1; k <= through; ++k) {
            if (runs[k].attributes == runs[written].attributes) {
                runs[written].length += runs[k].length;
            } else {
                ++written;
                if (written != k)
                    runs[written] = std::move(runs[k]);
            }
        }
        runs.erase(runs.begin() + std::ptrdiff_t(written) + 1,
                   runs.begin() + std::ptrdiff_t(through) + 1);
    }

    // Merge equal runs across chunk borders, from the back.
    const std::size_t lastVisited = visits.back().chunk;
    const std::size_t top = std::min(chunks.size() - 1, lastVisited + 1);
    for (std::size_t i = top; i > first.chunk; --i)
        runs_.mergeAround({i, 0});
    // The border between the first visited chunk and the one before it.
    runs_.mergeAround({first.chunk, 0});

    // Signed, because low is -1 when the first visited chunk is chunk 0. The window includes the
    // neighbouring chunks, which the merging may have changed too.
    const auto low = std::ptrdiff_t(first.chunk) - 1;
    const auto high = std::ptrdiff_t(lastVisited) + 1;
    runs_.dropEmptyChunks(low, high);
    runs_.splitOversizedChunks(low, high);

    if (!fixing_ && editingDepth_ == 0)
        reportAttributeChanges();
    return {};
}

// --- Batches and the snapshot --------------------------------------------------------------------

void QMTextStorage::beginEditing() {
    ++editingDepth_;
    TextStorage::beginEditing();
}

void QMTextStorage::endEditing() {
    // Only the outermost end reports, and it does so before the base class closes its own batch.
    if (editingDepth_ == 1)
        reportAttributeChanges();
    // An unmatched call leaves the depth at 0, so later changes outside a batch are still reported
    // at once.
    editingDepth_ = std::max<std::int64_t>(0, editingDepth_ - 1);
    TextStorage::endEditing();
}

// The snapshot is one unbroken span that only grows at its ends. With 10 to 20 held, a change at
// 30 to 35 adds 20 to 35, gap included. The part already held is not collected again, because its
// runs may have changed since.
void QMTextStorage::recordAttributesInRange(Range range) {
    const std::int64_t start = range.location;
    const std::int64_t end = range.end();
    if (!hasOriginal_) {
        original_.clear();
        runs_.collect(range, original_);
        originalStart_ = start;
        originalEnd_ = end;
        hasOriginal_ = true;
        return;
    }
    if (start < originalStart_) {
        std::vector<AttributeRun> front;
        runs_.collect(Range::fromBounds(start, originalStart_), front);
        original_.insert(original_.begin(), front.begin(), front.end());
        originalStart_ = start;
    }
    if (end > originalEnd_) {
        runs_.collect(Range::fromBounds(originalEnd_, end), original_);
        originalEnd_ = end;
    }
}

void QMTextStorage::reportAttributeChanges() {
    if (!hasOriginal_)
        return;
    // The snapshot is taken away before edited() is called, so a change made during that call
    // starts a new one.
    std::vector<AttributeRun> before = std::move(original_);
    original_.clear();
    hasOriginal_ = false;

    const Range span =
        Range::fromBounds(originalStart_, std::min(originalEnd_, runs_.totalLength()));
    std::vector<AttributeRun> after;
    runs_.collect(span, after);

    std::int64_t position = span.location;
    std::int64_t changeStart = -1;
    std::int64_t changeEnd = -1;
    std::size_t i = 0;
    std::size_t j = 0;
    std::int64_t leftBefore = before.empty() ? 0 : before[0].length;
    std::int64_t leftAfter = after.empty() ? 0 : after[0].length;
    // Walks both run lists in steps that end at the nearer border. If A for 4 and B for 6 became A
    // for 10, the steps are 4 and 6, and only 4 to 10 is reported. Equal stretches between two
    // differences are included, as one range is sent.
    while (i < before.size() && j < after.size()) {
        const std::int64_t step = std::min(leftBefore, leftAfter);
        if (!(before[i].attributes == after[j].attributes)) {
            if (changeStart < 0)
                changeStart = position;
            changeEnd = position + step;
        }
        position += step;
        leftBefore -= step;
        leftAfter -= step;
        if (leftBefore == 0 && ++i < before.size())
            leftBefore = before[i].length;
        if (leftAfter == 0 && ++j < after.size())
            leftAfter = after[j].length;
    }
    if (changeStart >= 0)
        edited(EditedAttributes, Range::fromBounds(changeStart, changeEnd), 0);
}

// --- Lazy fixing
// -----------------------------------------------------------------------------------

void QMTextStorage::invalidateAttributes(Range range) {
    const std::int64_t total = runs_.totalLength();
    if (fixing_ || total == 0 || range.location > total)
        return;
    if (range.length > 0) {
        unfixed_.add(range);
        return;
    }
    // Both neighbours of an insertion point.
    const std::int64_t from = std::max<std::int64_t>(0, range.location - 1);
    // An insertion point at 5 marks 4 and 5; at the start or the end of the text only the one
    // existing neighbour is marked.
    const std::int64_t to = std::min(range.location + 1, total);
    unfixed_.add(Range::fromBounds(from, to));
}

std::int64_t QMTextStorage::composedCharacterStart(std::int64_t index) const {
    return composedCharacterSequencesAround(characters_.parts(), Range(index, 1)).location;
}

Range QMTextStorage::composedCharacterRange(Range range) const {
    return composedCharacterSequencesAround(characters_.parts(), range);
}

// Goes back to the start of the paragraph, but no further than FixingReach. The location must be
// below the text length, since its character is read.
std::int64_t QMTextStorage::fixingStart(std::int64_t location) const {
    if (location == 0)
        return 0;
    const SplitText text = characters_.parts();
    std::int64_t p = location;
    // A location between the two halves of a CR LF pair belongs to the paragraph that the pair
    // ends. In "ab\r\ncd", location 3 steps back to 2 and gives 0; without the step the CR would
    // look like a finished paragraph.
    if (text[location] == u'\n' && text[location - 1] == u'\r')
        p = location - 1;
    const std::int64_t limit = std::max<std::int64_t>(0, p - FixingReach);
    for (std::int64_t i = p; i > limit; --i) {
        if (isParagraphSeparator(text[i - 1].unicode()))
            return i;
    }
    return p <= FixingReach ? 0 : composedCharacterStart(p - FixingReach);
}

// Goes on past the next separator, counting CR LF as one. The scan starts at end itself, so an end
// just behind a separator takes in the following paragraph.
std::int64_t QMTextStorage::fixingEnd(std::int64_t end) const {
    const SplitText text = characters_.parts();
    const std::int64_t total = text.size();
    const std::int64_t limit = std::min(total, end + FixingReach);
    for (std::int64_t at = end; at < limit; ++at) {
        if (isParagraphSeparator(text[at].unicode()))
            return at + ((text[at] == u'\r' && at + 1 < total && text[at + 1] == u'\n') ? 2 : 1);
    }
    if (end + FixingReach >= total)
        return total;
    // The start of a long composed sequence can lie before end, and the result must not shrink the
    // range.
    return std::max(end, composedCharacterStart(end + FixingReach));
}

void QMTextStorage::ensureAttributesAreFixed(Range range) {
    const std::int64_t total = characters_.size();
    if (fixing_ || unfixed_.isEmpty() || range.location < 0 || range.location >= total)
        return;
    const Range clipped = Range::fromBounds(range.location, std::min(range.end(), total));
    const Range span = Range::fromBounds(fixingStart(clipped.location), fixingEnd(clipped.end()));
    if (!unfixed_.intersects(span))
        return;
    // A separate list, because the loop removes indexes from the set. Only the pending parts of
    // the span are fixed, not all of it.
    const std::vector<Range> pending = unfixed_.rangesIn(span);
    fixing_ = true;
    for (const Range part : pending) {
        // Widened so that a composed sequence is never fixed in part, and the marks are cleared
        // over the same widened range.
        const Range whole = composedCharacterRange(part);
        fixAttributes(whole);
        unfixed_.remove(whole);
    }
    fixing_ = false;
}

} // namespace quillmar
