/*
 * Keeps a column's cards in a vertical scroll area without visible bars, and passes sideways wheel
 * movement on to an ancestor that has horizontal range.
 */
#include "kanban/views/KanbanCardListScrollView.h"

#include "kanban/views/KanbanCardTextView.h"

#include <QApplication>
#include <QWheelEvent>
#include <cmath>

namespace quillmar {

KanbanCardListScrollView::KanbanCardListScrollView(QWidget* parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card list sizes itself in its own layout pass; a resizable widget would have that size
    // overridden here.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void KanbanCardListScrollView::wheelEvent(QWheelEvent* event) {
    const QPointF delta =
        event->pixelDelta().isNull() ? QPointF(event->angleDelta()) : QPointF(event->pixelDelta());
    // A delta of (30, 10) goes sideways, while (10, 10) stays here because the comparison is
    // strict.
    if (delta.x() != 0 && !std::isnan(delta.x()) && std::abs(delta.y()) < std::abs(delta.x())) {
        if (QAbstractScrollArea* strip = KanbanCardTextView::scrollableAncestor(this, false)) {
            // The local position has to be in the receiving viewport's coordinates; the global one
            // stays as it is.
            QWheelEvent forwarded(strip->viewport()->mapFromGlobal(event->globalPosition()),
                                  event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                                  event->buttons(), event->modifiers(), event->phase(),
                                  event->inverted());
            QApplication::sendEvent(strip->viewport(), &forwarded);
            event->accept();
            return;
        }
    }
    QScrollArea::wheelEvent(event);
}

} // namespace quillmar
