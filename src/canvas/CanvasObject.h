#pragma once

#include "canvas/BoxGeometry.h"
#include "canvas/UnflippedView.h"

#include <QString>
#include <array>
#include <memory>
#include <vector>

namespace quillmar {

class CanvasObjectDelegate;
class CanvasRelationship;
class CanvasToolbarView;

// One box of the diagram. Its frame stays on the grid in whole units with a
// minimum size; it is resized from its corners and edges, moved by its body,
// and, when allowed, a connection is dragged out of the handle in the middle
// of each side. A plain click focuses it (a dashed overlay); a locked box
// cannot be focused, moved, resized or connected. It holds the relationships
// that leave it and those that end at it, and their ends follow it.
class CanvasObject : public UnflippedView {
public:
    explicit CanvasObject(QWidget* parent = nullptr);
    ~CanvasObject() override;

    int minWUnit() const { return minWUnit_; }
    void setMinWUnit(int units) { minWUnit_ = units; }
    int minHUnit() const { return minHUnit_; }
    void setMinHUnit(int units) { minHUnit_ = units; }
    bool canCreateConnection() const { return canCreateConnection_; }
    void setCanCreateConnection(bool can) { canCreateConnection_ = can; }
    bool isLocked() const { return isLocked_; }
    void setLocked(bool locked) { isLocked_ = locked; }
    bool showRelationship() const { return showRelationship_; }
    void setShowRelationship(bool show) { showRelationship_ = show; }
    // Not owned: the canvas that holds the box, which clears it when it goes.
    CanvasObjectDelegate* delegate() const { return delegate_; }
    void setDelegate(CanvasObjectDelegate* delegate) { delegate_ = delegate; }
    std::int64_t xUnit() const { return units_.x; }
    std::int64_t yUnit() const { return units_.y; }
    std::int64_t wUnit() const { return units_.width; }
    std::int64_t hUnit() const { return units_.height; }
    QString id() const { return id_; }
    void setId(const QString& id) { id_ = id; }
    double scalingFactor() const { return scalingFactor_; }
    void setScalingFactor(double scalingFactor) { scalingFactor_ = scalingFactor; }
    bool isFocused() const { return isFocused_; }
    CornerBorderPosition cursorPosition() const { return cursorPosition_; }
    CanvasToolbarView* toolbarView() const { return toolbarView_; }
    const std::vector<std::shared_ptr<CanvasRelationship>>& relationshipIn() const {
        return relationshipIn_;
    }
    const std::vector<std::shared_ptr<CanvasRelationship>>& relationshipOut() const {
        return relationshipOut_;
    }

    CornerBorderPosition cornerBorderPosition(QPointF point) const;
    void updateCursor();
    // A locked box takes false. Always reported to the delegate.
    void setFocused(bool focused);
    // Each list holds a relationship once; adding or removing shows the
    // list's segments by showRelationship alone.
    void addRelationshipIn(const std::shared_ptr<CanvasRelationship>& relationship);
    void addRelationshipOut(const std::shared_ptr<CanvasRelationship>& relationship);
    void removeRelationship(const CanvasRelationship* relationship);
    void unfocusRelationships();
    void setGridFrame(const QRectF& frame, bool keepMaxX, bool keepMaxY);
    // Moves the relationship ends that sat on the old side midpoints (top,
    // bottom, left, right) to the new ones, re-joins their chains and routes
    // them again.
    void moveConnectors(const std::array<QPointF, 4>& oldMidpoints);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void mouseMoved(QPointF point);
    void mouseDragged(QPointF point);
    // Watches the pointer over the content the host puts in the box.
    void watchContent(QObject* object);
    void setFocusState(bool focused);
    void showRelationshipLines(bool show);
    void updateOverlay();
    void addRelationship(std::vector<std::shared_ptr<CanvasRelationship>>& list,
                         const std::shared_ptr<CanvasRelationship>& relationship);

    int minWUnit_ = 12;
    int minHUnit_ = 6;
    bool canCreateConnection_ = false;
    bool isLocked_ = false;
    bool showRelationship_ = true;
    CanvasObjectDelegate* delegate_ = nullptr;
    GridRect units_;
    QPointF lastMouseDownPoint_;
    QPointF firstMouseDownPoint_;
    QSizeF firstMouseDownSize_;
    std::vector<std::shared_ptr<CanvasRelationship>> relationshipIn_;
    std::vector<std::shared_ptr<CanvasRelationship>> relationshipOut_;
    bool isMoved_ = false;
    QString id_;
    double scalingFactor_ = 100;
    bool isFocused_ = false;
    CornerBorderPosition cursorPosition_ = CornerBorderPosition::none;
    CanvasToolbarView* toolbarView_;
};

} // namespace quillmar
