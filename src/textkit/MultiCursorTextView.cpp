/*
 * Keeps the set of carets, passes it on to the standard selection, and draws and blinks the
 * carets. The set is optional: when it is absent, the standard view's selection counts as the set.
 * New ranges go through applyCursorRanges, which stores them and then updates the standard
 * selection under a flag, so that setSelectedRanges does not store them a second time. Both
 * methods keep a set only for two or more ranges. While a set is present the standard caret is
 * transparent and its real colour is held aside for drawRect, and a timer switches the drawn
 * carets on and off.
 */
#include "textkit/MultiCursorTextView.h"

#include "platform/core/UserDefaults.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextStorage.h"

#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace quillmar {

namespace {

// The blink phase when the user defaults name none (or 0), in seconds.
constexpr double DefaultBlinkPeriod = 0.56;

} // namespace

MultiCursorTextView::MultiCursorTextView(TextContainer* container, QWidget* parent)
    : TextSelectionTextView(container, parent) {
    // Each phase starts the next one itself, because the visible and hidden phases can have
    // different lengths.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A tick that arrives after the set is gone ends the chain, since nothing schedules
        // another.
        if (!multiCursorSelectedRanges_)
            return;
        // blinkReveal_ holds the phase this tick was scheduled to bring in; the call below then
        // schedules the opposite one.
        caretVisible_ = blinkReveal_;
        for (const QRectF& rect : caretRects())
            setNeedsDisplayInRect(rect, true);
        scheduleCaretBlink(!blinkReveal_);
    });
}

MultiCursorTextView::~MultiCursorTextView() = default;

// --- Caret set ---------------------------------------------------------------------------

std::vector<Range> MultiCursorTextView::multiCursorSelectedRanges() const {
    return multiCursorSelectedRanges_ ? *multiCursorSelectedRanges_ : selectedRanges();
}

// Stores the set and handles the switch into and out of multi-caret mode. The caret places are
// marked for redraw both before and after the change, so old carets are erased and new ones
// appear.
void MultiCursorTextView::setMultiCursorSelectedRanges(std::optional<std::vector<Range>> ranges) {
    for (const QRectF& rect : caretRects())
        setNeedsDisplayInRect(rect, true);
    multiCursorSelectedRanges_ = std::move(ranges);
    // The colour is swapped only on entering or leaving the mode. Replacing one set by another
    // takes neither branch; saving again there would store the transparent colour as the real one.
    if (savedInsertionPointColor_ && !multiCursorSelectedRanges_) {
        TextSelectionTextView::setInsertionPointColor(*savedInsertionPointColor_);
        savedInsertionPointColor_.reset();
    } else if (!savedInsertionPointColor_ && multiCursorSelectedRanges_) {
        savedInsertionPointColor_ = insertionPointColor();
        // The base method is named explicitly because this class's override, with a set present,
        // would write the transparent colour into the saved one.
        TextSelectionTextView::setInsertionPointColor(Qt::transparent);
        caretVisible_ = true;
        scheduleCaretBlink(false);
    }
    for (const QRectF& rect : caretRects())
        setNeedsDisplayInRect(rect, true);
}

// The common way to install new caret ranges. Two or more begin or continue multi-caret mode, one
// becomes the plain selection, and none falls back to the range already selected.
void MultiCursorTextView::applyCursorRanges(const std::vector<Range>& ranges) {
    const std::vector<Range> adjusted = adjustedCursorRanges(ranges, multiCursorSelectedRanges());
    if (adjusted.empty()) {
        setMultiCursorSelectedRanges(std::nullopt);
        setSelectedRanges(std::vector<Range>{selectedRange()});
        return;
    }
    setMultiCursorSelectedRanges(
        adjusted.size() == 1 ? std::nullopt : std::optional<std::vector<Range>>(adjusted));
    // During a composition the standard selection belongs to the marked text, so only the caret
    // set is updated.
    if (!hasMarkedText()) {
        const bool wasSetting = std::exchange(settingMultiCursorSelectedRanges_, true);
        syncTextViewSelection(adjusted);
        settingMultiCursorSelectedRanges_ = wasSetting;
    }
    if (multiCursorSelectedRanges_) {
        for (const Range range : *multiCursorSelectedRanges_) {
            if (const std::optional<QRectF> rect = viewRect(range))
                setNeedsDisplayInRect(*rect);
        }
    }
}

