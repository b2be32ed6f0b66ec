/*
 * Lays out one paragraph per call and, where its text need not be broken into lines, puts all its
 * glyphs into a single line fragment. layoutParagraphAtPoint tries the cases in a fixed order: the
 * deferred placeholder, the wholly hidden paragraph, the split of a long paragraph, and last the
 * inherited layout. The collapsing cases share one routine that moves the origin down and returns
 * the glyph index to go on from. The split narrows the base class's paragraph glyph range for each
 * run and puts it back at the end.
 */
#include "editor/HiddenLineTypesetter.h"

#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextStorage.h"

#include <QFontDatabase>
#include <QRectF>
#include <algorithm>
#include <vector>

namespace quillmar {

namespace {

struct StartAttributes {
    std::optional<QFont> font;
    ParagraphStyle style;
};

StartAttributes attributesAt(TextStorage& storage, std::int64_t index) {
    const auto attributes = storage.attributesAtIndex(index);
    if (!attributes)
        return {};
    // A missing style becomes the default one, so callers can read its fields. A missing font
    // stays empty, because the callers treat it differently: some fall back to the system font,
    // one gives up collapsing.
    return {attributes->font(), attributes->paragraphStyle().value_or(ParagraphStyle{})};
}

QFont systemFont() {
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

// The hidden-line stretch that starts at index, limited to limit.
bool hiddenRun(TextStorage& storage, std::int64_t index, Range limit, Range& run) {
    // The extent in run matters to the split even when the answer is false: it tells how far the
    // stretch that is not hidden goes.
    const auto value = storage.attribute(AttributeName::HiddenLine, index, &run, limit);
    return value && value->isValid() && value->toBool();
}

struct Run {
    Range range;
    bool hidden = false;
};

} // namespace

std::int64_t HiddenLineTypesetter::collapse(double height, double baseline, QPointF& origin) {
    LayoutManager* manager = layoutManager();
    TextContainer* container = currentTextContainer();
    const Range separator = paragraphSeparatorGlyphRange();
    // The separator follows the paragraph's glyphs directly, so adding the lengths covers both.
    const Range glyphs(paragraphGlyphRange().location,
                       paragraphGlyphRange().length + separator.length);
    manager->setTextContainer(container, glyphs);
    const double x = origin.x();
    const double y = origin.y();
    const double width = container->size().width();
    const double padding = container->lineFragmentPadding();
    for (std::int64_t start = glyphs.location; start < glyphs.end();
         start += MaximumGlyphsPerCall) {
        // Every piece gets the same rectangle, which keeps them on one line. 1200 glyphs from 100
        // on go in as 100 to 612, 612 to 1124 and 1124 to 1300.
        const Range piece =
            Range::fromBounds(start, std::min(glyphs.end(), start + MaximumGlyphsPerCall));
        // The used rectangle is just the two paddings wide, as the collapsed glyphs claim no width
        // of their own.
        manager->setLineFragmentRect(QRectF(x, y, width, height), piece,
                                     QRectF(x, y, 2 * padding, height));
        manager->setLocation(QPointF(padding, baseline), piece.location);
    }
    if (!separator.isEmpty())
        manager->setLocation(QPointF(padding, baseline), separator.location);
    origin.setY(y + height);
    return glyphs.end();
}

std::int64_t HiddenLineTypesetter::layoutParagraphAtPoint(QPointF& origin) {
    LayoutManager* manager = layoutManager();
    TextStorage* storage = attributedString();
    const Range paragraph = paragraphCharacterRange();
    if (!manager || !storage || !currentTextContainer() || paragraph.isEmpty() ||
        storage->length() < paragraph.end())
        return Typesetter::layoutParagraphAtPoint(origin);
    // Line spacing is added below only if a separator ends the paragraph; a last paragraph without
    // one gets none.
    const bool hasSeparator = !paragraphSeparatorCharacterRange().isEmpty();
    const StartAttributes start = attributesAt(*storage, paragraph.location);

    // A long paragraph not formatted yet: one placeholder line in its font.
    if (paragraph.length >= LongParagraphLength && delegate_ &&
        delegate_->typesetterShouldDeferLayoutOfParagraph(*this, paragraph)) {
        const QFont font = start.font.value_or(systemFont());
        const double spacing = hasSeparator ? start.style.lineSpacing : 0;
        return collapse(manager->defaultLineHeightForFont(font) + spacing,
                        manager->defaultBaselineOffsetForFont(font), origin);
    }

    // Styles that size lines by other rules than the font keep the standard layout.
    const ParagraphStyle& style = start.style;
    // This comes after the deferral, so a long unformatted paragraph gets its placeholder whatever
    // its style.
    if (style.paragraphSpacing != 0 || style.paragraphSpacingBefore != 0 ||
        style.lineHeightMultiple != 0 || style.maximumLineHeight != 0)
        return Typesetter::layoutParagraphAtPoint(origin);

    Range hidden;
    // The hidden run has to reach the paragraph's end; one shown character sends the paragraph on
    // to the cases below.
    if (hiddenRun(*storage, paragraph.location, paragraph, hidden) &&
        hidden.end() >= paragraph.end() && start.font) {
        const double natural = manager->defaultLineHeightForFont(*start.font);
        const double line = std::max(style.minimumLineHeight, natural);
        const double spacing = hasSeparator ? style.lineSpacing : 0;
        // Extra height goes above the glyphs. With a natural height of 18, a baseline offset of 14
        // and a minimum of 24, the line is 24 high and its baseline is at 24 + 14 - 18 = 20.
        return collapse(line + spacing,
                        line + manager->defaultBaselineOffsetForFont(*start.font) - natural,
                        origin);
    }

    if (paragraph.length >= LongParagraphLength) {
        if (const auto next = layOutLongParagraphByRuns(origin, style))
            return *next;
    }
    return Typesetter::layoutParagraphAtPoint(origin);
}

std::optional<std::int64_t>
HiddenLineTypesetter::layOutLongParagraphByRuns(QPointF& origin, const ParagraphStyle& style) {
    // Both pointers were checked by layoutParagraphAtPoint, the one caller.
    TextStorage& storage = *attributedString();
    LayoutManager& manager = *layoutManager();
    const Range paragraph = paragraphCharacterRange();

    // Hidden runs long enough to collapse stay apart; everything between
    // them is one run for the standard layout.
    std::vector<Run> runs;
    bool anyHidden = false;
    for (std::int64_t position = paragraph.location; position < paragraph.end();) {
        Range found;
        const bool attributed =
            hiddenRun(storage, position, Range::fromBounds(position, paragraph.end()), found);
        // At least one unit is taken each time, so an empty extent cannot stall the loop.
        const Range run = Range::fromBounds(position, std::max(position + 1, found.end()));
        // A shorter hidden run counts as ordinary text: 40000 hidden, 100 shown and 200 hidden
        // units become two runs, of 40000 and 300.
        const bool hidden = attributed && run.length >= LongParagraphLength;
        anyHidden = anyHidden || hidden;
        if (!hidden && !runs.empty() && !runs.back().hidden)
            runs.back().range = runs.back().range.united(run);
        else
            runs.push_back({run, hidden});
        position = run.end();
    }
    if (!anyHidden)
        return std::nullopt;

    const Range savedParagraph = paragraphGlyphRange();
    const Range savedSeparator = paragraphSeparatorGlyphRange();
    std::int64_t next = savedParagraph.location;
    for (std::size_t index = 0; index < runs.size(); ++index) {
        const std::int64_t end = runs[index].range.end();
        const bool last = index + 1 == runs.size();
        // The separator belongs to the last run. Earlier runs get an empty one at their end, so
        // the paragraph's line break is not laid out midway.
        setParagraphGlyphRange(Range::fromBounds(next, end), last ? savedSeparator : Range(end, 0));
        if (!runs[index].hidden) {
            next = Typesetter::layoutParagraphAtPoint(origin);
            // The standard layout stopped early (at the container's end).
            if (next < (last ? savedSeparator.end() : end))
                break;
            continue;
        }
        const QFont font = attributesAt(storage, next).font.value_or(systemFont());
        const double natural = manager.defaultLineHeightForFont(font);
        const double line = std::max(style.minimumLineHeight, natural);
        // A run inside the paragraph has more text below it and keeps the line spacing; a last run
        // without separator drops it.
        const double spacing = last && savedSeparator.isEmpty() ? 0 : style.lineSpacing;
        next = collapse(line + spacing, line + manager.defaultBaselineOffsetForFont(font) - natural,
                        origin);
    }
    // This also runs after the early break, so the caller finds the ranges it had set.
    setParagraphGlyphRange(savedParagraph, savedSeparator);
    return next;
}

} // namespace quillmar
