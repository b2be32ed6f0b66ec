/*
 * Ties the overlay to its parent through an event filter that event() moves along when the parent
 * changes. Resizes of the overlay end in onResize and presses on it in onDismiss; either callback
 * may be left unset.
 */
#include "app/shell/OpenAnythingOverlayView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quillmar {

OpenAnythingOverlayView::OpenAnythingOverlayView(QWidget* parent)
    : QWidget(parent) {}

void OpenAnythingOverlayView::setDimColor(const QColor& color) {
    dimColor_ = color;
    update();
}

bool OpenAnythingOverlayView::event(QEvent* event) {
    // Follows the size of whatever it is put into.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget()) {
        // At this point parentWidget() is still the old parent; by ParentChange it is the new one.
        parentWidget()->removeEventFilter(this);
    } else if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        setGeometry(parentWidget()->rect());
    }
    return QWidget::event(event);
}

bool OpenAnythingOverlayView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    // The resize is only observed, so the parent still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void OpenAnythingOverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (onResize) {
        onResize();
    }
}

void OpenAnythingOverlayView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (onDismiss) {
        onDismiss();
    }
}

void OpenAnythingOverlayView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), dimColor_);
}

} // namespace quillmar