// Passes the proposal through unchanged. applyCursorRanges sends its result through here and then
// again through setSelectedRanges, so a rule placed here must leave an already adjusted list as it
// is.
std::vector<Range> MultiCursorTextView::adjustedCursorRanges(const std::vector<Range>& proposed,
                                                             const std::vector<Range>&) {
    return proposed;
}

void MultiCursorTextView::syncTextViewSelection(const std::vector<Range>& ranges) {
    // During such a drag the selection is reported as still in progress.
    if (optionDrag_)
        setSelectedRanges(ranges, SelectionAffinity::Downstream, true);
    else
        setSelectedRanges(ranges);
}

void MultiCursorTextView::setSelectedRanges(const std::vector<Range>& ranges,
                                            SelectionAffinity affinity, bool stillSelecting) {
    const std::vector<Range> adjusted = adjustedCursorRanges(ranges, multiCursorSelectedRanges());
    // Without the flag this is a selection change from elsewhere, and it replaces the caret set:
    // two or more ranges start the mode, fewer end it.
    if (!settingMultiCursorSelectedRanges_) {
        setMultiCursorSelectedRanges(
            adjusted.size() >= 2 ? std::optional<std::vector<Range>>(adjusted) : std::nullopt);
    }
    // If the adjustment leaves nothing, the ranges as given are passed on, so the standard view
    // does not receive an empty list in place of a filled one.
    TextSelectionTextView::setSelectedRanges(adjusted.empty() ? ranges : adjusted, affinity,
                                             stillSelecting);
}

// --- Shared range operations ---------------------------------------------------------------

bool MultiCursorTextView::replaceText(Range range, const QString& text) {
    TextStorage* storage = textStorage();
    if (!storage || range.location < 0 || range.end() > storage->length())
        return false;
    if (!shouldChangeTextInRange(range, &text))
        return false;
    storage->beginEditing();
    (void)storage->replaceCharacters(range, text);
    // Closes the edit before didChangeText, so listeners see the finished text.
    storage->endEditing();
    didChangeText();
    return true;
}

// Widens a range back to the unit found before it, so 10 to 12 with a unit at 6 gives 6 to 12.
// With none found the range comes back unchanged, whereas the caret moves would drop the entry.
Range MultiCursorTextView::rangeExtendedBackward(Range range, EnumerationUnit unit) const {
    const std::optional<Range> found = lastUnitBackward(string(), range.location, unit);
    return found ? Range::fromBounds(found->location, range.end()) : range;
}

Range MultiCursorTextView::rangeExtendedForward(Range range, EnumerationUnit unit) const {
    const std::optional<Range> found = firstUnitForward(string(), range.end(), unit);
    return found ? Range::fromBounds(range.location, found->end()) : range;
}

// Only neighbours are compared: 3, 3, 5, 3 becomes 3, 5, 3. Equal entries that lie apart have to
// be sorted together first.
std::vector<Range> MultiCursorTextView::removeAdjacentDuplicates(std::vector<Range> ranges) {
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    return ranges;
}

std::vector<std::int64_t>
MultiCursorTextView::removeAdjacentDuplicates(std::vector<std::int64_t> values) {
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// Sorts by location alone and keeps the order of entries that start together. A caret at 4, a
// selection from 4 to 6 and another caret at 4 therefore all remain, as the two equal ones are not
// neighbours.
std::vector<Range> MultiCursorTextView::sortedCaretRanges(std::vector<Range> ranges) {
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](Range a, Range b) { return a.location < b.location; });
    return removeAdjacentDuplicates(std::move(ranges));
}

