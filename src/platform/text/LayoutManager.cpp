/*
 * Lays out the paragraphs of a text storage on demand and answers geometry, hit testing and
 * drawing from the result. The paragraph index keeps a record per paragraph, with an estimated
 * height until layOutParagraph() has run; that method lets the typesetter call back into
 * setLineFragmentRect(), setLocation() and setTextLine(). Queries find a paragraph by character or
 * by y, go through layoutAt(), which shapes what is missing or evicted, and then read line
 * fragments stored relative to their paragraph. Edits replace records, drop layouts and start the
 * background timer. Glyph and character indexes are the same numbers.
 */
#include "platform/text/LayoutManager.h"

#include "platform/core/Dispatch.h"
#include "platform/core/TextBoundaries.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextFonts.h"
#include "platform/text/Typesetter.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quillmar {

namespace {

// Time one turn of background layout may take, so input stays responsive.
constexpr std::int64_t BackgroundLayoutSliceMs = 4;
// Cached character formats; the cache is dropped when it grows past this.
constexpr qsizetype MaximumCachedFormats = 4096;
// Paragraph layouts kept at once (shaped lines are the bulk of layout memory);
// far more than a screen shows, so scrolling back and forth rarely re-shapes.
constexpr std::size_t MaximumCachedLayouts = 2048;
// Paragraph records removed at once beyond this many are freed off the main
// thread: freeing the five million of a note of as many lines takes it tens
// of milliseconds, freeing this many well under one.
constexpr std::size_t ParagraphsFreedInBackground = 65'536;
// Widths used for estimates when the container is practically unlimited.
constexpr double MaximumEstimateWidth = 1.0e6;

// Counts a walk over paragraph layouts that calls out while it holds one.
class WalkGuard {
public:
    // While the depth is above zero, trimLayoutCache() evicts nothing, so a layout the walk still
    // refers to keeps its fragments even if the callback lays out many other paragraphs. A
    // counter, not a flag, because walks can nest.
    explicit WalkGuard(int& depth)
        : depth_(depth) {
        ++depth_;
    }
    // Runs on the early return of a stopped walk too, so the depth cannot stay raised.
    ~WalkGuard() { --depth_; }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

private:
    int& depth_;
};

// The control category alone does not cover U+2029, which Unicode files as a paragraph separator,
// so the separator test is asked as well.
bool isControlUnit(QChar unit) {
    return unit.category() == QChar::Other_Control || isParagraphSeparator(unit.unicode());
}

// Whether the text holds a character that runs right to left (or starts such a
// run). Every such character lies at U+0590 or above, so most text is
// answered by a comparison per unit.
bool containsRightToLeft(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        if (code < 0x0590)
            continue;
        // A surrogate pair is judged as one code point, since U+10840, say, is right to left only
        // as a whole. The extra step skips its second half; a lone surrogate is looked up as it
        // stands.
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::direction(code)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

LayoutManager::LayoutManager(QObject* parent)
    : QObject(parent)
    , typesetter_(std::make_unique<Typesetter>()) {
    // Gives heightEstimate() usable line and character sizes before a storage or a container is
    // set; until then they come from the default font.
    refreshEstimates();
}

// Takes this object out of both sides that point to it: the storage would otherwise go on
// reporting edits to it, and the containers would keep a dangling back pointer. The containers
// themselves are not deleted.
LayoutManager::~LayoutManager() {
    if (storage_)
        storage_->removeLayoutManager(this);
    for (TextContainer* container : containers_)
        container->layoutManager_ = nullptr;
}

// --- Storage and containers ------------------------------------------------------

void LayoutManager::setTextStorage(std::shared_ptr<TextStorage> storage) {
    if (storage == storage_)
        return;
    // A scan announced for an edit of the old storage must not be matched against an edit of the
    // new one.
    expectedInsertion_.reset();
    if (storage_)
        storage_->removeLayoutManager(this);
    storage_ = std::move(storage);
    if (storage_)
        storage_->addLayoutManager(this);
    formatCache_.clear();
    // The index has to describe the new text before the signal goes out, since receivers may ask
    // for geometry right away.
    rebuildIndex();
    emit layoutInvalidated(Range(0, numberOfGlyphs()));
}

void LayoutManager::replaceTextStorage(std::shared_ptr<TextStorage> storage) {
    std::vector<LayoutManager*> managers{this};
    // The layout managers of the old storage move together. This is a copy of the list, because
    // each setTextStorage() below takes its manager off the old storage while the loop is running.
    if (storage_)
        managers = storage_->layoutManagers();
    for (LayoutManager* manager : managers)
        manager->setTextStorage(storage);
}

void LayoutManager::addTextContainer(TextContainer* container) {
    if (!container || container->layoutManager_ == this)
        return;
    // A container belongs to one manager at a time, so it leaves the former one first, which
    // relays its text if this was its first container.
    if (container->layoutManager_)
        container->layoutManager_->removeTextContainer(container);
    containers_.push_back(container);
    container->layoutManager_ = this;
    // Text is laid out in the first container alone; further ones are recorded but change no
    // layout.
    if (containers_.size() == 1)
        textContainerChangedGeometry(container);
}

void LayoutManager::removeTextContainer(TextContainer* container) {
    const auto found = std::find(containers_.begin(), containers_.end(), container);
    if (found == containers_.end())
        return;
    const bool wasFirst = found == containers_.begin();
    containers_.erase(found);
    container->layoutManager_ = nullptr;
    // The null argument skips the check for the first container: the one that was first is gone,
    // and whichever follows it, or none, now sets the width.
    if (wasFirst)
        textContainerChangedGeometry(nullptr);
}

TextView* LayoutManager::firstTextView() const {
    return containers_.empty() ? nullptr : containers_.front()->textView();
}

void LayoutManager::handOverTo(LayoutManager& successor) {
    // Both are copies on purpose. The loop empties containers_ as it goes, and the shared pointer
    // keeps the storage alive between this manager letting go and the successor taking over.
    const std::vector<TextContainer*> containers = containers_;
    const std::shared_ptr<TextStorage> storage = storage_;
    for (TextContainer* container : containers) {
        removeTextContainer(container);
        successor.addTextContainer(container);
    }
    // Letting go comes first, so the storage does not report to both managers at once.
    setTextStorage(nullptr);
    successor.setTextStorage(storage);
}

void LayoutManager::textContainerChangedGeometry(TextContainer* container) {
    // A change to a container other than the first has no effect on layout. Null means that the
    // change concerns the layout as a whole and passes this test.
    if (container && (containers_.empty() || containers_.front() != container))
        return;
    // New estimates come before the index is invalidated, as it is handed them for paragraphs
    // without a measured height.
    refreshEstimates();
    paragraphs_.invalidateAll(heightEstimate(), false);
    emit layoutInvalidated(Range(0, numberOfGlyphs()));
    scheduleBackgroundLayout();
}

// --- Settings ------------------------------------------------------------------------

void LayoutManager::setTypesetter(std::unique_ptr<Typesetter> typesetter) {
    // Null brings back the plain Typesetter, so typesetter_ can be used without a check elsewhere.
    typesetter_ = typesetter ? std::move(typesetter) : std::make_unique<Typesetter>();
    invalidateLayoutForCharacterRange(Range(0, numberOfGlyphs()));
}

void LayoutManager::setBackgroundLayoutEnabled(bool enabled) {
    // Switching off does not stop a timer already started; backgroundLayoutStep() looks at the
    // flag when it fires and returns.
    backgroundLayoutEnabled_ = enabled;
    scheduleBackgroundLayout();
}

void LayoutManager::setUsesFontLeading(bool uses) {
    if (uses == usesFontLeading_)
        return;
    usesFontLeading_ = uses;
    invalidateLayoutForCharacterRange(Range(0, numberOfGlyphs()));
}

void LayoutManager::setDefaultFont(const QFont& font) {
    defaultFont_ = font;
    // Cached formats for attributes without a font were built with the old default font.
    formatCache_.clear();
    textContainerChangedGeometry(nullptr);
}

void LayoutManager::setSelectionHighlight(std::vector<Range> ranges, const QColor& color) {
    // Only stored here: layout does not depend on the selection and no signal is sent.
    // drawBackgroundForGlyphRange() reads both values the next time it paints.
    selectedRanges_ = std::move(ranges);
    selectionColor_ = color;
}

// --- Estimates and the paragraph index ---------------------------------------------------

void LayoutManager::refreshEstimates() {
    QFont font = defaultFont_;
    // The font of the first character stands for the whole text. That is good enough for an
    // estimate, which gives way to the measured height once a paragraph is laid out.
    if (storage_ && storage_->length() > 0) {
        if (const auto attributes = storage_->attributesAtIndex(0);
            attributes && attributes->font())
            font = *attributes->font();
    }
    const QFontMetricsF metrics(measuringFont(font));
    estimatedLineHeight_ = defaultLineHeightForFont(font);
    // The floor of 1 keeps a font without width from giving an estimate of zero per character.
    estimatedCharacterWidth_ = std::max(1.0, metrics.averageCharWidth());
}

HeightEstimate LayoutManager::heightEstimate() const {
    double width = MaximumEstimateWidth;
    if (!containers_.empty()) {
        const TextContainer* container = containers_.front();
        // Padding is taken off on both sides. A container 8 wide with a padding of 5 would leave
        // -2 and is raised to 1; a practically unlimited one is cut to the maximum.
        width = std::clamp(container->size().width() - 2 * container->lineFragmentPadding(), 1.0,
                           MaximumEstimateWidth);
    }
    return {estimatedLineHeight_, estimatedCharacterWidth_, width};
}

void LayoutManager::rebuildIndex() {
    refreshEstimates();
    const SplitText text = storage_ ? storage_->characters() : SplitText();
    paragraphs_.reset(text, heightEstimate());
    // scannedLength_ adds up how much text was split into paragraphs. A rebuild adds the full
    // length, an edit just the part it had to scan.
    scannedLength_ += text.size();
    scheduleBackgroundLayout();
}

void LayoutManager::expectInsertion(Range inserted, ScannedParagraphs paragraphs) {
    // Replaces an earlier announcement. The next edit of characters takes it, whether it fits or
    // not, so it has to be made right before the insertion it describes.
    expectedInsertion_.emplace(inserted, std::move(paragraphs));
}

void LayoutManager::textStorageEdited(TextStorage::EditMask mask, Range range, std::int64_t delta,
                                      Range invalidated) {
    if (!storage_)
        return;
    if (mask.testFlag(TextStorage::EditedCharacters)) {
        // Taken out at once, so that a scan which does not match this edit cannot be tried on a
        // later one.
        std::optional<ExpectedInsertion> expected = std::exchange(expectedInsertion_, std::nullopt);
        const SplitText text = storage_->characters();
        if (paragraphs_.isEmpty()) {
            rebuildIndex();
            emit layoutInvalidated(Range(0, text.size()));
            return;
        }
        // The old paragraphs that the edit touched: from the one holding its
        // start (or the one before, whose CR may now pair with an inserted LF)
        // to the one holding its old end.
        std::int64_t probe = range.location;
        if (probe > 0 && text[probe - 1] == u'\r')
            --probe;
        const ParagraphIndex::Cursor first = paragraphs_.atCharacter(probe);
        // The range describes the text after the edit. Replacing 3 characters at 10 by 5 gives the
        // range 10..15 and a delta of 2, so the old end is 13.
        const std::int64_t oldEnd = range.end() - delta;
        const ParagraphIndex::Cursor last = paragraphs_.atCharacter(oldEnd);
        const std::int64_t regionStart = std::min(first.start, range.location);
        // Stretches to the end of the last paragraph touched, still in old positions; adding delta
        // gives the same place in the new text. Whole paragraphs are needed because the edit may
        // have joined or divided them.
        const std::int64_t regionOldEnd =
            std::max(oldEnd, last.start + paragraphs_.record(last).length);
        // The prepared scan is tried first. When it does not fit, the region is split again from
        // the text, with the same outcome but more work.
        if (!expected || !replaceWithScannedParagraphs(std::move(*expected), range, regionStart,
                                                       regionOldEnd, delta)) {
            letGo(paragraphs_.replace(regionStart, regionOldEnd, regionOldEnd + delta, text,
                                      heightEstimate()));
            scannedLength_ += regionOldEnd + delta - regionStart;
        }
        // Reaches to the end of the text, not just of the region, because everything below the
        // edit may have moved.
        emit layoutInvalidated(Range::fromBounds(regionStart, text.size()));
        scheduleBackgroundLayout();
    } else if (mask.testFlag(TextStorage::EditedAttributes)) {
        // The text is the same, so the paragraph records stay and only layouts are dropped, over
        // the range the storage names as invalidated.
        invalidateLayoutForCharacterRange(invalidated);
    }
}

bool LayoutManager::replaceWithScannedParagraphs(ExpectedInsertion expected, Range inserted,
                                                 std::int64_t regionStart,
                                                 std::int64_t regionOldEnd, std::int64_t delta) {
    ScannedParagraphs& scanned = expected.paragraphs;
    ParagraphIndex& paragraphs = scanned.paragraphs;
    // The scan must describe this very insertion, and its heights must come from the current
    // estimate. Two paragraphs are the minimum because the first one is always taken off below.
    if (expected.inserted != inserted || scanned.estimate != heightEstimate() ||
        paragraphs.totalLength() != inserted.length || paragraphs.count() < 2)
        return false;
    const SplitText text = storage_->characters();
    // The first paragraph of the inserted text joins the text before it; the
    // last joins the text after it unless it ends in a separator that stays
    // one (a CR followed by a LF pairs with it).
    const std::int64_t innerStart = inserted.location + paragraphs.first().length;
    // Inserting "x\ny\nz" between "ab" and "cd" keeps only "y\n" from the scan: "x\n" becomes part
    // of "abx\n" and "z" part of "zcd". With the insertion at 2, innerStart is 4 and innerEnd is
    // 6.
    paragraphs.removeFirst();
    std::int64_t innerEnd = inserted.end();
    if (paragraphs.last().separatorLength == 0 ||
        (text[innerEnd - 1] == u'\r' && innerEnd < text.size() && text[innerEnd] == u'\n')) {
        innerEnd -= paragraphs.last().length;
        paragraphs.removeLast();
    }
    // A scan that does not fit the text: its paragraph ends are none here.
    if (paragraphs.isEmpty() || !isParagraphSeparator(text[innerStart - 1].unicode()) ||
        !isParagraphSeparator(text[innerEnd - 1].unicode()))
        return false;
    // Hands over the prepared middle part; the index has to split just the text before and after
    // it within the region.
    letGo(paragraphs_.replace(regionStart, regionOldEnd, regionOldEnd + delta, text,
                              scanned.estimate, Range::fromBounds(innerStart, innerEnd),
                              std::move(paragraphs)));
    // Counts those two joins. In the example of "ab" and "cd" they are 4 and 3 characters, while
    // the 2 in the middle cost no scan here.
    scannedLength_ += (innerStart - regionStart) + (regionOldEnd + delta - innerEnd);
    return true;
}

void LayoutManager::letGo(ParagraphIndex removed) {
    // Few records are freed right here when the parameter goes out of scope; passing them to
    // another thread is not worth it.
    if (removed.count() < ParagraphsFreedInBackground)
        return;
    // Comes first, on the calling thread, before the remaining records are handed to the
    // background.
    removed.releaseLayouts();
    dispatch::releaseInBackground(std::move(removed));
}

// --- Glyphs --------------------------------------------------------------------------------

std::int64_t LayoutManager::numberOfGlyphs() const {
    // One glyph is counted for each UTF-16 unit, including those that show nothing, so glyph and
    // character positions need no translation. Without a storage there are none.
    return storage_ ? storage_->length() : 0;
}

Range LayoutManager::glyphRangeForCharacterRange(Range characters,
                                                 Range* actualCharacterRange) const {
    const Range clipped = characters.intersection(Range(0, numberOfGlyphs()));
    // An empty result keeps its place, clamped into the text: a caret range at 5 stays at 5 with
    // length 0. A range 8..14 in a text of 10 becomes 8..10.
    const Range result =
        characters.location <= numberOfGlyphs() && clipped.isEmpty()
            ? Range(std::clamp<std::int64_t>(characters.location, 0, numberOfGlyphs()), 0)
            : clipped;
    if (actualCharacterRange)
        *actualCharacterRange = result;
    return result;
}

Range LayoutManager::characterRangeForGlyphRange(Range glyphs, Range* actualGlyphRange) const {
    // The mapping is the same in both directions.
    return glyphRangeForCharacterRange(glyphs, actualGlyphRange);
}

LayoutManager::GlyphProperties LayoutManager::propertyForGlyphAtIndex(std::int64_t glyph) {
    if (glyph < 0 || glyph >= numberOfGlyphs())
        return {};
    // Flags are kept per paragraph, so the text-wide index is turned into one relative to the
    // paragraph's start before the lookup.
    ParagraphIndex::Cursor cursor = paragraphs_.atCharacter(glyph);
    const ParagraphLayout& layout = layoutAt(cursor);
    const std::uint8_t flags = layout.glyphFlags[std::size_t(glyph - cursor.start)];
    GlyphProperties properties;
    if (flags & GlyphIsNull)
        properties |= NullGlyph;
    if (flags & GlyphIsControl)
        properties |= ControlCharacter;
    if (flags & GlyphIsClusterTail)
        properties |= NonBaseCharacter;
    return properties;
}

// --- Layout ----------------------------------------------------------------------------------

std::int64_t LayoutManager::firstUnlaidCharacterIndex() {
    return paragraphs_.firstUnlaidCharacter();
}

// Shapes one paragraph and stores the result in its record. The typesetter fills the new layout
// through the hosting methods, then the glyph flags and text directions are worked out, and last
// the measured height replaces the former one. It does not look whether a layout exists already;
// layoutAt() and layOutUpTo() decide that.
void LayoutManager::layOutParagraph(const ParagraphIndex::Cursor& cursor) {
    ParagraphRecord& record = paragraphs_.record(cursor);
    auto layout = std::make_shared<ParagraphLayout>();
    // Set only around the typesetter's work: the hosting methods ignore calls while it is null,
    // and use the start and top below to make positions relative.
    building_ = layout.get();
    buildingStart_ = cursor.start;
    buildingTop_ = cursor.top;

    // The separator is set apart from the text: "abc\r\n" has a record length of 5 and gives a
    // text of 3 and a separator of 2 units.
    const Range paragraph(cursor.start, record.length - record.separatorLength);
    const Range separator(paragraph.end(), record.separatorLength);
    // Set again for each paragraph, since the typesetter or the first container may have been
    // exchanged in between.
    typesetter_->layoutManager_ = this;
    typesetter_->container_ = containers_.empty() ? nullptr : containers_.front();
    typesetter_->paragraphStart_ = cursor.start;
    typesetter_->setParagraphGlyphRange(paragraph, separator);
    // The typesetter moves this point down as it places lines; how far it went is the paragraph's
    // height below.
    QPointF origin(0, cursor.top);
    typesetter_->layoutParagraphAtPoint(origin);
    building_ = nullptr;

    // Glyph flags: cluster tails, controls, hidden text and collapsed fragments.
    const QString content = storage_->characters().copy(paragraph);
    std::vector<std::uint8_t>& flags = layout->glyphFlags;
    // Everything starts as the invisible tail of a cluster, and each cluster's first unit is then
    // cleared. The letter e followed by U+0301 thus ends with a plain first unit and a second one
    // marked null and tail.
    flags.assign(std::size_t(record.length), GlyphIsNull | GlyphIsClusterTail);
    for (const qsizetype boundary : graphemeClusterBoundaries(content)) {
        // A boundary at the end of the text would be the separator's place, or lie past the array
        // when there is no separator.
        if (boundary < paragraph.length)
            flags[std::size_t(boundary)] = 0;
    }
    // Assigned, not added, so that the tail and null marks from the start do not stay on separator
    // units.
    for (std::int64_t i = paragraph.length; i < record.length; ++i)
        flags[std::size_t(i)] = GlyphIsControl;
    for (std::int64_t i = 0; i < paragraph.length; ++i) {
        if (isControlUnit(content[i]))
            flags[std::size_t(i)] |= GlyphIsControl;
    }
    for (std::int64_t index = paragraph.location; index < paragraph.end();) {
        Range run;
        const Attributes attributes = *storage_->attributesAtIndex(index, &run);
        // An attribute run can go on into the next paragraph, for which this layout has no flags.
        const std::int64_t end = std::min(run.end(), paragraph.end());
        // Hidden text is text in a font without width; it keeps its place in the numbering and is
        // only marked as null.
        if (const auto font = attributes.font(); font && isZeroWidthFont(*font)) {
            for (std::int64_t i = index; i < end; ++i)
                flags[std::size_t(i - cursor.start)] |= GlyphIsNull;
        }
        index = end;
    }
    const QTextLayout* measured = nullptr;
    bool hasRightToLeftText = false;
    bool rightToLeft = false;
    for (LineFragment& fragment : layout->fragments) {
        if (fragment.textLayout) {
            // The fragments of one shaped paragraph share its direction.
            if (fragment.textLayout.get() != measured) {
                // Remembered so that a paragraph of many lines has its text examined once, not for
                // each line that shares the shaped text.
                measured = fragment.textLayout.get();
                hasRightToLeftText = containsRightToLeft(measured->text());
                rightToLeft = hasRightToLeftText && measured->text().isRightToLeft();
            }
            fragment.hasRightToLeftText = hasRightToLeftText;
            fragment.rightToLeft = rightToLeft;
            continue;
        }
        // Without a shaped line nothing of this fragment shows, so its glyphs count as null.
        // Positions are relative to the paragraph and are held inside the flag array.
        for (std::int64_t i = fragment.glyphStart; i < fragment.glyphEnd() && i < record.length;
             ++i)
            flags[std::size_t(i)] |= GlyphIsNull;
    }

    const double height = std::max(0.0, origin.y() - cursor.top);
    // The cache list must not keep layouts alive: it is read through lock(), and the record is the
    // owner. This has to happen before the pointer is moved away below.
    layoutCache_.push_back(layout);
    record.layout = std::move(layout);
    paragraphs_.setLaidOut(cursor, true);
    // From now on the measured height counts, which may shift the paragraphs that follow.
    paragraphs_.setHeight(cursor, height);
    ++paragraphLayoutCount_;
    // Comes after the record has taken the layout. The new entry is at the back of the list, and
    // eviction starts at the front.
    trimLayoutCache();
}

void LayoutManager::trimLayoutCache() {
    // The list may grow past its limit during a walk; the next layout after it brings the size
    // down again.
    if (walkDepth_ > 0)
        return;
    // Eviction follows the order in which layouts were made, not used. An entry whose layout was
    // already dropped by its record gives a null lock and is just removed.
    while (layoutCache_.size() > MaximumCachedLayouts) {
        if (const std::shared_ptr<ParagraphLayout> oldest = layoutCache_.front().lock()) {
            // The object stays in its record and is only emptied. The record still counts as laid
            // out and keeps its measured height, so nothing moves; layoutAt() sees the mark and
            // shapes the paragraph again when it is needed.
            oldest->evicted = true;
            oldest->fragments = {};
            oldest->glyphFlags = {};
        }
        layoutCache_.pop_front();
    }
}

void LayoutManager::layOutUpTo(std::int64_t characterIndex) {
    const std::int64_t firstUnlaid = paragraphs_.firstUnlaidCharacter();
    // Nothing to do when the whole text is laid out, or when the first gap lies behind the
    // character asked for.
    if (firstUnlaid >= paragraphs_.totalLength() || firstUnlaid > characterIndex)
        return;
    ParagraphIndex::Cursor cursor = paragraphs_.atCharacter(firstUnlaid);
    do {
        if (cursor.start > characterIndex)
            break;
        // Paragraphs further down may have been laid out already, out of order, and are passed
        // over.
        if (!paragraphs_.record(cursor).laidOut)
            layOutParagraph(cursor);
    } while (paragraphs_.advance(cursor));
}

// The way to a usable layout for the geometry and drawing methods. The cursor is taken by
// reference because laying out paragraphs above it can change its top. The result stays filled
// only until a later layout evicts it, so a walk that calls out while holding it needs a
// WalkGuard.
ParagraphLayout& LayoutManager::layoutAt(ParagraphIndex::Cursor& cursor) {
    if (ParagraphRecord& record = paragraphs_.record(cursor);
        record.laidOut && record.layout->evicted) {
        // An evicted paragraph was measured before and what lies above it is settled, so it is
        // redone alone, even with contiguous layout.
        layOutParagraph(cursor);
        return *record.layout;
    }
    if (!paragraphs_.record(cursor).laidOut) {
        if (!allowsNonContiguousLayout_ && cursor.start > 0) {
            // Contiguous layout allows no gap above a laid-out paragraph. The measured heights may
            // differ from the estimates, so the cursor is looked up again afterwards to get the
            // right top.
            layOutUpTo(cursor.start - 1);
            cursor = paragraphs_.atCharacter(cursor.start);
        }
        if (!paragraphs_.record(cursor).laidOut)
            layOutParagraph(cursor);
    }
    return *paragraphs_.record(cursor).layout;
}

void LayoutManager::ensureLayoutForCharacterRange(Range characters) {
    if (paragraphs_.isEmpty())
        return;
    const Range range = characters.intersection(Range(0, paragraphs_.totalLength()));
    ParagraphIndex::Cursor cursor = paragraphs_.atCharacter(range.location);
    do {
        layoutAt(cursor);
        // Tested after the layout, so an empty range still gets the paragraph at its location laid
        // out.
        if (cursor.start + paragraphs_.record(cursor).length >= range.end())
            break;
    } while (paragraphs_.advance(cursor));
}

void LayoutManager::ensureLayoutForBoundingRect(const QRectF& rect, TextContainer*) {
    if (paragraphs_.isEmpty())
        return;
    if (!allowsNonContiguousLayout_) {
        // Contiguous layout: settle everything above the rectangle first.
        ParagraphIndex::Cursor cursor = paragraphs_.atCharacter(paragraphs_.firstUnlaidCharacter());
        // The bottom is compared with a top that rests on measured heights, so paragraphs are
        // added until the rectangle is really covered, even if they turn out shorter than
        // estimated.
        while (paragraphs_.isValid(cursor) && cursor.top <= rect.bottom()) {
            if (!paragraphs_.record(cursor).laidOut)
                layOutParagraph(cursor);
            if (!paragraphs_.advance(cursor))
                break;
        }
    }
    ParagraphIndex::Cursor cursor = paragraphs_.atY(rect.top());
    do {
        layoutAt(cursor);
        // Uses the height just measured: when a paragraph comes out shorter than estimated, the
        // loop goes on to fill the rectangle.
        if (cursor.top + paragraphs_.record(cursor).height >= rect.bottom())
            break;
    } while (paragraphs_.advance(cursor));
}

void LayoutManager::ensureLayoutForTextContainer(TextContainer*) {
    ensureLayoutForCharacterRange(Range(0, numberOfGlyphs()));
}

void LayoutManager::invalidateLayoutForCharacterRange(Range characters,
                                                      Range* actualCharacterRange) {
    if (paragraphs_.isEmpty()) {
        if (actualCharacterRange)
            *actualCharacterRange = Range();
        return;
    }
    const std::int64_t total = paragraphs_.totalLength();
    // Clips the range to the text: 8..20 in a text of 10 characters becomes 8..10, and a range
    // beyond the end becomes an empty one at the end.
    const Range range(
        std::clamp<std::int64_t>(characters.location, 0, total),
        std::max<std::int64_t>(0, std::min(characters.end(), total) -
                                      std::clamp<std::int64_t>(characters.location, 0, total)));
    // Works on whole paragraphs, so the range reported back can be wider than the one asked for.
    // An empty range still drops the paragraph at its location.
    ParagraphIndex::Cursor cursor = paragraphs_.atCharacter(range.location);
    const std::int64_t start = cursor.start;
    std::int64_t end = start;
    do {
        ParagraphRecord& record = paragraphs_.record(cursor);
        // The laid-out height stays as the estimate, so nothing below jumps.
        record.layout.reset();
        // Has to go with the reset above: layoutAt() follows the layout pointer of a paragraph
        // marked as laid out without testing it for null.
        paragraphs_.setLaidOut(cursor, false);
        end = cursor.start + record.length;
        if (end >= range.end())
            break;
    } while (paragraphs_.advance(cursor));
    const Range actual = Range::fromBounds(start, end);
    if (actualCharacterRange)
        *actualCharacterRange = actual;
    emit layoutInvalidated(actual);
    scheduleBackgroundLayout();
}

void LayoutManager::scheduleBackgroundLayout() {
    if (!backgroundLayoutEnabled_ || paragraphs_.isEmpty())
        return;
    if (!backgroundTimer_) {
        // Created on first need and owned by this object as its QObject parent.
        backgroundTimer_ = new QTimer(this);
        backgroundTimer_->setSingleShot(true);
        connect(backgroundTimer_, &QTimer::timeout, this, &LayoutManager::backgroundLayoutStep);
    }
    // A waiting timer is left alone, so a burst of edits causes one turn. With an interval of 0 it
    // fires when control is back in the event loop.
    if (!backgroundTimer_->isActive())
        backgroundTimer_->start(0);
}

void LayoutManager::backgroundLayoutStep() {
    // The setting or the storage may have changed since the timer was started.
    if (!backgroundLayoutEnabled_ || !storage_)
        return;
    QElapsedTimer clock;
    clock.start();
    std::int64_t next = paragraphs_.firstUnlaidCharacter();
    // The clock is read between paragraphs, so a single long one can exceed the slice. The first
    // unlaid character is asked for anew each time, as a layout elsewhere may have filled gaps.
    while (next < paragraphs_.totalLength() && clock.elapsed() < BackgroundLayoutSliceMs) {
        ParagraphIndex::Cursor cursor = paragraphs_.atCharacter(next);
        layoutAt(cursor);
        next = paragraphs_.firstUnlaidCharacter();
    }
    // Gives the event loop a turn to handle input before the next slice.
    if (next < paragraphs_.totalLength())
        backgroundTimer_->start(0);
}

// --- Typesetter hosting ------------------------------------------------------------------------

double LayoutManager::defaultLineHeightForFont(const QFont& font) const {
    const QFontMetricsF metrics(measuringFont(font));
    // Leading is added only when the setting asks for it, and a font with negative leading does
    // not make lines tighter.
    return metrics.ascent() + metrics.descent() +
           (usesFontLeading_ ? std::max(0.0, metrics.leading()) : 0);
}

double LayoutManager::defaultBaselineOffsetForFont(const QFont& font) const {
    return QFontMetricsF(measuringFont(font)).ascent();
}

void LayoutManager::setTextContainer(TextContainer*, Range) {
    // Every glyph lies in the first container; nothing to record.
}

void LayoutManager::setLineFragmentRect(const QRectF& rect, Range glyphRange,
                                        const QRectF& usedRect) {
    if (!building_)
        return;
    LineFragment fragment;
    // Kept relative to the paragraph's first glyph and top: with a paragraph top of 100, a
    // rectangle at 120 is stored at 20. Edits further up then move the paragraph without touching
    // its layout.
    fragment.glyphStart = glyphRange.location - buildingStart_;
    fragment.glyphLength = glyphRange.length;
    fragment.rect = rect.translated(0, -buildingTop_);
    fragment.usedRect = usedRect.translated(0, -buildingTop_);
    maxUsedWidth_ = std::max(maxUsedWidth_, usedRect.right());
    auto& fragments = building_->fragments;
    // Fragments stay sorted by first glyph, which fragmentForLocalGlyph() needs for its binary
    // search. A second call for the same first glyph replaces the fragment, together with its
    // locations and text line.
    const auto at =
        std::lower_bound(fragments.begin(), fragments.end(), fragment.glyphStart,
                         [](const LineFragment& f, std::int64_t g) { return f.glyphStart < g; });
    if (at != fragments.end() && at->glyphStart == fragment.glyphStart)
        *at = std::move(fragment);
    else
        fragments.insert(at, std::move(fragment));
}

// Finds the fragment under construction that a glyph belongs to, for setLocation() and
// setTextLine(). The line's rectangle therefore has to be set before its locations and text;
// otherwise null comes back and those calls do nothing.
LineFragment* LayoutManager::currentFragment(std::int64_t glyphIndex) {
    if (!building_)
        return nullptr;
    const std::int64_t local = glyphIndex - buildingStart_;
    for (auto it = building_->fragments.rbegin(); it != building_->fragments.rend(); ++it) {
        // Besides the glyphs it contains, an empty fragment accepts any later position, and the
        // last fragment also accepts its own end: one covering 10..15 takes 15.
        if (it->glyphStart <= local &&
            (local < it->glyphEnd() || it->glyphLength == 0 ||
             (local == it->glyphEnd() && it == building_->fragments.rbegin())))
            return &*it;
    }
    return nullptr;
}

void LayoutManager::setLocation(const QPointF& location, std::int64_t glyphIndex) {
    LineFragment* fragment = currentFragment(glyphIndex);
    if (!fragment)
        return;
    const std::int64_t local = glyphIndex - buildingStart_;
    auto& locations = fragment->locations;
    // Sorted by glyph, because glyphX() stops at the first entry past the glyph it looks for. A
    // repeated call for a glyph overwrites its location.
    const auto at =
        std::lower_bound(locations.begin(), locations.end(), local,
                         [](const auto& entry, std::int64_t g) { return entry.first < g; });
    if (at != locations.end() && at->first == local)
        at->second = location;
    else
        locations.insert(at, {local, location});
}

void LayoutManager::setTextLine(std::int64_t glyphIndex, std::shared_ptr<QTextLayout> layout,
                                int line, std::int64_t layoutStart) {
    LineFragment* fragment = currentFragment(glyphIndex);
    if (!fragment)
        return;
    fragment->textLayout = std::move(layout);
    fragment->textLine = line;
    // Where the shaped text begins, counted from the paragraph's start. Subtracting it from a
    // glyph index relative to the paragraph gives the position inside the text layout, which
    // several lines may share.
    fragment->textStart = layoutStart - buildingStart_;
}

void LayoutManager::setLinkTextAttributes(const Attributes& attributes) {
    if (attributes == linkTextAttributes_)
        return;
    linkTextAttributes_ = attributes;
    // Formats are cached under the text's own attributes, with the link attributes already mixed
    // in, so the old entries would go on showing the old links.
    formatCache_.clear();
    // Link attributes can hold a font or kerning, which change widths, so repainting alone would
    // not be enough.
    invalidateLayoutForCharacterRange(Range(0, numberOfGlyphs()));
}

QTextCharFormat LayoutManager::characterFormat(const Attributes& stored) {
    const auto found = formatCache_.constFind(stored.identity());
    if (found != formatCache_.constEnd())
        return found->second;
    // Links show in the view's link attributes, over their own.
    const Attributes attributes =
        stored.contains(AttributeName::Link) && !linkTextAttributes_.isEmpty()
            ? stored.withAll(linkTextAttributes_)
            : stored;
    QTextCharFormat format;
    // Comes before the other settings: with all font properties taken over, it also sets
    // underline, strikethrough and letter spacing, which the steps below then adjust.
    format.setFont(measuringFont(attributes.font().value_or(defaultFont_)),
                   QTextCharFormat::FontPropertiesAll);
    if (const auto color = attributes.color(AttributeName::ForegroundColor))
        format.setForeground(*color);
    if (attributes.number(AttributeName::UnderlineStyle) != 0) {
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        if (const auto color = attributes.color(AttributeName::UnderlineColor))
            format.setUnderlineColor(*color);
    }
    // A strikethrough with a colour of its own is drawn by drawFragment.
    if (attributes.number(AttributeName::StrikethroughStyle) != 0 &&
        !attributes.color(AttributeName::StrikethroughColor))
        format.setFontStrikeOut(true);
    if (const double kern = attributes.number(AttributeName::Kern); kern != 0) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(kern);
    }
    // Dropped as a whole at the limit; formats still in use are built again when they are next
    // asked for.
    if (formatCache_.size() >= MaximumCachedFormats)
        formatCache_.clear();
    formatCache_.insert(stored.identity(), {stored, format});
    return format;
}

// --- Geometry --------------------------------------------------------------------------------

LineFragment* LayoutManager::fragmentForLocalGlyph(ParagraphLayout& layout,
                                                   std::int64_t localGlyph) {
    auto& fragments = layout.fragments;
    if (fragments.empty())
        return nullptr;
    // Picks the last fragment starting at or before the glyph. With starts 0, 10 and 20, glyph 14
    // gives the second one, and a glyph past the end gives the last.
    auto at =
        std::upper_bound(fragments.begin(), fragments.end(), localGlyph,
                         [](std::int64_t g, const LineFragment& f) { return g < f.glyphStart; });
    return at == fragments.begin() ? &fragments.front() : &*(at - 1);
}

double LayoutManager::glyphX(const ParagraphLayout& layout, const LineFragment& fragment,
                             std::int64_t localGlyph) const {
    if (fragment.textLayout && fragment.textLine >= 0) {
        // A cluster's tail sits where the cluster starts.
        std::int64_t glyph = localGlyph;
        // Stops at the fragment's first glyph even if that is a tail, so the answer stays on this
        // line.
        while (glyph > fragment.glyphStart && glyph < std::int64_t(layout.glyphFlags.size()) &&
               (layout.glyphFlags[std::size_t(glyph)] & GlyphIsClusterTail))
            --glyph;
        const QTextLine line = fragment.textLayout->lineAt(fragment.textLine);
        const std::int64_t position = std::clamp<std::int64_t>(glyph - fragment.textStart, 0,
                                                               fragment.textLayout->text().size());
        return fragment.rect.x() + line.cursorToX(int(position));
    }
    // Without a shaped line, the last location at or before the glyph counts. With 40 recorded for
    // glyph 3 and 90 for glyph 8, glyph 5 gives 40, and so does glyph 1, which lies before the
    // first entry.
    double x = fragment.locations.empty() ? 0 : fragment.locations.front().second.x();
    for (const auto& [start, location] : fragment.locations) {
        if (start > localGlyph)
            break;
        x = location.x();
    }
    return fragment.rect.x() + x;
}

double LayoutManager::fragmentEndX(const LineFragment& fragment) const {
    if (fragment.textLayout && fragment.textLine >= 0) {
        // The end of the shaped text; a separator after it takes up no width.
        const QTextLine line = fragment.textLayout->lineAt(fragment.textLine);
        return fragment.rect.x() + line.cursorToX(line.textStart() + line.textLength());
    }
    return fragment.rect.x() +
           (fragment.locations.empty() ? 0 : fragment.locations.back().second.x());
}

std::vector<LayoutManager::Span> LayoutManager::visualSpans(const ParagraphLayout& layout,
                                                            const LineFragment& fragment,
                                                            std::int64_t start,
                                                            std::int64_t end) const {
    const double first = glyphX(layout, fragment, start);
    // Text running one way only covers one unbroken stretch, so its two edges suffice.
    if (!fragment.hasRightToLeftText || !fragment.textLayout || fragment.textLine < 0) {
        // The glyph at the fragment's end belongs to the next line, so the end of this line is
        // asked for instead.
        const double last =
            end >= fragment.glyphEnd() ? fragmentEndX(fragment) : glyphX(layout, fragment, end);
        return {{std::min(first, last), std::max(first, last), false}};
    }
    // Mixed directions: the shaped runs of the glyphs, as the line shows them.
    const QTextLine line = fragment.textLayout->lineAt(fragment.textLine);
    const std::int64_t lineStart = fragment.textStart + line.textStart();
    // Cut to the text this line shows, which leaves out the separator and keeps the call below
    // within the line.
    const std::int64_t from = std::max(start, lineStart);
    const std::int64_t to = std::min(end, lineStart + line.textLength());
    std::vector<Span> spans;
    if (from < to) {
        // Glyphs that follow each other in the text can lie apart on screen: a range from the
        // middle of a Latin word into a Hebrew one gives two boxes with a gap.
        for (const QGlyphRun& run :
             line.glyphRuns(int(from - fragment.textStart), int(to - from))) {
            const QRectF box = run.boundingRect();
            if (box.width() > 0)
                spans.push_back({fragment.rect.x() + box.left(), fragment.rect.x() + box.right(),
                                 run.isRightToLeft()});
        }
    }
    // Glyphs without width, such as a lone separator, still give one span of zero width. Callers
    // rely on the result not being empty when they take its front and back.
    if (spans.empty())
        return {{first, first, fragment.rightToLeft}};
    mergeSpans(spans);
    return spans;
}

void LayoutManager::mergeSpans(std::vector<Span>& spans) {
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.left < b.left; });
    // Needs at least one span. Spans 0..10, 10.005..20 and 30..40 become 0..20 and 30..40; a
    // merged span keeps the direction of its leftmost part.
    std::vector<Span> merged{spans.front()};
    for (std::size_t i = 1; i < spans.size(); ++i) {
        // Neighbouring runs touch up to rounding.
        if (spans[i].left <= merged.back().right + 0.01)
            merged.back().right = std::max(merged.back().right, spans[i].right);
        else
            merged.push_back(spans[i]);
    }
    spans = std::move(merged);
}

