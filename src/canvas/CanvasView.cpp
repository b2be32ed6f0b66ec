/*
 * Holds the boxes of a diagram, draws the dot grid behind them and turns a drag from one box to
 * another into a connection. During the drag, routes are computed as geometry, wrapped in
 * relationships and kept in a temporary list; the release either hands the primary one to the
 * lists of its two boxes or discards them all. Boxes report moves and presses here, which
 * recentres the content or takes focus from the other boxes. Box pointers are weak, so a box may
 * be destroyed at any time between calls.
 */
#include "canvas/CanvasView.h"

#include "canvas/CanvasLine.h"
#include "canvas/CanvasObject.h"
#include "canvas/CanvasRelationship.h"
#include "canvas/CanvasToolbarView.h"
#include "canvas/ViewTree.h"
#include "theme/SystemColors.h"
#include "theme/ThemeService.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace quillmar {

CanvasView::CanvasView(QWidget* parent)
    : UnflippedView(parent) {}

CanvasView::~CanvasView() {
    // Segments belong to their relationships, not to the canvas: they leave
    // before the canvas deletes its children.
    for (QObject* child : children()) {
        if (auto* line = dynamic_cast<CanvasLine*>(child)) {
            line->removeFromCanvas();
        }
    }
    for (CanvasObject* box : objects()) {
        // A box that has since been given another delegate keeps it.
        if (box->delegate() == this) {
            box->setDelegate(nullptr);
        }
    }
}

void CanvasView::setScalingFactor(double scalingFactor) {
    scalingFactor_ = scalingFactor;
    update();
}

void CanvasView::setShowGridView(bool show) {
    showGridView_ = show;
    update();
}

// Skips entries whose box has been destroyed, as their QPointer has turned null. The result is a
// separate list, so callers can loop over it while boxes are added.
std::vector<CanvasObject*> CanvasView::objects() const {
    std::vector<CanvasObject*> result;
    for (const QPointer<CanvasObject>& box : objects_) {
        if (box) {
            result.push_back(box);
        }
    }
    return result;
}

// Add each box once: there is no check for duplicates, and a second call would list the box twice.
void CanvasView::addObject(CanvasObject* object) {
    object->setParent(this);
    object->placeInParent();
    // Qt hides a widget when its parent changes, so it has to be shown again.
    object->show();
    objects_.emplace_back(object);
    object->setDelegate(this);
}

void CanvasView::paintEvent(QPaintEvent*) {
    if (!showGridView_) {
        return;
    }
    // Must be above zero, since both loops below advance by it. With a unit of 30 and a width of
    // 90, dots start at x = 0, 30, 60 and 90.
    const std::int64_t unit = gridUnit(scalingFactor_);
    // The bounds start at the origin, so the first dot does too; the dots
    // reach one unit beyond the bounds.
    const std::int64_t endX = width() + unit;
    const std::int64_t endY = height() + unit;
    QColor color =
        SystemColors::of(isDarkThemeActive() ? Appearance::dark : Appearance::light).secondaryLabel;
    color.setAlphaF(0.2f);
    const double dot = scalingFactor_ * 2 / 100;
    QPainter painter(this);
    flipPainter(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The dot's lower-left corner, not its centre, lies on the grid point.
    for (std::int64_t x = 0; x < endX; x += unit) {
        for (std::int64_t y = 0; y < endY; y += unit) {
            painter.drawEllipse(QRectF(static_cast<double>(x), static_cast<double>(y), dot, dot));
        }
    }
}

void CanvasView::mousePressEvent(QMouseEvent*) {
    for (CanvasObject* box : objects()) {
        box->setFocused(false);
        box->unfocusRelationships();
    }
}

// Walks up to the nearest enclosing scroll area and takes the size of its viewport. This is a size
// only, without the scroll offset; the result is empty when the canvas is not inside a scroll
// area.
std::optional<QSizeF> CanvasView::visibleSize() const {
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr;
         ancestor = ancestor->parentWidget()) {
        if (auto* scrollView = dynamic_cast<QAbstractScrollArea*>(ancestor)) {
            return QSizeF(scrollView->viewport()->size());
        }
    }
    return std::nullopt;
}

