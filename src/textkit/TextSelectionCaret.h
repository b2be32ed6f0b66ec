#pragma once

#include "platform/core/Range.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <optional>
#include <vector>

class QPainter;

namespace quillmar {

class TextSelectionTextView;

// Draws a 1-point caret at the moving end of every non-empty selection while
// its view has the keyboard focus in the active window of the active
// application. It remembers which end of each selected range moves.
class TextSelectionCaret : public QObject {
    Q_OBJECT

public:
    explicit TextSelectionCaret(QObject* parent = nullptr);

    // Decides the moving end of each current range from the previous ranges.
    void update(const std::vector<Range>& previousRanges, TextSelectionTextView* view);
    // The caret rectangles in view coordinates.
    std::vector<QRectF> caretRects(TextSelectionTextView* view) const;
    // Draws the carets at the end of a drawing pass (or none, when the view may not show them).
    void draw(QPainter& painter, TextSelectionTextView* view);
    // Repaints the carets drawn last, and once more the carets after the
    // current event (several requests cause one repaint).
    void invalidate(TextSelectionTextView* view);

    const std::vector<std::optional<std::int64_t>>& locations() const { return locations_; }
    const std::vector<QRectF>& drawnRects() const { return drawnRects_; }
    // x aligned down to the device pixel grid of the given scale.
    static double pixelAlignedX(double x, double scale);

private:
    void focusDidChange();

    QPointer<TextSelectionTextView> textView_;
    std::vector<std::optional<std::int64_t>> locations_;
    std::vector<QRectF> drawnRects_;
    bool needsCaretInvalidation_ = false;
};

} // namespace quillmar