LayoutManager::Span LayoutManager::textExtent(const ParagraphLayout& layout,
                                              const LineFragment& fragment) const {
    // The spans come sorted from left to right, so the outer edges of the first and last enclose
    // the line's text in either direction.
    const std::vector<Span> spans =
        visualSpans(layout, fragment, fragment.glyphStart, fragment.glyphEnd());
    return {spans.front().left, spans.back().right, fragment.rightToLeft};
}

QRectF LayoutManager::boundingRectForGlyphRange(Range glyphs, TextContainer*) {
    const std::int64_t total = numberOfGlyphs();
    if (!storage_ || glyphs.location < 0 || glyphs.location > total)
        return {};
    // An empty range asks for a caret: a rectangle without width, as tall as the line it stands
    // on.
    if (glyphs.isEmpty()) {
        if (glyphs.location == total) {
            // After a final separator, or in an empty text, the caret stands on the extra line
            // below the last paragraph, at the padding plus the first line's indent.
            const QRectF extra = extraLineFragmentRect();
            if (extra.isValid() || total == 0 ||
                isParagraphSeparator(storage_->characters()[total - 1].unicode())) {
                const double padding =
                    containers_.empty() ? 0 : containers_.front()->lineFragmentPadding();
                const ParagraphStyle style = typesetter_->paragraphStyleAt(total - 1);
                return QRectF(extra.x() + padding + style.firstLineHeadIndent, extra.y(), 0,
                              extra.height());
            }
            // The text ends without a separator, so there is no glyph at this location; the caret
            // goes behind the last glyph of the last line.
            ParagraphIndex::Cursor cursor = paragraphs_.atCharacter(total - 1);
            ParagraphLayout& layout = layoutAt(cursor);
            if (layout.fragments.empty())
                return {};
            const LineFragment& fragment = layout.fragments.back();
            return QRectF(fragmentEndX(fragment), cursor.top + fragment.rect.y(), 0,
                          fragment.rect.height());
        }
        ParagraphIndex::Cursor cursor = paragraphs_.atCharacter(glyphs.location);
        ParagraphLayout& layout = layoutAt(cursor);
        const std::int64_t local = glyphs.location - cursor.start;
        const LineFragment* fragment = fragmentForLocalGlyph(layout, local);
        if (!fragment)
            return {};
        return QRectF(glyphX(layout, *fragment, local), cursor.top + fragment->rect.y(), 0,
                      fragment->rect.height());
    }
    QRectF bounds;
    // The range is passed as its own selection, so lines it goes on past count to the fragment's
    // edge. The union then covers the full width where the range spans several lines.
    enumerateEnclosingRectsForGlyphRange(glyphs, glyphs, nullptr, [&](const QRectF& rect, bool&) {
        bounds = bounds.isNull() ? rect : bounds.united(rect);
    });
    return bounds;
}