std::vector<QRectF> MultiCursorTextView::caretRects() const {
    std::vector<QRectF> rects;
    LayoutManager* manager = layoutManager();
    if (!multiCursorSelectedRanges_ || !manager)
        return rects;
    // Before the window has a native handle there is no screen scale to ask for, so 1 is used.
    const double scale = window()->windowHandle() ? devicePixelRatioF() : 1.0;
    // Rounds to whole device pixels, so the carets stay sharp. At a scale of 2, 10.3 becomes 20.6,
    // rounds to 21 and gives 10.5.
    const auto aligned = [scale](double value) { return std::round(value * scale) / scale; };
    for (const Range range : *multiCursorSelectedRanges_) {
        // Entries with selected text have no caret to draw.
        if (!range.isEmpty())
            continue;
        const QRectF box =
            manager->boundingRectForGlyphRange(Range(range.location, 0), textContainer())
                .translated(textContainerOrigin());
        rects.emplace_back(aligned(box.x()), aligned(box.y()), std::round(scale) / scale,
                           aligned(box.height()));
    }
    return rects;
}

std::optional<QRectF> MultiCursorTextView::viewRect(Range glyphRange) const {
    LayoutManager* manager = layoutManager();
    if (!manager || !textContainer())
        return std::nullopt;
    return manager->boundingRectForGlyphRange(glyphRange, textContainer())
        .translated(textContainerOrigin());
}

// --- Blink and colours ------------------------------------------------------------------------

void MultiCursorTextView::updateInsertionPointStateAndRestartTimer(bool restartFlag) {
    TextSelectionTextView::updateInsertionPointStateAndRestartTimer(restartFlag);
    // Hidden carets come back at once on a restart; without one, or without a set, the standard
    // view's part is all there is to do.
    if (!restartFlag || !multiCursorSelectedRanges_)
        return;
    timer_.stop();
    caretVisible_ = true;
    for (const QRectF& rect : caretRects())
        setNeedsDisplayInRect(rect, true);
    scheduleCaretBlink(false);
}

void MultiCursorTextView::scheduleCaretBlink(bool reveal) {
    timer_.stop();
    // The wait before showing the carets is the hidden period, so revealing reads the "off" length
    // and hiding the "on" length.
    const QString key = reveal ? QStringLiteral("NSTextInsertionPointBlinkPeriodOff")
                               : QStringLiteral("NSTextInsertionPointBlinkPeriodOn");
    double seconds = UserDefaults::standard()->doubleForKey(key).value_or(0);
    // Written as a negation so that a value that is not a number is caught along with zero and
    // negatives. The default then gives 560 milliseconds.
    if (!(seconds > 0) || !std::isfinite(seconds))
        seconds = DefaultBlinkPeriod;
    blinkReveal_ = reveal;
    timer_.start(int(std::lround(seconds * 1000)));
}

// With a set present the new colour is only held, as the standard caret has to stay transparent.
// It reaches the standard view when the mode ends.
void MultiCursorTextView::setInsertionPointColor(const QColor& color) {
    if (multiCursorSelectedRanges_)
        savedInsertionPointColor_ = color;
    else
        TextSelectionTextView::setInsertionPointColor(color);
}

QColor MultiCursorTextView::caretColor() const {
    if (savedInsertionPointColor_) {
        // An invalid saved colour means none was chosen, and the palette's text colour is used.
        return savedInsertionPointColor_->isValid() ? *savedInsertionPointColor_
                                                    : palette().color(QPalette::Text);
    }
    return TextSelectionTextView::caretColor();
}

void MultiCursorTextView::drawRect(QPainter& painter, const QRectF& dirtyRect) {
    // Drawn first, so the carets lie on top of the text.
    TextSelectionTextView::drawRect(painter, dirtyRect);
    if (!caretVisible_)
        return;
    const QColor color = caretColor();
    for (const QRectF& rect : caretRects())
        painter.fillRect(QRectF(rect.x(), rect.y(), 1, rect.height()), color);
}

// --- Helpers
// ---------------------------------------------------------------------------------------

std::int64_t MultiCursorTextView::clampedLocation(std::int64_t location) const {
    // The text length itself is allowed, being the caret place after the last character.
    return std::clamp<std::int64_t>(location, 0, textLength());
}

} // namespace quillmar
