/*
 * Declares the view that draws a connector segment for its owner. The owner pushes in geometry and
 * state through plain setters and then calls update() itself, because the setters do not repaint.
 */
#pragma once

#include "canvas/CanvasColors.h"
#include "canvas/LineTypes.h"
#include "canvas/UnflippedView.h"

namespace quillmar {

// Paints one connector segment: a stroke of scalingFactor × 4 / 100 points
// along the view, a dot at the start of a start segment, and a green band
// while hovered or while its relationship is focused.
class CanvasLineView : public UnflippedView {
public:
    explicit CanvasLineView(QWidget* parent = nullptr);

    QColor backgroundColor() const { return backgroundColor_; }
    // Changes the colour the stroke returns to when the pointer leaves. The stroke on screen keeps
    // borderColor_ until then.
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }
    LinePosition position() const { return position_; }
    void setPosition(LinePosition position) { position_ = position; }
    bool direction() const { return direction_; }
    // True means the segment runs toward growing coordinates, so the start dot sits at the origin
    // end; false puts it near the far end.
    void setDirection(bool direction) { direction_ = direction; }
    LineOrientation orientation() const { return orientation_; }
    void setOrientation(LineOrientation orientation) { orientation_ = orientation; }
    double scalingFactor() const { return scalingFactor_; }
    void setScalingFactor(double scalingFactor) { scalingFactor_ = scalingFactor; }
    CanvasLineType shapeType() const { return shapeType_; }
    void setShapeType(CanvasLineType type) { shapeType_ = type; }
    bool isFocused() const { return isFocused_; }
    void setFocused(bool focused) { isFocused_ = focused; }
    bool isMouseOverTheView() const { return isMouseOverTheView_; }
    // Turns the green band on or off without the pointer, and leaves the stroke colour as it is.
    void setMouseOverTheView(bool over) { isMouseOverTheView_ = over; }
    QColor borderColor() const { return borderColor_; }
    // Lasts until the pointer next enters or leaves, since both events set the colour again.
    void setBorderColor(const QColor& color) { borderColor_ = color; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor backgroundColor_ = canvascolors::systemGray();
    LinePosition position_ = LinePosition::middle;
    bool direction_ = true;
    LineOrientation orientation_ = LineOrientation::horizontal;
    double scalingFactor_ = 100;
    CanvasLineType shapeType_ = CanvasLineType::line;
    bool isFocused_ = false;
    bool isMouseOverTheView_ = false;
    // Starts equal to backgroundColor_, so a view that was never hovered looks the same as one the
    // pointer has left.
    QColor borderColor_ = canvascolors::systemGray();
};

} // namespace quillmar