QRectF LayoutManager::lineFragmentRectForGlyphAtIndex(std::int64_t glyph,
                                                      Range* effectiveGlyphRange) {
    return fragmentRectForGlyph(glyph, effectiveGlyphRange, &LineFragment::rect);
}

QRectF LayoutManager::lineFragmentUsedRectForGlyphAtIndex(std::int64_t glyph,
                                                          Range* effectiveGlyphRange) {
    return fragmentRectForGlyph(glyph, effectiveGlyphRange, &LineFragment::usedRect);
}

// Shared by the two methods above, which differ only in the member they pass. The effective range
// is left as it was when no fragment is found.
QRectF LayoutManager::fragmentRectForGlyph(std::int64_t glyph, Range* effectiveGlyphRange,
                                           QRectF LineFragment::*which) {
    if (glyph < 0 || glyph >= numberOfGlyphs())
        return {};
    ParagraphIndex::Cursor cursor = paragraphs_.atCharacter(glyph);
    ParagraphLayout& layout = layoutAt(cursor);
    const LineFragment* fragment = fragmentForLocalGlyph(layout, glyph - cursor.start);
    if (!fragment)
        return {};
    if (effectiveGlyphRange)
        *effectiveGlyphRange = Range(cursor.start + fragment->glyphStart, fragment->glyphLength);
    return (fragment->*which).translated(0, cursor.top);
}

