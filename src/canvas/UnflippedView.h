#pragma once

#include <QRectF>
#include <QWidget>

class QPainter;

namespace quillmar {

// A view of the diagram canvas placed by a frame in its parent's unflipped
// coordinates: the origin at the lower left, y growing upwards. The view
// keeps the Qt geometry in step with that frame, also when the parent changes
// size (the frame then keeps its distance from the parent's bottom edge).
class UnflippedView : public QWidget {
public:
    explicit UnflippedView(QWidget* parent = nullptr);

    QRectF frame() const { return frame_; }
    // Sets the frame and the Qt geometry. Without an unflipped parent (the
    // canvas inside its scroll view) only the size is taken.
    void setFrame(const QRectF& frame);
    // Re-applies the frame, after the view was given a new parent.
    void placeInParent();

    // A position of a Qt mouse event (y down) in this view's unflipped
    // coordinates.
    QPointF unflippedPoint(QPointF position) const;
    // The same position in the parent's unflipped coordinates.
    QPointF pointInParent(QPointF position) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Makes the painter draw in unflipped coordinates.
    void flipPainter(QPainter& painter) const;

private:
    QRectF frame_;
};

} // namespace quillmar
