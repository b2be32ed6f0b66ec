/*
 * Moves the window with a left-button drag, through the window system if it accepts the move, else
 * by an offset kept from press to release.
 */
#include "theme/DraggableButton.h"

#include <QMouseEvent>
#include <QWindow>

namespace quillmar {

DraggableButton::DraggableButton(QWidget* parent)
    : QPushButton(parent) {}

void DraggableButton::mousePressEvent(QMouseEvent* event) {
    QPushButton::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    QWindow* handle = window()->windowHandle();
    if (handle != nullptr && handle->startSystemMove()) {
        return;
    }
    // A press at (130, 210) in a window at (100, 200) keeps (30, 10); a pointer at (150, 230) then
    // puts the window at (120, 220).
    dragOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void DraggableButton::mouseMoveEvent(QMouseEvent* event) {
    QPushButton::mouseMoveEvent(event);
    if (dragOffset_ && (event->buttons() & Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - *dragOffset_);
    }
}

void DraggableButton::mouseReleaseEvent(QMouseEvent* event) {
    QPushButton::mouseReleaseEvent(event);
    dragOffset_.reset();
}

} // namespace quillmar