Range LayoutManager::glyphRangeForBoundingRect(const QRectF& rect, TextContainer* container) {
    if (paragraphs_.isEmpty())
        return {};
    // Layout comes before the search by y, because estimated heights could lead to the wrong
    // paragraph.
    ensureLayoutForBoundingRect(rect, container);
    ParagraphIndex::Cursor cursor = paragraphs_.atY(rect.top());
    // Stays negative until a fragment is met, which tells a rectangle without lines from one that
    // starts at glyph 0.
    std::int64_t start = -1;
    std::int64_t end = cursor.start;
    do {
        if (cursor.top > rect.bottom())
            break;
        ParagraphLayout& layout = layoutAt(cursor);
        for (const LineFragment& fragment : layout.fragments) {
            const double top = cursor.top + fragment.rect.top();
            const double bottom = top + fragment.rect.height();
            // Touching counts as meeting: a line from 0 to 20 is included for a rectangle that
            // begins at 20.
            if (bottom < rect.top() || top > rect.bottom())
                continue;
            if (start < 0)
                start = cursor.start + fragment.glyphStart;
            end = cursor.start + fragment.glyphEnd();
        }
    } while (paragraphs_.advance(cursor));
    if (start < 0)
        return Range(std::min(end, numberOfGlyphs()), 0);
    return Range::fromBounds(start, end);
}