// Fits the canvas to its content, then shifts boxes and segments together so that the content sits
// in the middle. Without a scroll area the canvas keeps its size and only the shift is made.
void CanvasView::centerObjects() {
    double minX = width();
    double minY = height();
    double maxX = 0;
    double maxY = 0;
    const std::vector<CanvasObject*> boxes = objects();
    for (const CanvasObject* box : boxes) {
        const QRectF frame = box->frame();
        minX = std::min(minX, frame.x());
        minY = std::min(minY, frame.y());
        maxX = std::max(maxX, frame.x() + frame.width());
        maxY = std::max(maxY, frame.y() + frame.height());
    }
    const double contentWidth = maxX - minX;
    const double contentHeight = maxY - minY;
    if (const auto visible = visibleSize()) {
        QSizeF size = *visible;
        // Overflow in one direction adds the margin in both. At scale 100 the margin is 60: a 400
        // by 300 viewport with content of 380 by 500 gives a canvas of 440 by 560. If the content
        // fits both ways, the canvas becomes exactly as large as the viewport.
        if (visible->width() < contentWidth || visible->height() < contentHeight) {
            // Two grid units of margin, not truncated to whole points.
            const double margin = 2 * scalingFactor_ * 30 / 100;
            size = QSizeF(std::max(visible->width(), margin + contentWidth),
                          std::max(visible->height(), margin + contentHeight));
        }
        setFrame(QRectF(frame().topLeft(), size));
    }
    // With no boxes the minimum and maximum still hold their starting values, so there is no
    // meaningful offset to apply.
    if (boxes.empty()) {
        return;
    }
    // Computed after the resize, because width() and height() must be the new ones. In a canvas
    // 440 wide, content 380 wide starting at x = 100 gets dx = 30 - 100 = -70 and so starts at 30.
    const double dx = (width() - contentWidth) / 2 - minX;
    const double dy = (height() - contentHeight) / 2 - minY;
    for (CanvasObject* box : boxes) {
        box->setGridFrame(box->frame().translated(dx, dy), false, false);
        // Only outgoing lists are walked: a relationship also stands in its target's incoming
        // list, and visiting both would shift its segments twice.
        for (const auto& relationship : box->relationshipOut()) {
            for (CanvasLine* line : relationship->lines()) {
                ConnectorSegment moved = line->segment();
                moved.setGridFrame(line->frame().translated(dx, dy), false, false);
                line->setSegment(moved);
            }
        }
    }
}

// Recentres when the box sticks out of an area of the viewport's size laid at the canvas origin,
// or when the canvas is larger than the viewport, which lets it shrink back once the content fits.
// Without a scroll area the size counts as zero, so a canvas of any extent is recentred.
void CanvasView::objectDidMove(CanvasObject* object) {
    const auto visible = visibleSize();
    if (visible) {
        const QRectF visibleRect(QPointF(0, 0), *visible);
        if (visibleRect.intersected(object->frame()) != object->frame()) {
            centerObjects();
            return;
        }
    }
    const QSizeF size = visible.value_or(QSizeF(0, 0));
    if (size.width() < width() || size.height() < height()) {
        centerObjects();
    }
}

void CanvasView::objectDidChangeFocus(CanvasObject* object) {
    if (delegate_ != nullptr) {
        delegate_->canvasObjectDidChangeFocus(object, object->isFocused());
    }
}

void CanvasView::objectDidReceiveMouseDown(CanvasObject* object) {
    for (CanvasObject* box : objects()) {
        if (box != object) {
            box->setFocused(false);
            box->update();
        }
    }
}

