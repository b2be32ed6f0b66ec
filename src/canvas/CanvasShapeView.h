#pragma once

#include "canvas/CanvasColors.h"
#include "canvas/UnflippedView.h"

#include <QPainterPath>

namespace quillmar {

enum class CanvasShapeType { rectangle, rounded, pill, diamond, ellipse };

// A shape tile for a palette of shapes, lighter while the pointer is over it.
// The stroke of scalingFactor × 4 / 100 points stays inside the bounds.
class CanvasShapeView : public UnflippedView {
public:
    explicit CanvasShapeView(QWidget* parent = nullptr);

    double scalingFactor() const { return scalingFactor_; }
    void setScalingFactor(double scalingFactor) { scalingFactor_ = scalingFactor; }
    CanvasShapeType shapeType() const { return shapeType_; }
    void setShapeType(CanvasShapeType type) { shapeType_ = type; }
    bool isMouseOverTheView() const { return isMouseOverTheView_; }
    QColor borderColor() const { return borderColor_; }
    QColor backgroundColor() const { return backgroundColor_; }

    // The outline drawn, in unflipped coordinates.
    QPainterPath shapePath() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);

    double scalingFactor_ = 100;
    CanvasShapeType shapeType_ = CanvasShapeType::rectangle;
    bool isMouseOverTheView_ = false;
    QColor borderColor_ = canvascolors::systemGray();
    QColor backgroundColor_ = QColor(194, 196, 203);
};

} // namespace quillmar
