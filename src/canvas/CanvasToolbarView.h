#pragma once

#include "canvas/UnflippedView.h"

namespace quillmar {

enum class CanvasToolbarMode { resize, connect };

// The focus overlay of a box: a blue dashed frame just inside its bounds.
// Clicks pass through it to the box beneath. mode marks the box under a
// connection being dragged; it does not change the look.
class CanvasToolbarView : public UnflippedView {
public:
    explicit CanvasToolbarView(QWidget* parent = nullptr);

    CanvasToolbarMode mode() const { return mode_; }
    void setMode(CanvasToolbarMode mode) { mode_ = mode; }
    double scalingFactor() const { return scalingFactor_; }
    void setScalingFactor(double scalingFactor) { scalingFactor_ = scalingFactor; }
    double edgePadding() const { return edgePadding_; }
    void setEdgePadding(double padding) { edgePadding_ = padding; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CanvasToolbarMode mode_ = CanvasToolbarMode::resize;
    double scalingFactor_ = 1;
    double edgePadding_ = 1;
};

} // namespace quillmar
