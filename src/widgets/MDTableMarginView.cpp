/*
 * Accepts each mouse press, so it does not go on to the parent widget, then calls onMouseDown if
 * set.
 */
#include "widgets/MDTableMarginView.h"

#include <QMouseEvent>

namespace quillmar {

MDTableMarginView::MDTableMarginView(QWidget* parent)
    : QWidget(parent) {
    setCursor(Qt::ArrowCursor);
}

void MDTableMarginView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (onMouseDown)
        onMouseDown();
}

} // namespace quillmar
