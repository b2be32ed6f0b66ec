/*
 * A background pass records its origin in origin_, and fillBackgroundRectArray() reads it to
 * decide whether a fill can become a rounded selection shape. For such a fill it moves the
 * rectangles into container coordinates, lets selectionRects() cut them to the text of each line,
 * and has selectionPath() move them back and round them. Fills outside a pass, or that are not a
 * selection, go to the base class unchanged.
 */
#include "textkit/TextSelectionLayoutManager.h"

#include "platform/core/LineRanges.h"
#include "platform/text/TextContainer.h"
#include "platform/text/TextStorage.h"
#include "platform/text/TextView.h"

#include <QPainter>
#include <algorithm>

namespace quillmar {

namespace {

// Corner radius of the selection shape, and how far it reaches above and below a line box.
constexpr double CornerRadius = 4;
// The view's RepaintReach must be at least as large as both reaches, or parts of a shape would be
// left over when a selection shrinks.
constexpr double ReachAbove = 4;
constexpr double ReachBelow = 2;
// Width of the block that marks a selected empty line.
constexpr double EmptyLineWidth = 8;

} // namespace

TextSelectionLayoutManager::TextSelectionLayoutManager(QObject* parent)
    : LayoutManager(parent) {}

// The earlier origin is put back afterwards, so a pass started inside another one leaves the outer
// pass its own origin.
void TextSelectionLayoutManager::drawBackgroundForGlyphRange(QPainter* painter, Range glyphs,
                                                             const QPointF& origin) {
    if (state_ == TextViewBackgroundDrawingState::Drawn)
        return;
    const std::optional<QPointF> previous = origin_;
    origin_ = origin;
    LayoutManager::drawBackgroundForGlyphRange(painter, glyphs, origin);
    origin_ = previous;
}

void TextSelectionLayoutManager::fillBackgroundRectArray(QPainter* painter,
                                                         const QList<QRectF>& rects,
                                                         Range characters, const QColor& color) {
    TextView* view = firstTextView();
    // The characters must lie wholly inside one selected range. With 3..10 selected, 4..6
    // qualifies, but 8..12 intersects to 8..10 and gets the plain fill.
    const bool inSelection =
        view && std::any_of(view->selectedRanges().begin(), view->selectedRanges().end(),
                            [&](Range selected) {
                                return selected.intersection(characters) == characters;
                            });
    // The colour tells a selection fill from another background, such as a highlight, drawn over
    // the same selected characters.
    const bool selectionColour = view && (color == view->emphasizedSelectionColor() ||
                                          color == view->unemphasizedSelectionColor());
    if (!origin_ || !view || characters.isEmpty() || !inSelection || !selectionColour) {
        LayoutManager::fillBackgroundRectArray(painter, rects, characters, color);
        return;
    }
    // The incoming rectangles include the drawing origin, while line fragments are in container
    // coordinates; subtracting it makes the two comparable.
    std::vector<QRectF> moved;
    for (const QRectF& rect : rects)
        moved.push_back(rect.translated(-*origin_));
    const std::vector<QRectF> shape = selectionRects(characters, moved);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillPath(selectionPath(shape, *origin_), color);
    painter->restore();
}

// Walks the line fragments of the range and adds rectangles for each line separately. Invalid
// ranges, and a manager without storage, view or container, give an empty result. When the caller
// passes no enclosing rectangles, the layout manager is asked for them.
std::vector<QRectF> TextSelectionLayoutManager::selectionRects(
    Range characters, const std::optional<std::vector<QRectF>>& enclosingRects) {
    TextStorage* storage = textStorage();
    TextView* view = firstTextView();
    if (!storage || characters.isEmpty() || characters.location < 0 ||
        characters.end() > storage->length() || !view || !view->textContainer())
        return {};
    TextContainer* container = view->textContainer();
    storage->ensureAttributesAreFixed(characters);
    const Range glyphs = glyphRangeForCharacterRange(characters);
    std::vector<QRectF> enclosing;
    if (enclosingRects) {
        enclosing = *enclosingRects;
    } else {
        enumerateEnclosingRectsForGlyphRange(
            glyphs, glyphs, container,
            [&](const QRectF& rect, bool&) { enclosing.push_back(rect); });
    }

    std::vector<QRectF> result;
    enumerateLineFragmentsForGlyphRange(glyphs, [&](const QRectF& rect, const QRectF&,
                                                    TextContainer* fragmentContainer,
                                                    Range fragmentGlyphs, bool&) {
        if (rect.height() < 1)
            return;
        const Range selected = characters.intersection(characterRangeForGlyphRange(fragmentGlyphs));
        if (selected.isEmpty())
            return;
        // Line ends are taken off one character at a time, so a CR LF pair loses both: a selected
        // "ab" plus CR LF shrinks from length 4 to 2.
        Range trimmed = selected;
        while (trimmed.length > 0 && isNewlineCharacter(storage->characters()[trimmed.end() - 1]))
            --trimmed.length;
        if (trimmed.length > 0) {
            // Clipping to the fragment's own rectangle keeps the box from spilling into
            // neighbouring lines.
            const QRectF box =
                boundingRectForGlyphRange(glyphRangeForCharacterRange(trimmed), fragmentContainer)
                    .intersected(rect);
            // One enclosing rectangle can span several lines, so each is cut down to this line's
            // box; those that miss the line give an empty part and are dropped.
            for (const QRectF& candidate : enclosing) {
                const QRectF part = candidate.intersected(box);
                if (!part.isEmpty())
                    result.push_back(part);
            }
            return;
        }
        // Only line ends are selected here: an empty line.
        const std::int64_t glyph = glyphIndexForCharacterAtIndex(selected.location);
        // The index can lie past the last glyph, and a null glyph has no position of its own to
        // put the block at.
        if (glyph >= numberOfGlyphs() || (propertyForGlyphAtIndex(glyph) & NullGlyph))
            return;
        result.emplace_back(rect.x() + locationForGlyphAtIndex(glyph).x(), rect.y(), EmptyLineWidth,
                            rect.height());
    });
    return result;
}

QPainterPath TextSelectionLayoutManager::selectionPath(const std::vector<QRectF>& rects,
                                                       const QPointF& origin) const {
    QPainterPath path;
    // Neighbouring shapes overlap: a line box at y 20 with height 16 fills 16 to 38, and the next
    // one starts at 36 - 4 = 32. Winding fill unites them, where the odd-even rule would leave a
    // hole from 32 to 38.
    path.setFillRule(Qt::WindingFill);
    for (const QRectF& rect : rects) {
        if (rect.isEmpty())
            continue;
        path.addRoundedRect(QRectF(rect.x() + origin.x(), rect.y() + origin.y() - ReachAbove,
                                   rect.width(), rect.height() + ReachAbove + ReachBelow),
                            CornerRadius, CornerRadius);
    }
    return path;
}

} // namespace quillmar