// Called with finished false while the drag goes on and true for its end. The last call refreshes
// the preview too, before the outcome is decided.
void CanvasView::dragConnection(CanvasObject* source, QPointF point, bool finished) {
    CanvasObject* target = nullptr;
    for (QWidget* view : viewsContaining(point, this)) {
        if ((target = dynamic_cast<CanvasObject*>(view)) != nullptr) {
            break;
        }
    }
    // Dropping on the box the drag came from counts as dropping on nothing.
    const bool otherTarget = target != nullptr && target != source;
    for (CanvasObject* box : objects()) {
        if (box != source) {
            box->toolbarView()->setMode(otherTarget && box == target ? CanvasToolbarMode::connect
                                                                     : CanvasToolbarMode::resize);
        }
    }
    previewConnection(source, target, point);
    if (!finished) {
        return;
    }
    // The marks belong to the drag alone, so they are cleared whether or not a connection results.
    for (CanvasObject* box : objects()) {
        if (box != source) {
            box->toolbarView()->setMode(CanvasToolbarMode::resize);
        }
    }
    if (otherTarget) {
        commitTemporaryRelationships();
        for (CanvasObject* box : objects()) {
            box->setFocused(false);
            box->unfocusRelationships();
        }
    } else {
        removeTemporaryRelationships();
        QApplication::beep();
    }
}

void CanvasView::showTemporaryRelationships(
    std::vector<std::shared_ptr<CanvasRelationship>> relationships) {
    if (!temporaryRelationships_.empty()) {
        bool differs = temporaryRelationships_.size() != relationships.size();
        // Counts are compared before elements, so the indexes stay valid in both lists. Only
        // segment frames are compared, not colours or focus.
        for (std::size_t i = 0; !differs && i < relationships.size(); ++i) {
            const std::vector<CanvasLine*> shown = temporaryRelationships_[i]->lines();
            const std::vector<CanvasLine*> next = relationships[i]->lines();
            differs = shown.size() != next.size();
            for (std::size_t j = 0; !differs && j < next.size(); ++j) {
                differs = shown[j]->frame() != next[j]->frame();
            }
        }
        if (!differs) {
            // Keeps the shown objects, so that an unchanged preview neither
            // flickers nor reorders the views.
            return;
        }
        removeTemporaryRelationships();
    }
    temporaryRelationships_ = std::move(relationships);
    for (const auto& relationship : temporaryRelationships_) {
        relationship->setCanvasView(this);
        showSegments(*relationship);
    }
}

// Taking each segment off first lets this be used for segments already on the canvas. Raising the
// boxes afterwards keeps them above the new segments. An end without a box, as when a drag is over
// empty canvas, is skipped.
void CanvasView::showSegments(CanvasRelationship& relationship) {
    for (CanvasLine* line : relationship.lines()) {
        line->removeFromCanvas();
        line->addToCanvas(this);
    }
    for (CanvasObject* box : {relationship.source(), relationship.target()}) {
        if (box != nullptr) {
            box->raise();
        }
    }
}

void CanvasView::removeTemporaryRelationships() {
    for (const auto& relationship : temporaryRelationships_) {
        for (CanvasLine* line : relationship->lines()) {
            line->removeFromCanvas();
        }
        for (CanvasObject* box : {relationship->target(), relationship->source()}) {
            if (box != nullptr) {
                box->removeRelationship(relationship.get());
            }
        }
    }
    temporaryRelationships_.clear();
}

// Keeps the primary route and drops the alternatives. Of three routes, the second and third leave
// the canvas, while the first keeps its segments there and joins the lists of its boxes. Those
// lists must take their shared pointers before the temporary list is cleared, or the relationship
// would be destroyed.
void CanvasView::commitTemporaryRelationships() {
    for (const auto& relationship : temporaryRelationships_) {
        if (!relationship->isSecondary()) {
            continue;
        }
        for (CanvasLine* line : relationship->lines()) {
            line->removeFromCanvas();
        }
        for (CanvasObject* box : {relationship->target(), relationship->source()}) {
            if (box != nullptr) {
                box->removeRelationship(relationship.get());
            }
        }
    }
    for (const auto& relationship : temporaryRelationships_) {
        if (relationship->isSecondary()) {
            continue;
        }
        if (CanvasObject* source = relationship->source()) {
            source->addRelationshipOut(relationship);
        }
        if (CanvasObject* target = relationship->target()) {
            target->addRelationshipIn(relationship);
        }
    }
    temporaryRelationships_.clear();
}

