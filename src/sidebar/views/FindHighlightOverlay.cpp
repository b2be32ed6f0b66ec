/*
 * Turns stored match ranges into filled boxes over the text. setHighlights() keeps the ranges and
 * schedules a repaint; paintEvent() then asks visibleBoxes() to measure them against the current
 * layout and scroll position, so no box is cached. The event filter keeps the overlay as large as
 * the viewport.
 */
#include "sidebar/views/FindHighlightOverlay.h"

#include "platform/text/LayoutManager.h"
#include "platform/text/TextView.h"
#include "theme/DynamicThemeColor.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

namespace quillmar {

FindHighlightOverlay::FindHighlightOverlay(TextView* textView)
    : QWidget(textView->viewport())
    , textView_(textView) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(textView->viewport()->rect());
    // Qt does not resize a child along with its parent outside a layout, so the viewport's resize
    // events have to be watched.
    textView->viewport()->installEventFilter(this);
}

void FindHighlightOverlay::setHighlights(std::vector<Range> matches, std::optional<Range> current) {
    matches_ = std::move(matches);
    current_ = current;
    update();
}

std::vector<FindHighlightOverlay::Box> FindHighlightOverlay::visibleBoxes() const {
    std::vector<Box> boxes;
    if (!textView_ || !textView_->layoutManager() || matches_.empty())
        return boxes;
    LayoutManager* layout = textView_->layoutManager();
    TextContainer* container = textView_->textContainer();
    const QRectF visible = textView_->documentVisibleRect();
    const QPointF origin = textView_->textContainerOrigin();
    // The layout manager works in container coordinates, so the container's origin is taken off
    // the visible rectangle first.
    const Range glyphs = layout->glyphRangeForBoundingRect(visible.translated(-origin), container);
    // The first match that ends after the visible glyphs begin.
    auto match = std::lower_bound(
        matches_.begin(), matches_.end(), glyphs.location,
        [](Range range, std::int64_t location) { return range.end() <= location; });
    // Sorted matches let the loop stop at the first one starting beyond the visible glyphs.
    for (; match != matches_.end() && match->location <= glyphs.end(); ++match) {
        // An empty current_ equals no match, so every box then gets the ordinary colour.
        const bool isCurrent = current_ == *match;
        layout->enumerateEnclosingRectsForGlyphRange(
            *match, *match, container, [&](const QRectF& rect, bool&) {
                // Back from container to viewport coordinates: a box at y 500 with origin 8 and
                // the view scrolled to 400 lands at 108.
                boxes.push_back({rect.translated(origin - visible.topLeft()), isCurrent});
            });
    }
    return boxes;
}

void FindHighlightOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor all = resolvedColor(DynamicThemeColor::themeFindMatch);
    const QColor current = resolvedColor(DynamicThemeColor::themeCurrentFindMatch);
    for (const Box& box : visibleBoxes())
        painter.fillRect(box.rect, box.isCurrent ? current : all);
}

bool FindHighlightOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (textView_ && watched == textView_->viewport() && event->type() == QEvent::Resize)
        setGeometry(textView_->viewport()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace quillmar