std::int64_t LayoutManager::glyphIndexForPoint(const QPointF& point, TextContainer*,
                                               double* fraction) {
    // Set first, so that the early returns below leave a defined value.
    if (fraction)
        *fraction = 0;
    const std::int64_t total = numberOfGlyphs();
    if (total == 0)
        return 0;
    if (!allowsNonContiguousLayout_)
        ensureLayoutForBoundingRect(QRectF(point.x(), point.y(), 1, 1), nullptr);
    ParagraphIndex::Cursor cursor = paragraphs_.atY(point.y());
    // Laying a paragraph out changes its height; the point may then lie further down.
    for (;;) {
        layoutAt(cursor);
        ParagraphIndex::Cursor next = cursor;
        // Advancing a copy leaves the cursor on the last paragraph when the point is below the
        // text, so such a point is answered from the last line.
        if (point.y() < cursor.top + paragraphs_.record(cursor).height ||
            !paragraphs_.advance(next))
            break;
        cursor = next;
    }
    ParagraphLayout& layout = layoutAt(cursor);
    if (layout.fragments.empty())
        return cursor.start;

    const LineFragment* chosen = nullptr;
    for (const LineFragment& fragment : layout.fragments) {
        // Lines without height are collapsed and cannot be hit. A point below the last line keeps
        // the last one that has a height.
        if (fragment.rect.height() <= 0)
            continue;
        chosen = &fragment;
        if (point.y() < cursor.top + fragment.rect.bottom())
            break;
    }
    if (!chosen)
        chosen = &layout.fragments.back();
    const LineFragment& fragment = *chosen;
    const std::int64_t fragmentEnd =
        std::min<std::int64_t>(fragment.glyphEnd(), std::int64_t(layout.glyphFlags.size()));
    // There is no shaped text to search, so the fragment's first glyph is the answer, held below
    // the end of the text.
    if (!fragment.textLayout || fragment.textLine < 0 || fragment.glyphLength == 0)
        return std::min(cursor.start + fragment.glyphStart, total - 1);

    const QTextLine line = fragment.textLayout->lineAt(fragment.textLine);
    // The last glyph with room on the line, and the separator (when the line has one).
    std::int64_t lastVisible = line.textStart() + line.textLength() - 1 + fragment.textStart;
    while (lastVisible > fragment.glyphStart &&
           (layout.glyphFlags[std::size_t(lastVisible)] & GlyphIsClusterTail))
        --lastVisible;
    const bool hasSeparator =
        fragmentEnd > line.textStart() + line.textLength() + fragment.textStart;
    // Past the line's end: right of its text, or left of it in a right-to-left paragraph.
    const Span text = textExtent(layout, fragment);
    if ((fragment.rightToLeft ? point.x() <= text.left : point.x() >= text.right) ||
        line.textLength() == 0) {
        // With a separator the click means the separator itself, at fraction 0. Otherwise the last
        // glyph is returned with fraction 1, so the place behind it can be told from the place
        // before it.
        if (hasSeparator)
            return cursor.start + line.textStart() + line.textLength() + fragment.textStart;
        if (fraction)
            *fraction = 1;
        return cursor.start + std::max(fragment.glyphStart, lastVisible);
    }

    // Asks for the character under the point, not the nearest gap between two, since the fraction
    // reports the position within it.
    std::int64_t glyph =
        line.xToCursor(point.x() - fragment.rect.x(), QTextLine::CursorOnCharacter) +
        fragment.textStart;
    // Keeps the result off the separator and off the neighbouring lines that share the text
    // layout.
    glyph = std::clamp(glyph, fragment.glyphStart, std::max(fragment.glyphStart, lastVisible));
    while (glyph > fragment.glyphStart &&
           (layout.glyphFlags[std::size_t(glyph)] & GlyphIsClusterTail))
        --glyph;
    // One past the last unit of the cluster that begins at start, so that a base letter and its
    // marks are measured as one.
    const auto clusterEnd = [&](std::int64_t start) {
        std::int64_t end = start + 1;
        while (end < fragmentEnd && (layout.glyphFlags[std::size_t(end)] & GlyphIsClusterTail))
            ++end;
        return end;
    };
    std::int64_t nextGlyph = clusterEnd(glyph);
    std::vector<Span> spans = visualSpans(layout, fragment, glyph, nextGlyph);
    // Glyph boxes are half-open: a point exactly on the boundary of two glyphs
    // of the line lies in the later one, at fraction 0 (the caret placed before
    // a glyph looks up that glyph from the line above or below).
    const bool onTrailingEdge = spans.front().rightToLeft ? point.x() <= spans.front().left
                                                          : point.x() >= spans.back().right;
    if (onTrailingEdge && nextGlyph <= lastVisible) {
        glyph = nextGlyph;
        nextGlyph = clusterEnd(glyph);
        spans = visualSpans(layout, fragment, glyph, nextGlyph);
    }
    // The fraction runs from the glyph's leading edge: its right one when it
    // runs right to left.
    const double left = spans.front().left;
    const double right = spans.back().right;
    // A glyph without width leaves the fraction at 0 and avoids a division by zero. For a glyph
    // from 10 to 20, a point at 13 gives 0.3, or 0.7 when it runs right to left.
    if (fraction && right > left) {
        const double through = spans.front().rightToLeft ? right - point.x() : point.x() - left;
        *fraction = std::clamp(through / (right - left), 0.0, 1.0);
    }
    return cursor.start + glyph;
}

