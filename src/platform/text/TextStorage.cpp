/*
 * Builds attribute reading, changing and enumeration on the subclass's primitives, and turns
 * reported changes into notifications. Readers step from run to run with attributesAtIndex;
 * derived changes check the range, open a batch and write through setAttributes or
 * replaceCharacters. edited() folds the reports into one mask, range and length change, which
 * processEditing() fixes first and then announces. The flags processing_ and notifying_ decide
 * where an edit made meanwhile goes: into the current batch during fixing, into the pending one
 * during notification.
 */
#include "platform/text/TextStorage.h"

#include "platform/text/LayoutManager.h"

#include <algorithm>
#include <cstdint>

namespace quillmar {

bool isParagraphSeparator(char16_t unit) {
    return unit == u'\n' || unit == u'\r' || unit == 0x0085 || unit == 0x2029;
}

TextStorage::TextStorage(QObject* parent)
    : QObject(parent) {}

TextStorage::~TextStorage() = default;

// --- Derived API -------------------------------------------------------------

TextResult<QVariant> TextStorage::attribute(const QString& name, std::int64_t index,
                                            Range* effectiveRange) {
    // The effective range is that of the whole dictionary, so a neighbouring run may hold the same
    // value for this name.
    auto attributes = attributesAtIndex(index, effectiveRange);
    if (!attributes)
        return std::unexpected(attributes.error());
    return attributes->value(name);
}

namespace {

// Grows run, the stretch of value around an index, over the neighbouring runs
// of an equal value inside limit. valueAt(index, &run) reads the value at an
// index and its run; a failed read ends the growth on that side.
template <class Value, class ValueAt>
Range longestEffectiveRun(Range run, Range limit, const Value& value, const ValueAt& valueAt) {
    // The known run is clipped to limit first, then grown to the left and to the right. With equal
    // values in runs {0, 4} and {4, 6} and a limit of {2, 5}, an index in the second run starts as
    // {4, 3} and grows to {2, 5}.
    std::int64_t start = std::max(run.location, limit.location);
    std::int64_t end = std::min(run.end(), limit.end());
    while (start > limit.location) {
        Range before;
        const auto previous = valueAt(start - 1, &before);
        if (!previous || !(*previous == value))
            break;
        start = std::max(before.location, limit.location);
    }
    while (end < limit.end()) {
        Range after;
        const auto next = valueAt(end, &after);
        if (!next || !(*next == value))
            break;
        end = std::min(after.end(), limit.end());
    }
    // A run that lies outside limit can leave end before start; the max turns that into an empty
    // range instead of a negative length.
    return Range::fromBounds(start, std::max(start, end));
}

} // namespace

TextResult<QVariant> TextStorage::attribute(const QString& name, std::int64_t index,
                                            Range* longestEffectiveRange, Range rangeLimit) {
    Range run;
    auto value = attribute(name, index, &run);
    // Without an output range the growth over neighbouring runs is skipped, as its result would go
    // nowhere.
    if (!value || !longestEffectiveRange)
        return value;
    *longestEffectiveRange = longestEffectiveRun(
        run, rangeLimit.intersection(Range(0, length())), *value,
        [&](std::int64_t at, Range* found) { return attribute(name, at, found); });
    return value;
}

TextResult<Attributes> TextStorage::attributes(std::int64_t index, Range* longestEffectiveRange,
                                               Range rangeLimit) {
    Range run;
    auto value = attributesAtIndex(index, &run);
    if (!value || !longestEffectiveRange)
        return value;
    *longestEffectiveRange = longestEffectiveRun(
        run, rangeLimit.intersection(Range(0, length())), *value,
        [&](std::int64_t at, Range* found) { return attributesAtIndex(at, found); });
    return value;
}

namespace {

// Applies a change of the attribute dictionaries run by run over a range, in one batch.
TextResult<> transformRuns(TextStorage& storage, Range range,
                           const std::function<Attributes(const Attributes&)>& transform) {
    // Checked before the batch opens, so a refused range leaves no batch behind and the loop can
    // dereference its lookups.
    if (range.location < 0 || range.length < 0 || range.end() > storage.length())
        return std::unexpected(
            TextRangeError::rangeBeyondLength(u"TextStorage", range, storage.length()));
    storage.beginEditing();
    std::int64_t index = range.location;
    while (index < range.end()) {
        Range run;
        const Attributes current = *storage.attributesAtIndex(index, &run);
        // The first and last runs may reach past the range. For range {2, 6} over runs {0, 4} and
        // {4, 10} the pieces are {2, 2} and {4, 4}.
        const Range piece = Range::fromBounds(index, std::min(run.end(), range.end()));
        const Attributes next = transform(current);
        // A transform that hands back the same dictionary object causes no write for this piece.
        // If that holds for the whole range, no edit is recorded here.
        if (!next.isSameObject(current))
            (void)storage.setAttributes(next, piece);
        index = piece.end();
    }
    storage.endEditing();
    return {};
}

} // namespace

TextResult<> TextStorage::addAttribute(const QString& name, const QVariant& value, Range range) {
    return transformRuns(*this, range, [&](const Attributes& a) { return a.with(name, value); });
}

TextResult<> TextStorage::addAttributes(const Attributes& attributes, Range range) {
    return transformRuns(*this, range, [&](const Attributes& a) { return a.withAll(attributes); });
}

TextResult<> TextStorage::removeAttribute(const QString& name, Range range) {
    return transformRuns(*this, range, [&](const Attributes& a) { return a.without(name); });
}

TextResult<> TextStorage::replaceCharacters(Range range, const AttributedString& string) {
    // The batch joins the new characters and their attributes into one edit, so observers don't
    // see the text with the attributes it inherited on insertion.
    beginEditing();
    auto replaced = replaceCharacters(range, string.string);
    // After a refused replacement no attributes are set, but the batch still has to be closed
    // below.
    if (replaced) {
        // Runs carry lengths without positions, so each one starts where the previous ended,
        // counted from the insertion point.
        std::int64_t at = range.location;
        for (const AttributeRun& run : string.runs) {
            (void)setAttributes(run.attributes, Range(at, run.length));
            at += run.length;
        }
    }
    endEditing();
    return replaced;
}

void TextStorage::setAttributedString(const AttributedString& string) {
    (void)replaceCharacters(Range(0, length()), string);
}

TextResult<AttributedString> TextStorage::attributedSubstring(Range range) {
    if (range.location < 0 || range.length < 0 || range.end() > length())
        return std::unexpected(TextRangeError::rangeBeyondLength(u"TextStorage", range, length()));
    AttributedString result;
    result.string = characters().copy(range);
    std::int64_t index = range.location;
    while (index < range.end()) {
        Range run;
        const Attributes attributes = *attributesAtIndex(index, &run);
        const std::int64_t end = std::min(run.end(), range.end());
        // Stores the clipped length, not a position: copying {2, 6} from runs {0, 4} and {4, 10}
        // gives lengths 2 and 4, which add up to the copied text.
        result.runs.push_back({end - index, attributes});
        index = end;
    }
    return result;
}

namespace {

// Hands range to block stretch by stretch, each the part of a run of one value
// inside range; valueAt(index, run) gives the value at index and sets the run
// it covers. Reverse order needs every stretch before the first call, so those
// are collected first. block may stop the walk.
template <class Value, class ValueAt, class Block>
void enumerateStretches(Range range, bool reverse, const ValueAt& valueAt, const Block& block) {
    // Stays empty in forward order, where block runs between the reads and a stop also saves the
    // remaining lookups.
    std::vector<std::pair<Value, Range>> stretches;
    std::int64_t index = range.location;
    while (index < range.end()) {
        Range run;
        Value value = valueAt(index, run);
        const Range piece = Range::fromBounds(index, std::min(run.end(), range.end()));
        if (!reverse) {
            bool stop = false;
            block(value, piece, stop);
            if (stop)
                return;
        } else {
            stretches.emplace_back(std::move(value), piece);
        }
        index = piece.end();
    }
    for (auto it = stretches.rbegin(); it != stretches.rend(); ++it) {
        bool stop = false;
        block(it->first, it->second, stop);
        if (stop)
            break;
    }
}

} // namespace

TextResult<> TextStorage::enumerateAttribute(const QString& name, Range range,
                                             EnumerationOptions options,
                                             const AttributeBlock& block) {
    if (range.location < 0 || range.length < 0 || range.end() > length())
        return std::unexpected(TextRangeError::rangeBeyondLength(u"TextStorage", range, length()));
    const bool longest = !options.testFlag(EnumerationOption::LongestEffectiveRangeNotRequired);
    enumerateStretches<QVariant>(
        range, options.testFlag(EnumerationOption::Reverse),
        [&](std::int64_t index, Range& run) {
            // Passing range as the limit keeps merged stretches inside it. The dereference relies
            // on the range check above, since index stays within range.
            return longest ? *attribute(name, index, &run, range) : *attribute(name, index, &run);
        },
        block);
    return {};
}

TextResult<> TextStorage::enumerateAttributes(Range range, EnumerationOptions options,
                                              const AttributesBlock& block) {
    if (range.location < 0 || range.length < 0 || range.end() > length())
        return std::unexpected(TextRangeError::rangeBeyondLength(u"TextStorage", range, length()));
    const bool longest = !options.testFlag(EnumerationOption::LongestEffectiveRangeNotRequired);
    enumerateStretches<Attributes>(
        range, options.testFlag(EnumerationOption::Reverse),
        [&](std::int64_t index, Range& run) {
            // Here stretches merge only where whole dictionaries are equal, not just one
            // attribute.
            return longest ? *attributes(index, &run, range) : *attributesAtIndex(index, &run);
        },
        block);
    return {};
}

// --- Editing batches -----------------------------------------------------------

void TextStorage::beginEditing() {
    ++editingCount_;
}

void TextStorage::endEditing() {
    // A call without a matching beginEditing() is ignored, so the depth can't become negative.
    if (editingCount_ == 0)
        return;
    --editingCount_;
    // Fixers and observers open and close batches of their own while processEditing() runs. The
    // two flags keep those from starting a nested run; the running loop takes up their edits.
    if (editingCount_ == 0 && editedMask_ && !processing_ && !notifying_)
        processEditing();
}

namespace {

// Folds a new edit into an accumulated one. The accumulated range is moved into
// the coordinates after the new edit, then both are united.
void accumulateEdit(TextStorage::EditMask& mask, Range& range, std::int64_t& delta,
                    TextStorage::EditMask newMask, Range newRange, std::int64_t newDelta) {
    if (!mask) {
        mask = newMask;
        range = newRange;
        delta = newDelta;
        return;
    }
    // The new edit's range is given in coordinates after it, so subtracting the delta yields the
    // end of the stretch it replaced. Deleting {6, 4} is reported as {6, 0} with delta -4, which
    // gives oldStart 6 and oldEnd 10.
    const std::int64_t oldStart = newRange.location;
    const std::int64_t oldEnd = newRange.end() - newDelta;
    // An empty range exactly at the edit's start doesn't count as before it: with an insertion of
    // two at 5, {5, 0} moves on to {7, 0}.
    if (range.end() <= oldStart && !(range.isEmpty() && range.location == oldStart)) {
        // Entirely before the new edit: unchanged.
    } else if (range.location >= oldEnd) {
        // Entirely behind the new edit: after three characters are inserted at 0, {5, 2} becomes
        // {8, 2}, and the union below spans {0, 10}.
        range = range.shifted(newDelta);
    } else {
        // The two overlap, so the bounds are joined in old coordinates and the end is then
        // shifted. For {4, 4} and the deletion of {6, 4}, bounds 4 and 10 become 4 and 6.
        range = Range::fromBounds(std::min(range.location, oldStart),
                                  std::max(range.end(), oldEnd) + newDelta);
    }
    range = range.united(newRange);
    delta += newDelta;
    mask |= newMask;
}

} // namespace

void TextStorage::edited(EditMask mask, Range range, std::int64_t delta) {
    // The batch being reported must keep its values until all observers have read them, so new
    // edits gather separately.
    if (notifying_) {
        accumulateEdit(pendingMask_, pendingRange_, pendingDelta_, mask, range, delta);
        return;
    }
    accumulateEdit(editedMask_, editedRange_, changeInLength_, mask, range, delta);
    if (editingCount_ == 0 && !processing_)
        processEditing();
}

void TextStorage::processEditing() {
    for (;;) {
        // Edits made by the fixers are folded into this same batch while the flag is set, and can
        // widen editedRange_.
        processing_ = true;
        if (fixesAttributesLazily())
            invalidateAttributes(editedRange_);
        else
            fixAttributes(editedRange_);
        processing_ = false;

        // Copied after fixing, so the report includes what the fixers changed.
        const EditMask mask = editedMask_;
        const Range range = editedRange_;
        const std::int64_t delta = changeInLength_;
        // Widened to whole paragraphs, as the layout managers receive both the exact edit and the
        // paragraphs around it.
        const Range invalidated = paragraphRange(range);
        notifying_ = true;
        emit didProcessEditing(mask, range, delta);
        // Walks a copy of the list, because a manager that attaches or detaches during the call
        // would invalidate the iterators.
        for (LayoutManager* manager : std::vector<LayoutManager*>(layoutManagers_))
            manager->textStorageEdited(mask, range, delta, invalidated);
        notifying_ = false;

        // Edits made by observers while this one was reported form the next batch.
        editedMask_ = pendingMask_;
        editedRange_ = pendingRange_;
        changeInLength_ = pendingDelta_;
        pendingMask_ = {};
        pendingRange_ = {};
        pendingDelta_ = 0;
        // Edits left by observers go round the loop again. If an observer left a batch open, they
        // wait in editedMask_ for its outermost endEditing().
        if (!editedMask_ || editingCount_ != 0)
            return;
    }
}

// --- Attribute fixing ----------------------------------------------------------

void TextStorage::invalidateAttributes(Range range) {
    if (!fixesAttributesLazily())
        fixAttributes(range);
}

void TextStorage::ensureAttributesAreFixed(Range) {}

void TextStorage::fixAttributes(Range range) {
    fixFontAttribute(range);
    fixParagraphStyleAttribute(range);
    fixAttachmentAttribute(range);
}

void TextStorage::fixFontAttribute(Range) {}

void TextStorage::fixParagraphStyleAttribute(Range range) {
    const std::int64_t total = length();
    if (total == 0)
        return;
    // Paragraphs are fixed whole, since an edit inside one, such as a removed separator, can join
    // text of two styles.
    const Range paragraphs = paragraphRange(range.intersection(Range(0, total)));
    std::int64_t index = paragraphs.location;
    while (index < paragraphs.end()) {
        const Range paragraph = paragraphRange(Range(index, 0));
        Range styled;
        const QVariant style =
            *attribute(AttributeName::ParagraphStyle, paragraph.location, &styled, paragraph);
        // The lookup is limited to the paragraph, so a differing range means the style stops
        // early. In paragraph {10, 8} with a style over {10, 3}, all eight characters get that
        // style; if the start has none, it is removed from the rest.
        if (styled != paragraph) {
            if (style.isValid())
                (void)addAttribute(AttributeName::ParagraphStyle, style, paragraph);
            else
                (void)removeAttribute(AttributeName::ParagraphStyle, paragraph);
        }
        index = std::max(paragraph.end(), index + 1);
    }
}

void TextStorage::fixAttachmentAttribute(Range range) {
    range = range.intersection(Range(0, length()));
    if (range.isEmpty())
        return;
    // Collected during the walk and removed afterwards, so the runs don't change while they are
    // being enumerated.
    std::vector<Range> strays;
    (void)enumerateAttribute(
        AttributeName::Attachment, range, EnumerationOption::LongestEffectiveRangeNotRequired,
        [&](const QVariant& value, Range run, bool&) {
            if (!value.isValid())
                return;
            const SplitText text = characters();
            std::int64_t start = -1;
            // Goes one step past the run to close a stretch that reaches its end; the test of i
            // keeps that step from reading text. In run {4, 5} with U+FFFC at 6, the strays are
            // {4, 2} and {7, 2}.
            for (std::int64_t i = run.location; i <= run.end(); ++i) {
                const bool stray = i < run.end() && text[i] != QChar::ObjectReplacementCharacter;
                if (stray && start < 0)
                    start = i;
                if (!stray && start >= 0) {
                    strays.push_back(Range::fromBounds(start, i));
                    start = -1;
                }
            }
        });
    for (const Range stray : strays)
        (void)removeAttribute(AttributeName::Attachment, stray);
}

// --- Layout managers -------------------------------------------------------------

void TextStorage::addLayoutManager(LayoutManager* manager) {
    // A second registration is ignored, as it would report each edit twice to the same manager.
    if (std::find(layoutManagers_.begin(), layoutManagers_.end(), manager) == layoutManagers_.end())
        layoutManagers_.push_back(manager);
}

void TextStorage::removeLayoutManager(LayoutManager* manager) {
    std::erase(layoutManagers_, manager);
}

Range TextStorage::paragraphRange(Range range) const {
    const SplitText text = characters();
    const std::int64_t total = text.size();
    // Bounds outside the text are clamped rather than refused; an empty text gives {0, 0}.
    std::int64_t location = std::clamp<std::int64_t>(range.location, 0, total);
    std::int64_t end = std::clamp<std::int64_t>(range.end(), location, total);

    // A line feed that follows a carriage return belongs to the return's paragraph.
    std::int64_t scan = location;
    // In "ab\r\ncd", index 3 is the line feed. Without this step the scan would stop at the return
    // before it and start a paragraph at 3 instead of 0.
    if (scan < total && text[scan] == u'\n' && scan > 0 && text[scan - 1] == u'\r')
        --scan;
    while (scan > 0 && !isParagraphSeparator(text[scan - 1].unicode()))
        --scan;
    const std::int64_t start = scan;

    // Starts at the last character inside the range, so a range ending just behind a separator
    // doesn't take in the next paragraph: {0, 3} in "ab\ncd" stays {0, 3}.
    std::int64_t stop = end > location ? end - 1 : location;
    while (stop < total && !isParagraphSeparator(text[stop].unicode()))
        ++stop;
    // Steps over the separator, counting a return and line feed as one; the last paragraph may
    // have none and ends with the text.
    if (stop < total)
        stop += (text[stop] == u'\r' && stop + 1 < total && text[stop + 1] == u'\n') ? 2 : 1;
    return Range::fromBounds(start, std::max(stop, end));
}

} // namespace quillmar
