#pragma once

#include "canvas/CanvasDelegates.h"
#include "canvas/RelationshipRouter.h"
#include "canvas/UnflippedView.h"

#include <QPointer>
#include <memory>
#include <vector>

namespace quillmar {

class CanvasObject;
class CanvasRelationship;

// The surface of the diagram editor: boxes on a grid of dots. While a
// connection is dragged out of a box it previews the best routes and commits
// or discards them on release; it re-centres the diagram in its scroll view
// after a box was dragged out of sight, clears the selection on a click on the
// empty canvas, and tells its delegate when a box's focus changes. Committed
// relationships are held by their boxes; the canvas keeps only the preview.
class CanvasView : public UnflippedView, public CanvasObjectDelegate {
public:
    explicit CanvasView(QWidget* parent = nullptr);
    ~CanvasView() override;

    bool isLocked() const { return isLocked_; }
    void setLocked(bool locked) { isLocked_ = locked; }
    // Not owned; the host clears it before it goes.
    CanvasViewDelegate* delegate() const { return delegate_; }
    void setDelegate(CanvasViewDelegate* delegate) { delegate_ = delegate; }
    double scalingFactor() const { return scalingFactor_; }
    void setScalingFactor(double scalingFactor);
    bool showGridView() const { return showGridView_; }
    void setShowGridView(bool show);
    bool showConnection() const { return showConnection_; }
    void setShowConnection(bool show) { showConnection_ = show; }

    // The boxes in the order the host added them.
    std::vector<CanvasObject*> objects() const;
    // What a host does for each box: makes it a subview, lists it and
    // becomes its delegate.
    void addObject(CanvasObject* object);
    const std::vector<std::shared_ptr<CanvasRelationship>>& temporaryRelationships() const {
        return temporaryRelationships_;
    }

    // Sizes the canvas to its scroll view (larger by two grid units of margin
    // while the diagram does not fit) and centres the diagram on the grid.
    void centerObjects();
    // Shows a preview unless it has the same segment frames as the one shown.
    void showTemporaryRelationships(std::vector<std::shared_ptr<CanvasRelationship>> relationships);
    void removeTemporaryRelationships();
    // Attaches the primary preview routes to their boxes; drops the others.
    void commitTemporaryRelationships();

    // Replaces relationship by a better route between source and target, if
    // there is one.
    void routeRelationship(CanvasObject* source, CanvasObject* target,
                           const std::shared_ptr<CanvasRelationship>& relationship);
    // Shows the preview of a connection from source to point (canvas
    // coordinates), over target when there is one.
    void previewConnection(CanvasObject* source, CanvasObject* target, QPointF point);

    void objectDidChangeFocus(CanvasObject* object) override;
    void objectDidReceiveMouseDown(CanvasObject* object) override;
    void objectDidMove(CanvasObject* object) override;
    void dragConnection(CanvasObject* source, QPointF point, bool finished) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::vector<RoutingObstacle> obstacles(const CanvasRelationship* excluded) const;
    std::shared_ptr<CanvasRelationship>
    makeRelationship(const SegmentChain& chain, CanvasObject* source, CanvasObject* target) const;
    // Puts the relationship's segments in front of all views, then its boxes
    // in front of them.
    void showSegments(CanvasRelationship& relationship);
    // The size of the enclosing scroll view's visible area, if there is one.
    std::optional<QSizeF> visibleSize() const;

    bool isLocked_ = false;
    CanvasViewDelegate* delegate_ = nullptr;
    std::vector<std::shared_ptr<CanvasRelationship>> temporaryRelationships_;
    std::vector<QPointer<CanvasObject>> objects_;
    double scalingFactor_ = 100;
    bool showGridView_ = true;
    bool showConnection_ = true;
};

} // namespace quillmar