QPointF LayoutManager::locationForGlyphAtIndex(std::int64_t glyph) {
    if (glyph < 0 || glyph >= numberOfGlyphs())
        return {};
    ParagraphIndex::Cursor cursor = paragraphs_.atCharacter(glyph);
    ParagraphLayout& layout = layoutAt(cursor);
    const std::int64_t local = glyph - cursor.start;
    const LineFragment* fragment = fragmentForLocalGlyph(layout, local);
    if (!fragment)
        return {};
    // Relative to the line fragment's rectangle, not to the container: x from its left edge, y
    // down to its baseline.
    return QPointF(glyphX(layout, *fragment, local) - fragment->rect.x(), fragment->baseline());
}

void LayoutManager::enumerateLineFragmentsForGlyphRange(Range glyphs,
                                                        const LineFragmentBlock& block) {
    const std::int64_t total = numberOfGlyphs();
    if (total == 0 || glyphs.location >= total || glyphs.location < 0)
        return;
    // Limiting the length before the end is formed avoids overflow for a range with a huge length.
    const Range range(glyphs.location, std::min(glyphs.length, total - glyphs.location));
    TextContainer* container = containers_.empty() ? nullptr : containers_.front();
    ParagraphIndex::Cursor cursor = paragraphs_.atCharacter(range.location);
    bool stop = false;
    // The block may call back into this object and cause layout, while the loop still holds
    // references into the current paragraph's fragments.
    const WalkGuard guard(walkDepth_);
    do {
        // An empty range has no glyph before its end, so the paragraph starting exactly there is
        // let through.
        if (cursor.start >= range.end() && !(range.isEmpty() && cursor.start == range.location))
            break;
        ParagraphLayout& layout = layoutAt(cursor);
        for (const LineFragment& fragment : layout.fragments) {
            const Range fragmentGlyphs(cursor.start + fragment.glyphStart, fragment.glyphLength);
            const bool meets = range.isEmpty() ? fragmentGlyphs.containsLocation(range.location)
                                               : fragmentGlyphs.intersects(range);
            if (!meets)
                continue;
            block(fragment.rect.translated(0, cursor.top),
                  fragment.usedRect.translated(0, cursor.top), container, fragmentGlyphs, stop);
            if (stop)
                return;
        }
    } while (paragraphs_.advance(cursor));
}

