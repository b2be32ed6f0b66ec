#pragma once

#include <QScrollArea>

namespace quillmar {

class CanvasViewDelegate;

// The scroll view meant to hold a canvas. Its settings are kept for the host;
// the canvas reads only the visible area of whatever scroll view encloses it.
class CanvasScrollView : public QScrollArea {
public:
    explicit CanvasScrollView(QWidget* parent = nullptr)
        : QScrollArea(parent) {}

    CanvasViewDelegate* delegate() const { return delegate_; }
    void setDelegate(CanvasViewDelegate* delegate) { delegate_ = delegate; }
    bool showGridView() const { return showGridView_; }
    void setShowGridView(bool show) { showGridView_ = show; }
    bool showConnection() const { return showConnection_; }
    void setShowConnection(bool show) { showConnection_ = show; }
    double scalingFactor() const { return scalingFactor_; }
    void setScalingFactor(double scalingFactor) { scalingFactor_ = scalingFactor; }

private:
    CanvasViewDelegate* delegate_ = nullptr;
    bool showGridView_ = true;
    bool showConnection_ = true;
    double scalingFactor_ = 100;
};

} // namespace quillmar