// Each box comes with the chains that leave it, so a connection is listed through its source and
// not again through its target. The excluded one is left out so that a connection being rerouted
// does not stand in its own way.
std::vector<RoutingObstacle> CanvasView::obstacles(const CanvasRelationship* excluded) const {
    std::vector<RoutingObstacle> result;
    for (const CanvasObject* box : objects()) {
        RoutingObstacle obstacle{box->frame(), {}};
        for (const auto& relationship : box->relationshipOut()) {
            if (relationship.get() != excluded) {
                obstacle.outgoing.push_back(relationship->chain());
            }
        }
        result.push_back(std::move(obstacle));
    }
    return result;
}

// Builds the widgets and the links to both boxes, but neither enters the boxes' lists nor shows
// anything; callers do that when the route is wanted.
std::shared_ptr<CanvasRelationship> CanvasView::makeRelationship(const SegmentChain& chain,
                                                                 CanvasObject* source,
                                                                 CanvasObject* target) const {
    std::vector<std::unique_ptr<CanvasLine>> lines;
    for (const ConnectorSegment& segment : chain) {
        lines.push_back(std::make_unique<CanvasLine>(segment));
    }
    auto relationship = CanvasRelationship::create();
    relationship->addLines(std::move(lines));
    relationship->setSource(source);
    relationship->setTarget(target);
    return relationship;
}

// Puts a new relationship in place of the old one instead of altering it, so pointers to the old
// one no longer stand for the connection on the canvas. If the router finds no route, the old one
// stays as it is.
void CanvasView::routeRelationship(CanvasObject* source, CanvasObject* target,
                                   const std::shared_ptr<CanvasRelationship>& relationship) {
    const RelationshipRouter router(scalingFactor_);
    const auto best = router.reroute({source->frame(), source->scalingFactor()},
                                     {target->frame(), target->scalingFactor()},
                                     relationship->chain(), obstacles(relationship.get()));
    if (!best) {
        return;
    }
    const auto replacement = makeRelationship(*best, source, target);
    source->addRelationshipOut(replacement);
    target->addRelationshipIn(replacement);
    replacement->setCanvasView(this);
    showSegments(*replacement);
    relationship->removeFromCanvas();
}

void CanvasView::previewConnection(CanvasObject* source, CanvasObject* target, QPointF point) {
    const RelationshipRouter router(scalingFactor_);
    std::optional<RoutingBox> targetBox;
    if (target != nullptr) {
        targetBox = RoutingBox{target->frame(), target->scalingFactor()};
    }
    // Nothing needs excluding here, since previews are not in the boxes' lists until they are
    // committed.
    const auto preview = router.preview({source->frame(), source->scalingFactor()}, targetBox,
                                        point, obstacles(nullptr));
    // Without a result the preview already on the canvas stays.
    if (!preview) {
        return;
    }
    std::vector<std::shared_ptr<CanvasRelationship>> relationships;
    for (const SegmentChain& route : preview->routes) {
        relationships.push_back(makeRelationship(route, source, target));
    }
    if (preview->kind == ConnectionPreview::Kind::sides) {
        for (std::size_t i = 0; i < relationships.size(); ++i) {
            CanvasRelationship& relationship = *relationships[i];
            // The primary route is opaque, the alternatives faint.
            QColor color = relationship.backgroundColor();
            color.setAlphaF(i == 0 ? 1.0f : 0.2f);
            relationship.setSecondary(i != 0);
            relationship.setBackgroundColor(color);
            // The line and its view each keep a colour of their own, so both are set along with
            // the relationship's. A border in the same colour does not stand out.
            for (CanvasLine* line : relationship.lines()) {
                line->setBackgroundColor(color);
                line->lineView()->setBackgroundColor(color);
                line->lineView()->setBorderColor(color);
            }
        }
    }
    // Kept separately because the next call takes the list over and lets its relationships go when
    // the preview is unchanged. There must be at least one route.
    const std::shared_ptr<CanvasRelationship> first = relationships.front();
    showTemporaryRelationships(std::move(relationships));
    // Comes after the colouring, because setFocused picks the border itself and, without focus,
    // copies it from the view's background. A drag to a free point is thus shown without the
    // focused look.
    first->setFocused(preview->kind != ConnectionPreview::Kind::freePoint);
}

} // namespace quillmar