// Gives the rectangles that cover a range, line by line, and several for a line where mixed
// directions split it. selectedGlyphs is the whole selection of which glyphs may be a part: it
// decides whether a line is filled to its edge, so drawing piece by piece gives the same picture
// as drawing at once.
void LayoutManager::enumerateEnclosingRectsForGlyphRange(Range glyphs, Range selectedGlyphs,
                                                         TextContainer*, const RectBlock& block) {
    const std::int64_t total = numberOfGlyphs();
    if (glyphs.isEmpty()) {
        const QRectF caret = boundingRectForGlyphRange(glyphs, nullptr);
        bool stop = false;
        // A rectangle is null only when width and height are both zero, so a caret passes.
        if (!caret.isNull())
            block(caret, stop);
        return;
    }
    if (glyphs.location < 0 || glyphs.location >= total)
        return;
    const Range range(glyphs.location, std::min(glyphs.length, total - glyphs.location));
    ParagraphIndex::Cursor cursor = paragraphs_.atCharacter(range.location);
    bool stop = false;
    const WalkGuard guard(walkDepth_);
    do {
        if (cursor.start >= range.end())
            break;
        ParagraphLayout& layout = layoutAt(cursor);
        const std::int64_t paragraphEnd = cursor.start + paragraphs_.record(cursor).length;
        const bool hasSeparator = paragraphs_.record(cursor).separatorLength > 0;
        for (const LineFragment& fragment : layout.fragments) {
            const std::int64_t fragmentStart = cursor.start + fragment.glyphStart;
            const std::int64_t fragmentEnd = cursor.start + fragment.glyphEnd();
            const std::int64_t start = std::max(range.location, fragmentStart);
            const std::int64_t end = std::min(range.end(), fragmentEnd);
            if (start >= end)
                continue;
            // A selection that goes on past the line's end, or came from
            // before its start, reaches the fragment's edge on that side
            // (the left one in a right-to-left paragraph for its end).
            const bool continuesPast =
                end >= fragmentEnd && selectedGlyphs.end() >= fragmentEnd &&
                (fragmentEnd < total || (fragmentEnd == paragraphEnd && hasSeparator));
            const bool startsBefore =
                start == fragmentStart && selectedGlyphs.location < fragmentStart;
            std::vector<Span> spans =
                visualSpans(layout, fragment, start - cursor.start, end - cursor.start);
            if (continuesPast || startsBefore) {
                const Span text = textExtent(layout, fragment);
                const bool reachesLeft = fragment.rightToLeft ? continuesPast : startsBefore;
                const bool reachesRight = fragment.rightToLeft ? startsBefore : continuesPast;
                if (reachesLeft)
                    spans.push_back({fragment.rect.left(), text.left, fragment.rightToLeft});
                if (reachesRight)
                    spans.push_back({text.right, fragment.rect.right(), fragment.rightToLeft});
                // Joins the added edge pieces to the text beside them, so translucent colours do
                // not overlap or show seams.
                mergeSpans(spans);
            }
            for (const Span& span : spans) {
                block(QRectF(span.left, cursor.top + fragment.rect.top(), span.right - span.left,
                             fragment.rect.height()),
                      stop);
                if (stop)
                    return;
            }
        }
    } while (paragraphs_.advance(cursor));
}

QRectF LayoutManager::usedRectForTextContainer(TextContainer*) {
    // Contiguous layout measures the whole text before answering. Otherwise paragraphs not yet
    // laid out enter with estimated heights, and the result can change later.
    if (!allowsNonContiguousLayout_)
        ensureLayoutForCharacterRange(Range(0, numberOfGlyphs()));
    const double height = paragraphs_.totalHeight() + extraLineFragmentRect().height();
    return QRectF(0, 0, maxUsedWidth_, height);
}

