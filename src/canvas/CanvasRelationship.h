#pragma once

#include "canvas/CanvasColors.h"
#include "canvas/SegmentChain.h"

#include <QPointer>
#include <memory>
#include <vector>

namespace quillmar {

class CanvasLine;
class CanvasObject;
class CanvasView;

// A connection from a source box to a target box through a chain of segments
// in order from the source end. The relationship owns its segments; boxes
// hold relationships (the source in its outgoing list, the target in its
// incoming list) and the canvas holds its preview, while a relationship refers
// to its boxes and its canvas only weakly. Always held by a shared pointer.
class CanvasRelationship : public std::enable_shared_from_this<CanvasRelationship> {
public:
    static std::shared_ptr<CanvasRelationship> create();
    ~CanvasRelationship();
    CanvasRelationship(const CanvasRelationship&) = delete;
    CanvasRelationship& operator=(const CanvasRelationship&) = delete;

    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }
    bool isSecondary() const { return isSecondary_; }
    void setSecondary(bool secondary) { isSecondary_ = secondary; }
    bool isFocused() const { return isFocused_; }
    // Applies the focused look (light gray on a green band) or the plain one
    // to every segment.
    void setFocused(bool focused);
    bool showLine() const { return showLine_; }
    // Shows or hides every segment.
    void setShowLine(bool show);

    CanvasView* canvasView() const { return canvasView_; }
    void setCanvasView(CanvasView* canvas) { canvasView_ = canvas; }
    CanvasObject* source() const { return source_; }
    void setSource(CanvasObject* box) { source_ = box; }
    CanvasObject* target() const { return target_; }
    void setTarget(CanvasObject* box) { target_ = box; }

    std::vector<CanvasLine*> lines() const;
    // Appends segments (taking them over) and numbers the whole chain.
    void addLines(std::vector<std::unique_ptr<CanvasLine>> lines);
    // Re-join the segments after or before a segment of this chain.
    void alignSegmentsAfter(const CanvasLine* line);
    void alignSegmentsBefore(const CanvasLine* line);
    // Takes the segments off the canvas and leaves both boxes' lists; the
    // segments stay in the chain.
    void removeFromCanvas();

    bool intersects(const QRectF& frame) const;
    // Runs between the same two points as other, in either direction; never
    // true for itself.
    bool hasSameEndpoints(const CanvasRelationship& other) const;
    std::int64_t totalLength() const;
    // The geometry of the chain.
    SegmentChain chain() const;

private:
    CanvasRelationship() = default;
    void align(const CanvasLine* line, void (*alignment)(SegmentChain&, std::size_t));

    // Segments may be taken away inside their own mouse handlers, so they are
    // deleted from the event loop.
    struct LaterDeleter {
        void operator()(CanvasLine* line) const;
    };

    QColor backgroundColor_ = canvascolors::gray();
    bool isSecondary_ = false;
    bool isFocused_ = false;
    bool showLine_ = true;
    QPointer<CanvasView> canvasView_;
    QPointer<CanvasObject> source_;
    QPointer<CanvasObject> target_;
    std::vector<std::unique_ptr<CanvasLine, LaterDeleter>> lines_;
};

} // namespace quillmar
