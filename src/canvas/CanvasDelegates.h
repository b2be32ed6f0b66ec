#pragma once

#include <QPointF>

namespace quillmar {

class CanvasObject;

// What the host of a canvas hears: a box gained or lost focus.
class CanvasViewDelegate {
public:
    virtual ~CanvasViewDelegate() = default;
    virtual void canvasObjectDidChangeFocus(CanvasObject* object, bool isFocused) = 0;
};

// What a box reports to the canvas that holds it.
class CanvasObjectDelegate {
public:
    virtual ~CanvasObjectDelegate() = default;
    // After the box's focus was set (also when it did not change).
    virtual void objectDidChangeFocus(CanvasObject* object) = 0;
    // On a mouse-down in an unlocked box.
    virtual void objectDidReceiveMouseDown(CanvasObject* object) = 0;
    // On mouse-up after the box was dragged.
    virtual void objectDidMove(CanvasObject* object) = 0;
    // While a connection is dragged out of the box, and once on release
    // (finished); point is in the canvas's coordinates.
    virtual void dragConnection(CanvasObject* source, QPointF point, bool finished) = 0;
};

} // namespace quillmar
