/*
 * Selection changes enter through update(), which compares old and new ranges index by index and
 * stores one optional caret location for each current range. A repaint then runs in two steps: the
 * rectangles drawn last are marked at once, the new ones when control returns to the event loop.
 * draw() turns the locations into rectangles through the layout manager and keeps them, so that
 * the next invalidate() knows what to erase. Because locations_ runs parallel to the view's
 * selected ranges, update() has to follow a selection change.
 */
#include "textkit/TextSelectionCaret.h"

#include "platform/text/LayoutManager.h"
#include "textkit/TextSelectionTextView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTimer>
#include <cmath>

namespace quillmar {

TextSelectionCaret::TextSelectionCaret(QObject* parent)
    : QObject(parent) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { focusDidChange(); });
}

void TextSelectionCaret::focusDidChange() {
    if (textView_)
        invalidate(textView_);
}

void TextSelectionCaret::update(const std::vector<Range>& previousRanges,
                                TextSelectionTextView* view) {
    const std::vector<Range>& current = view->selectedRanges();
    std::vector<std::optional<std::int64_t>> next;
    for (std::size_t i = 0; i < current.size(); ++i) {
        const Range range = current[i];
        if (range.isEmpty()) {
            next.emplace_back();
        } else if (previousRanges.size() != current.size()) {
            // With a different number of ranges the indexes no longer pair old with new, so the
            // caret simply goes to the end.
            next.emplace_back(range.end());
        } else if (previousRanges[i] == range) {
            // An unchanged range keeps its caret side, but only if the stored location is still
            // one of its two ends; otherwise the end is taken.
            const std::optional<std::int64_t> kept =
                i < locations_.size() ? locations_[i] : std::nullopt;
            next.emplace_back(
                kept && (*kept == range.location || *kept == range.end()) ? *kept : range.end());
        } else {
            // The end stayed where the previous range ended or started: the start moved.
            const Range previous = previousRanges[i];
            // Example: 5..8 growing to 2..8 still ends at 8, so the caret goes to 2; growing to
            // 5..11 ends at neither 5 nor 8, so it goes to 11. An empty range at 5 extended back
            // to 2..5 also counts as a moved start.
            const bool startMoved =
                range.end() == previous.location || range.end() == previous.end();
            next.emplace_back(startMoved ? range.location : range.end());
        }
    }
    locations_ = std::move(next);
    textView_ = view;
    invalidate(view);
}

double TextSelectionCaret::pixelAlignedX(double x, double scale) {
    // At scale 2 an x of 10.7 becomes floor(21.4) / 2 = 10.5, a whole device pixel.
    return std::floor(scale * x) / scale;
}

std::vector<QRectF> TextSelectionCaret::caretRects(TextSelectionTextView* view) const {
    std::vector<QRectF> rects;
    if (!view)
        return rects;
    LayoutManager* manager = view->layoutManager();
    const std::vector<Range>& current = view->selectedRanges();
    const std::int64_t length = view->textLength();
    for (std::size_t i = 0; i < locations_.size() && i < current.size(); ++i) {
        const std::optional<std::int64_t> location = locations_[i];
        // A location equal to the text length is valid: it is the caret after the last character.
        if (current[i].isEmpty() || !location || *location < 0 || *location > length || !manager ||
            !view->textContainer())
            continue;
        const QRectF box = manager->boundingRectForGlyphRange(
            Range(manager->glyphIndexForCharacterAtIndex(*location), 0), view->textContainer());
        if (box.height() < 1)
            continue;
        const QRectF moved = box.translated(view->textContainerOrigin());
        rects.emplace_back(pixelAlignedX(moved.x(), view->devicePixelRatioF()), moved.y(), 1,
                           moved.height());
    }
    return rects;
}

void TextSelectionCaret::draw(QPainter& painter, TextSelectionTextView* view) {
    const bool shown = view->isSelectable() && !view->hasMarkedText() && view->isActiveWindow() &&
                       view->hasFocus() &&
                       QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (!shown) {
        // No caret is on screen after this pass, so the next invalidate() must find no old
        // rectangles to mark.
        drawnRects_.clear();
        return;
    }
    drawnRects_ = caretRects(view);
    painter.save();
    for (const QRectF& rect : drawnRects_)
        painter.fillRect(rect, view->caretColor());
    painter.restore();
}

void TextSelectionCaret::invalidate(TextSelectionTextView* view) {
    if (!view)
        return;
    for (const QRectF& rect : drawnRects_)
        view->setNeedsDisplayInRect(rect.adjusted(-1, -1, 1, 1), true);
    if (needsCaretInvalidation_)
        return;
    needsCaretInvalidation_ = true;
    // The rectangles are computed when the timer fires, so they reflect the latest locations even
    // if update() ran again meanwhile. The QPointer covers a view destroyed before then.
    QTimer::singleShot(0, this, [this, target = QPointer<TextSelectionTextView>(view)] {
        needsCaretInvalidation_ = false;
        if (!target)
            return;
        for (const QRectF& rect : caretRects(target))
            target->setNeedsDisplayInRect(rect.adjusted(-1, -1, 1, 1), true);
    });
}

} // namespace quillmar
