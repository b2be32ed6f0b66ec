#pragma once

#include "platform/text/LayoutManager.h"

#include <QPainterPath>
#include <optional>
#include <vector>

namespace quillmar {

// Where the view's background pass stands within one drawing pass.
enum class TextViewBackgroundDrawingState { Inactive, Pending, Drawn };

// A layout manager that fills a selection as one shape of rounded rectangles,
// trimmed to the text of each line, instead of plain rectangles. The view draws
// all backgrounds once before the text (TextSelectionTextView); the manager's
// own background pass in the same drawing pass then draws nothing.
class TextSelectionLayoutManager : public LayoutManager {
    Q_OBJECT

public:
    explicit TextSelectionLayoutManager(QObject* parent = nullptr);

    TextViewBackgroundDrawingState textViewBackgroundDrawingState() const { return state_; }
    void setTextViewBackgroundDrawingState(TextViewBackgroundDrawingState state) { state_ = state; }
    // Set only while a background pass runs: where the container is drawn.
    std::optional<QPointF> selectionDrawingOrigin() const { return origin_; }
    void setSelectionDrawingOrigin(std::optional<QPointF> origin) { origin_ = origin; }

    void drawBackgroundForGlyphRange(QPainter* painter, Range glyphs,
                                     const QPointF& origin) override;
    void fillBackgroundRectArray(QPainter* painter, const QList<QRectF>& rects, Range characters,
                                 const QColor& color) override;

    // The rectangles (container coordinates) the selection of a character range
    // covers, line by line: each line's part ends at its last character that is
    // not a line end, and a selected empty line shows an 8-point block.
    std::vector<QRectF> selectionRects(Range characters,
                                       const std::optional<std::vector<QRectF>>& enclosingRects);
    // The rounded shape filled for those rectangles, reaching 4 points above
    // each line box and 2 below it, so the shapes of adjacent lines merge.
    QPainterPath selectionPath(const std::vector<QRectF>& rects, const QPointF& origin) const;

private:
    TextViewBackgroundDrawingState state_ = TextViewBackgroundDrawingState::Inactive;
    std::optional<QPointF> origin_;
};

} // namespace quillmar
