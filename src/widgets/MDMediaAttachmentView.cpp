/*
 * Turns raw pointer, menu and drop events into calls on the controller, with mediaFrame_ as the
 * area that counts as media. Moves without a press update the hover state and the cursor, while
 * moves after an accepted left press go to the controller as a drag until the release. The
 * controller is held weakly, so handlers test it before use. File drops pass only while the
 * controller is a drop zone, the one state in which this view paints anything itself.
 */
#include "widgets/MDMediaAttachmentView.h"

#include "theme/ThemeService.h"
#include "widgets/MDMediaViewController.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <algorithm>

namespace quillmar {

namespace {
constexpr double dropZoneRadius = 5;
} // namespace

MDMediaAttachmentView::MDMediaAttachmentView(QWidget* parent)
    : QWidget(parent) {
    // Without tracking, Qt sends move events only while a button is down, and neither hover nor
    // cursor would follow the pointer.
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

bool MDMediaAttachmentView::setMediaFrame(const QRectF& frame) {
    if (frame == mediaFrame_)
        return false;
    mediaFrame_ = frame;
    return true;
}

double MDMediaAttachmentView::gripWidth(double mediaWidth) {
    // A quarter of the width, held between 8 and 28 but never above half, so the two grips cannot
    // overlap. Width 200 gives 28, 80 gives 20, 20 gives 8, and 10 gives 5.
    return std::min(std::max(0.0, mediaWidth / 2), std::min(28.0, std::max(8.0, mediaWidth / 4)));
}

std::optional<MDMediaAttachmentView::Edge> MDMediaAttachmentView::resizeEdge(QPointF point) const {
    if (!mediaFrame_.contains(point))
        return std::nullopt;
    const double grip = gripWidth(mediaFrame_.width());
    // The left grip is tested first, so it wins the midpoint of narrow media whose grips meet.
    if (point.x() <= mediaFrame_.left() + grip)
        return Edge::left;
    if (point.x() >= mediaFrame_.right() - grip)
        return Edge::right;
    return std::nullopt;
}

void MDMediaAttachmentView::updateHover(QPointF point) {
    const bool shows =
        controller ? controller->hoverShowsControls(point) : mediaFrame_.contains(point);
    // Moves arrive in streams, so the controller is told only when the answer changes. The flag is
    // stored before those calls, so that showsControls() already gives the new state.
    if (shows == showsControls_)
        return;
    showsControls_ = shows;
    update();
    if (controller) {
        controller->updateGripOverlay();
        controller->updateAlignmentControlsVisibility();
        controller->updateEditControlsVisibility();
    }
}

// The order decides the cursor. A running move or resize keeps the one it has, a drop zone shows
// the pointing hand even over its edges, and the grips come before the body they lie on.
bool MDMediaAttachmentView::updateCursor(QPointF point) {
    if (controller && (controller->isMoving() || controller->isResizing()))
        return true;
    if (controller && controller->isDropZone() && mediaFrame_.contains(point)) {
        setCursor(Qt::PointingHandCursor);
        return true;
    }
    if (isOnResizeEdge(point)) {
        setCursor(Qt::SizeHorCursor);
        return true;
    }
    if (mediaFrame_.contains(point)) {
        setCursor(Qt::OpenHandCursor);
        return true;
    }
    unsetCursor();
    return false;
}

QWidget* MDMediaAttachmentView::hitTest(QPointF point) const {
    if (!rect().contains(point.toPoint()))
        return nullptr;
    // Controls are asked before the media, so one lying over the picture takes the click; edit
    // controls come before alignment controls.
    if (controller) {
        if (QWidget* control = controller->hitEditControls(point))
            return control;
        if (QWidget* control = controller->hitAlignmentControls(point))
            return control;
    }
    return mediaFrame_.contains(point) ? const_cast<MDMediaAttachmentView*>(this) : nullptr;
}

void MDMediaAttachmentView::paintEvent(QPaintEvent*) {
    if (!controller || !controller->isDropZone() || mediaFrame_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor accent = ThemeService::shared().color(ThemeColorKey::accentColor);
    accent.setAlphaF(0.65F);
    QPen pen(accent, 1);
    pen.setDashPattern({6, 4});
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Moving in by half a unit keeps the 1 wide outline within the media frame.
    painter.drawRoundedRect(mediaFrame_.adjusted(0.5, 0.5, -0.5, -0.5), dropZoneRadius,
                            dropZoneRadius);
}

void MDMediaAttachmentView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    // During a press hover and cursor stay as they are, even when the pointer leaves the media.
    if (pressed_ && controller) {
        controller->handleMouseDragged(point);
        return;
    }
    updateHover(point);
    updateCursor(point);
}

void MDMediaAttachmentView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !controller) {
        event->ignore();
        return;
    }
    pressed_ = true;
    controller->handleMouseDown(event->position());
}

void MDMediaAttachmentView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        event->ignore();
        return;
    }
    // Cleared before the controller is tested, so a controller that went away during the press
    // cannot leave the view stuck in a drag.
    pressed_ = false;
    if (controller) {
        controller->handleMouseUp(event->position());
        // Comes after the release is handled, because updateCursor() changes nothing while a move
        // or resize is still running.
        updateCursor(event->position());
    }
}

void MDMediaAttachmentView::enterEvent(QEnterEvent* event) {
    updateHover(event->position());
    updateCursor(event->position());
}

void MDMediaAttachmentView::leaveEvent(QEvent*) {
    // Dragging past the border must not take the controls away, so a leave during a move or resize
    // is ignored.
    if (!controller || controller->isResizing() || controller->isMoving() || !showsControls_)
        return;
    showsControls_ = false;
    update();
    controller->updateGripOverlay();
    controller->updateAlignmentControlsVisibility();
    controller->updateEditControlsVisibility();
}

void MDMediaAttachmentView::contextMenuEvent(QContextMenuEvent* event) {
    if (!controller || controller->isDropZone() || !mediaFrame_.contains(event->pos())) {
        event->ignore();
        return;
    }
    // The view owns the menu it is given and deletes it once exec() returns.
    std::unique_ptr<QMenu> menu(controller->mediaMenu());
    menu->exec(event->globalPos());
}

bool MDMediaAttachmentView::acceptsDrag(const QMimeData* data) const {
    return controller && controller->isDropZone() && controller->mediaFileURL(data).has_value();
}

void MDMediaAttachmentView::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    // The action is set to copy whatever the source proposed, so that a source offering a move is
    // not told to remove its file.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MDMediaAttachmentView::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MDMediaAttachmentView::dropEvent(QDropEvent* event) {
    const std::optional<QUrl> file =
        acceptsDrag(event->mimeData()) ? controller->mediaFileURL(event->mimeData()) : std::nullopt;
    // A file is present only if acceptsDrag() passed, which needs a controller, so the call is
    // sound. A refused replacement is reported to the source as an ignored drop.
    if (!file || !controller->replaceMedia(*file)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace quillmar