QRectF LayoutManager::extraLineFragmentRect() {
    const std::int64_t total = numberOfGlyphs();
    // The extra line exists for an empty text or one ending in a separator, where a caret can
    // stand but no glyph lies.
    if (total > 0 && !isParagraphSeparator(storage_->characters()[total - 1].unicode()))
        return {};
    const QFont font = typesetter_->fontAt(total - 1);
    const ParagraphStyle style = typesetter_->paragraphStyleAt(total - 1);
    // The maximum is applied last and wins. A height of 20 with a multiple of 1.5 becomes 30, a
    // minimum of 40 raises it to 40, and a maximum of 25 brings it down to 25.
    double height = defaultLineHeightForFont(font);
    if (style.lineHeightMultiple > 0)
        height *= style.lineHeightMultiple;
    if (style.minimumLineHeight > 0)
        height = std::max(height, style.minimumLineHeight);
    if (style.maximumLineHeight > 0)
        height = std::min(height, style.maximumLineHeight);
    const double width = containers_.empty() ? 0 : containers_.front()->size().width();
    // Sits directly under the last paragraph and is not part of the total height, so
    // usedRectForTextContainer() adds it.
    return QRectF(0, paragraphs_.totalHeight(), width, height);
}

QRectF LayoutManager::extraLineFragmentUsedRect() {
    const QRectF rect = extraLineFragmentRect();
    if (rect.isNull())
        return {};
    const double padding = containers_.empty() ? 0 : containers_.front()->lineFragmentPadding();
    return QRectF(rect.x(), rect.y(), 2 * padding, rect.height());
}

TextContainer* LayoutManager::extraLineFragmentTextContainer() {
    return extraLineFragmentRect().isNull() || containers_.empty() ? nullptr : containers_.front();
}

// --- Drawing -----------------------------------------------------------------------------------

void LayoutManager::drawBackgroundForGlyphRange(QPainter* painter, Range glyphs,
                                                const QPointF& origin) {
    if (!storage_ || glyphs.isEmpty())
        return;
    const Range range = glyphs.intersection(Range(0, numberOfGlyphs()));
    if (range.isEmpty())
        return;
    // Rectangles are collected first and painted in one call after the walk has ended. The second
    // range is the full stretch of which the first may be a part, for filling lines to their
    // edges.
    const auto fill = [&](Range characters, Range selected, const QColor& color) {
        QList<QRectF> rects;
        enumerateEnclosingRectsForGlyphRange(
            characters, selected, nullptr,
            [&](const QRectF& rect, bool&) { rects.append(rect.translated(origin)); });
        if (!rects.isEmpty())
            fillBackgroundRectArray(painter, rects, characters, color);
    };
    (void)storage_->enumerateAttribute(AttributeName::BackgroundColor, range, {},
                                       [&](const QVariant& value, Range run, bool&) {
                                           if (value.metaType() == QMetaType::fromType<QColor>())
                                               fill(run, run, value.value<QColor>());
                                       });
    // Painted after the background colours, so the selection lies on top. The undivided selection
    // goes along with the visible part, or a line cut off by the drawn range would lose its filled
    // edge.
    for (const Range selected : selectedRanges_) {
        const Range part = selected.intersection(range);
        if (!part.isEmpty())
            fill(part, selected, selectionColor_);
    }
}

void LayoutManager::drawGlyphsForGlyphRange(QPainter* painter, Range glyphs,
                                            const QPointF& origin) {
    if (!storage_ || glyphs.isEmpty())
        return;
    const std::int64_t total = numberOfGlyphs();
    if (glyphs.location >= total)
        return;
    const Range range(glyphs.location, std::min(glyphs.length, total - glyphs.location));
    ParagraphIndex::Cursor cursor = paragraphs_.atCharacter(range.location);
    do {
        if (cursor.start >= range.end())
            break;
        ParagraphLayout& layout = layoutAt(cursor);
        for (const LineFragment& fragment : layout.fragments) {
            // Collapsed fragments have no shaped text to draw.
            if (!fragment.textLayout || fragment.textLine < 0)
                continue;
            // A line met by the range is drawn whole, even when only some of its glyphs were asked
            // for.
            if (!Range(cursor.start + fragment.glyphStart, fragment.glyphLength).intersects(range))
                continue;
            drawFragment(painter, layout, fragment, cursor.start, cursor.top, origin);
        }
    } while (paragraphs_.advance(cursor));
}

void LayoutManager::drawFragment(QPainter* painter, const ParagraphLayout& layout,
                                 const LineFragment& fragment, std::int64_t paragraphStart,
                                 double paragraphTop, const QPointF& origin) {
    const QTextLine line = fragment.textLayout->lineAt(fragment.textLine);
    const QRectF lineBox = fragment.rect.translated(origin.x(), origin.y() + paragraphTop);
    const double baseline = lineBox.top() + fragment.baseline();
    // Qt adds the line's own offset when it draws, so that is taken off together with the ascent.
    // With the baseline at 100, an ascent of 12 and a line offset of 30, drawing at 58 puts the
    // baseline at 100.
    const QPointF position(lineBox.x(), baseline - line.ascent() - line.y());

    // Raised or lowered runs are drawn apart, shifted; strikethroughs with a
    // colour of their own are drawn over the text.
    struct ShiftedSpan {
        double left;
        double right;
        double offset;
    };
    std::vector<ShiftedSpan> shifted;
    const Range glyphs(paragraphStart + fragment.glyphStart, fragment.glyphLength);
    std::vector<std::pair<QRectF, QColor>> strikes;
    for (std::int64_t index = glyphs.location; index < glyphs.end();) {
        Range run;
        const Attributes attributes = *storage_->attributesAtIndex(index, &run);
        // Runs are cut at the line's end, because the rest of a run belongs to another line.
        const std::int64_t end = std::min(run.end(), glyphs.end());
        const double offset = attributes.number(AttributeName::BaselineOffset);
        const auto strikeColor = attributes.color(AttributeName::StrikethroughColor);
        const bool strike =
            strikeColor && attributes.number(AttributeName::StrikethroughStyle) != 0;
        if (offset != 0 || strike) {
            const QFontMetricsF metrics(measuringFont(attributes.font().value_or(defaultFont_)));
            const double thickness = std::max(1.0, metrics.lineWidth());
            // A positive offset raises the text, and the strikethrough moves up with it.
            const double y = baseline - offset - metrics.strikeOutPos();
            for (const Span& part :
                 visualSpans(layout, fragment, index - paragraphStart, end - paragraphStart)) {
                const ShiftedSpan span{origin.x() + part.left, origin.x() + part.right, offset};
                if (offset != 0)
                    shifted.push_back(span);
                if (strike)
                    strikes.emplace_back(
                        QRectF(span.left, y - thickness / 2, span.right - span.left, thickness),
                        *strikeColor);
            }
        }
        index = end;
    }

    if (shifted.empty()) {
        line.draw(painter, position);
    } else {
        // A shaped line can only be drawn as a whole. It is therefore drawn once with the shifted
        // spans clipped away, then once more for each of those spans, moved and clipped to it.
        QRegion rest(lineBox.toAlignedRect());
        for (const ShiftedSpan& span : shifted)
            rest -=
                QRectF(span.left, lineBox.top(), span.right - span.left, lineBox.height()).toRect();
        painter->save();
        // Intersecting keeps whatever clip the caller has set on the painter.
        painter->setClipRegion(rest, Qt::IntersectClip);
        line.draw(painter, position);
        painter->restore();
        for (const ShiftedSpan& span : shifted) {
            // The clip is made taller by the shift at both ends, or raised and lowered glyphs
            // would be cut at the line's box.
            const double reach = std::abs(span.offset);
            painter->save();
            painter->setClipRect(QRectF(span.left, lineBox.top() - reach, span.right - span.left,
                                        lineBox.height() + 2 * reach),
                                 Qt::IntersectClip);
            line.draw(painter, position - QPointF(0, span.offset));
            painter->restore();
        }
    }
    // Comes last, so the lines lie over the text, shifted or not.
    for (const auto& [rect, color] : strikes)
        painter->fillRect(rect, color);
}

void LayoutManager::fillBackgroundRectArray(QPainter* painter, const QList<QRectF>& rects, Range,
                                            const QColor& color) {
    for (const QRectF& rect : rects)
        painter->fillRect(rect, color);
}

} // namespace quillmar
