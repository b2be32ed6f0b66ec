#pragma once

#include "canvas/CanvasLineView.h"
#include "canvas/ConnectorSegment.h"
#include "canvas/UnflippedView.h"

#include <memory>

namespace quillmar {

class CanvasObject;
class CanvasRelationship;

// One segment of a relationship on the canvas: its geometry (the band frame
// on the grid), its line view, and the mouse handling that shifts the segment
// sideways or moves one of its ends. At mouse-up the first and last segments
// are checked against their boxes: a segment that no longer touches its box
// takes the relationship off the canvas, one dragged across its box has the
// relationship routed afresh.
class CanvasLine : public UnflippedView {
public:
    explicit CanvasLine(const ConnectorSegment& segment = ConnectorSegment(),
                        QWidget* parent = nullptr);

    const ConnectorSegment& segment() const { return segment_; }
    // Takes new geometry and shows it.
    void setSegment(const ConnectorSegment& segment);

    std::shared_ptr<CanvasRelationship> relationship() const { return relationship_.lock(); }
    void setRelationship(std::weak_ptr<CanvasRelationship> relationship);

    LineOrientation orientation() const { return segment_.orientation(); }
    bool direction() const { return segment_.direction(); }
    double scalingFactor() const { return segment_.scalingFactor(); }
    QPointF startPoint() const { return segment_.startPoint(); }
    QPointF endPoint() const { return segment_.endPoint(); }
    void place(QPointF start, double length, bool direction);
    void stretch(QPointF point);
    bool intersects(const CanvasObject& box) const;
    bool isAttached(const CanvasObject& box) const;

    bool isLocked() const { return isLocked_; }
    void setLocked(bool locked) { isLocked_ = locked; }
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }
    bool isFocused() const { return isFocused_; }
    void setFocused(bool focused);
    LinePosition position() const { return position_; }
    void setPosition(LinePosition position);
    LineCornerBorderPosition cursorPosition() const { return cursorPosition_; }
    CanvasLineView* lineView() const { return lineView_; }

    // Hidden segments stay hidden when added to the canvas.
    bool isSegmentHidden() const { return segmentHidden_; }
    void setSegmentHidden(bool hidden);
    // Makes the segment the front-most view of the canvas, or takes it off.
    void addToCanvas(QWidget* canvas);
    void removeFromCanvas();

    void updateCursor();
    void validateAttachment();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void checkAttachment(const std::shared_ptr<CanvasRelationship>& relationship,
                         CanvasObject* box);

    ConnectorSegment segment_;
    std::weak_ptr<CanvasRelationship> relationship_;
    bool isLocked_ = false;
    QPointF firstMouseDownPoint_;
    QSizeF firstMouseDownSize_;
    QColor backgroundColor_ = canvascolors::gray();
    bool isFocused_ = false;
    LineCornerBorderPosition cursorPosition_ = LineCornerBorderPosition::none;
    LinePosition position_ = LinePosition::middle;
    bool segmentHidden_ = false;
    CanvasLineView* lineView_;
};

} // namespace quillmar
