/*
 * Keeps background filling switched off on a scroll area, its viewport, its content and, in the
 * subclass, its corner, by clearing it again after layout and resize events.
 */
#include "theme/NoBaseFillScrollView.h"

#include <QEvent>

namespace quillmar {

NoBaseFillScrollView::NoBaseFillScrollView(QWidget* parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // Virtual calls do not reach subclass overrides during construction, so the class is named
    // outright.
    NoBaseFillScrollView::clearFills();
}

void NoBaseFillScrollView::clearFills() {
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns auto-fill on for the content, so clearing once is not enough.
    if (widget() != nullptr) {
        widget()->setAutoFillBackground(false);
    }
}

bool NoBaseFillScrollView::event(QEvent* event) {
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) {
        clearFills();
    }
    return handled;
}

NoBaseFillAndPocketScrollView::NoBaseFillAndPocketScrollView(QWidget* parent)
    : NoBaseFillScrollView(parent) {
    auto* corner = new QWidget(this);
    corner->setAutoFillBackground(false);
    setCornerWidget(corner);
}

void NoBaseFillAndPocketScrollView::clearFills() {
    NoBaseFillScrollView::clearFills();
    if (cornerWidget() != nullptr) {
        cornerWidget()->setAutoFillBackground(false);
    }
}

} // namespace quillmar
