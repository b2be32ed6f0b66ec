/*
 * Ties a row of segment widgets together so that they act as one connection. Focus and visibility
 * are passed on to each segment, while questions of geometry are answered from a plain copy of the
 * chain handed to free functions; alignment writes the altered copy back. Segments hold only a
 * weak link to the relationship, so they do not keep it alive.
 */
#include "canvas/CanvasRelationship.h"

#include "canvas/CanvasLine.h"
#include "canvas/CanvasObject.h"
#include "canvas/CanvasView.h"

namespace quillmar {

std::shared_ptr<CanvasRelationship> CanvasRelationship::create() {
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<CanvasRelationship>(new CanvasRelationship());
}

CanvasRelationship::~CanvasRelationship() = default;

void CanvasRelationship::LaterDeleter::operator()(CanvasLine* line) const {
    line->deleteLater();
}

void CanvasRelationship::setFocused(bool focused) {
    isFocused_ = focused;
    for (const auto& line : lines_) {
        line->setFocused(focused);
        CanvasLineView* view = line->lineView();
        view->setFocused(focused);
        view->setMouseOverTheView(focused);
        // Without focus the border takes the segment view's own fill, so it blends in whatever
        // colour that segment was given.
        view->setBorderColor(focused ? canvascolors::lightGray() : view->backgroundColor());
        view->update();
    }
}

void CanvasRelationship::setShowLine(bool show) {
    showLine_ = show;
    for (const auto& line : lines_) {
        line->setSegmentHidden(!show);
    }
}

std::vector<CanvasLine*> CanvasRelationship::lines() const {
    std::vector<CanvasLine*> result;
    for (const auto& line : lines_) {
        result.push_back(line.get());
    }
    return result;
}

void CanvasRelationship::addLines(std::vector<std::unique_ptr<CanvasLine>> lines) {
    for (auto& line : lines) {
        line->setRelationship(weak_from_this());
        lines_.emplace_back(line.release());
    }
    // The whole chain is numbered again, since a segment that used to be last may now lie in the
    // middle.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        lines_[i]->setPosition(linePositionAt(i, lines_.size()));
    }
}

SegmentChain CanvasRelationship::chain() const {
    SegmentChain result;
    for (const auto& line : lines_) {
        result.push_back(line->segment());
    }
    return result;
}

// Works on a copy of the chain and writes back only the segments that changed. A line that is not
// in this chain changes nothing.
void CanvasRelationship::align(const CanvasLine* line,
                               void (*alignment)(SegmentChain&, std::size_t)) {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].get() == line) {
            SegmentChain segments = chain();
            alignment(segments, i);
            for (std::size_t j = 0; j < lines_.size(); ++j) {
                if (!(segments[j] == lines_[j]->segment())) {
                    lines_[j]->setSegment(segments[j]);
                }
            }
            return;
        }
    }
}

void CanvasRelationship::alignSegmentsAfter(const CanvasLine* line) {
    align(line, &quillmar::alignSegmentsAfter);
}

void CanvasRelationship::alignSegmentsBefore(const CanvasLine* line) {
    align(line, &quillmar::alignSegmentsBefore);
}

void CanvasRelationship::removeFromCanvas() {
    for (const auto& line : lines_) {
        line->removeFromCanvas();
    }
    // Either box may drop the last shared pointer to this object, so self keeps it alive until
    // source_ has been read and used.
    const std::shared_ptr<CanvasRelationship> self = shared_from_this();
    if (target_) {
        target_->removeRelationship(self.get());
    }
    if (source_) {
        source_->removeRelationship(self.get());
    }
}

bool CanvasRelationship::intersects(const QRectF& frame) const {
    return chainIntersects(chain(), frame);
}

bool CanvasRelationship::hasSameEndpoints(const CanvasRelationship& other) const {
    return &other != this && chainsHaveSameEndpoints(chain(), other.chain());
}

std::int64_t CanvasRelationship::totalLength() const {
    return chainLength(chain());
}

} // namespace quillmar
