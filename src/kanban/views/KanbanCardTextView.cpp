/*
 * Adapts the note editor to a small card: no chrome, no inner margins, a placeholder for blank
 * text, and wheel and drag handling that cooperates with the views around it. configureCardEditor
 * sets the font and placeholder that the drawing code reads later. For the wheel, wheelRoute
 * decides whether the text can use the movement, and scrollableAncestor finds who gets it
 * otherwise. A drag that leaves the editor is reported to the enclosing card list, which owns the
 * drop preview.
 */
#include "kanban/views/KanbanCardTextView.h"

#include "kanban/views/KanbanCardListView.h"
#include "platform/text/LayoutManager.h"
#include "platform/text/TextContainer.h"
#include "storage/Settings.h"
#include "theme/InterfaceFonts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>
#include <limits>

namespace quillmar {

KanbanCardTextView::KanbanCardTextView(QWidget* parent)
    : NoteTextView(parent) {}

QFont KanbanCardTextView::cardFont() {
    return interfaceFont(Settings::interfaceFontOption(), 13, QFont::Normal);
}

void KanbanCardTextView::configureCardEditor() {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No background: the card's tile shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setBackgroundColor(Qt::transparent);
    setEditable(true);
    setSelectable(true);
    setAllowsHeaderToggles(false);
    // Inset and padding are zero because the card list adds the margin around the text itself when
    // it computes a card's height.
    setTextContainerInset(QSizeF(0, 0));
    if (TextContainer* container = textContainer()) {
        container->setLineFragmentPadding(0);
        // The container follows neither dimension of the view, so its size is not tied to the
        // editor's current geometry.
        container->setWidthTracksTextView(false);
        container->setHeightTracksTextView(false);
    }
    constexpr double unlimited = std::numeric_limits<double>::max();
    setMaxSize(QSizeF(unlimited, unlimited));
    // Set before the calls below, since setTextFont takes it; the placeholder is later drawn with
    // the same font.
    baseFont = cardFont();
    updateHiddenMarkupFont();
    setTextFont(baseFont);
    //: Kanban card placeholder
    placeholderString = QCoreApplication::translate("KanbanCardTextView", "Empty");
    configureEditor();
    viewport()->update();
}

void KanbanCardTextView::drawRect(QPainter& painter, const QRectF& dirtyRect) {
    // The text is painted first, so the placeholder lies on top of anything the base class draws.
    NoteTextView::drawRect(painter, dirtyRect);
    drawPlaceholderIfNeeded(painter);
}

void KanbanCardTextView::drawPlaceholderIfNeeded(QPainter& painter) {
    // Text made only of spaces or line breaks counts as empty and shows the placeholder too.
    if (!string().trimmed().isEmpty() || !placeholderString || placeholderString->isEmpty()) {
        return;
    }
    const TextContainer* container = textContainer();
    const double x =
        (container ? container->lineFragmentPadding() : 0) + textContainerInset().width();
    const double y = textContainerInset().height();
    painter.save();
    painter.setFont(baseFont);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QFontMetricsF metrics(baseFont);
    // drawText takes the baseline, so the ascent is added to make the line's top meet the inset.
    painter.drawText(QPointF(x, y + metrics.ascent()), *placeholderString);
    painter.restore();
}

void KanbanCardTextView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    NoteTextView::mousePressEvent(event);
}

void KanbanCardTextView::dragLeaveEvent(QDragLeaveEvent* event) {
    NoteTextView::dragLeaveEvent(event);
    // A card drag over this editor previews in the card list, which does not
    // hear that the drag left through here.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        // Only the nearest list is told, and it checks the pointer itself before ending the
        // preview.
        if (auto* list = qobject_cast<KanbanCardListView*>(ancestor)) {
            list->dragLeftIfPointerOutside();
            return;
        }
    }
}

// Positive dy moves toward the top. With a document of 300, 180 visible and offset 0, scrolling up
// passes on and scrolling down stays here, as 120 remain; at offset 120 it is the other way round.
// Half a point of tolerance absorbs fractional heights.
KanbanCardTextView::WheelRoute KanbanCardTextView::wheelRoute(QPointF delta, double documentHeight,
                                                              double visibleHeight, double offset) {
    const double dx = delta.x();
    const double dy = delta.y();
    // Equal amounts count as vertical. A NaN on either axis makes this comparison false, and a NaN
    // dy is caught by the next check.
    if (std::abs(dy) < std::abs(dx)) {
        return WheelRoute::passHorizontally;
    }
    if (dy == 0 || std::isnan(dy)) {
        return WheelRoute::scrollHere;
    }
    if (documentHeight - visibleHeight <= 0.5) {
        return WheelRoute::passVertically;
    }
    if (dy > 0 && offset <= 0.5) {
        return WheelRoute::passVertically;
    }
    if (dy < 0 && documentHeight - (offset + visibleHeight) <= 0.5) {
        return WheelRoute::passVertically;
    }
    return WheelRoute::scrollHere;
}

QAbstractScrollArea* KanbanCardTextView::scrollableAncestor(const QWidget* from, bool vertical) {
    for (QWidget* ancestor = from ? from->parentWidget() : nullptr; ancestor;
         ancestor = ancestor->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(ancestor);
        if (!area || area == from) {
            continue;
        }
        const QScrollBar* bar = vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
        // An area whose content fits has an empty range and is passed over, so the event reaches
        // one that can really move.
        if (bar && bar->maximum() > bar->minimum()) {
            return area;
        }
    }
    return nullptr;
}

void KanbanCardTextView::wheelEvent(QWheelEvent* event) {
    const QPointF delta =
        event->pixelDelta().isNull() ? QPointF(event->angleDelta()) : QPointF(event->pixelDelta());
    const double visible = viewport()->height();
    // Raising the height to at least the visible one makes a short text count as having nothing to
    // scroll: 60 in a viewport of 180 becomes 180 and the wheel passes on.
    const WheelRoute route = wheelRoute(delta, std::max(documentHeight(), visible), visible,
                                        verticalScrollBar()->value());
    if (route != WheelRoute::scrollHere) {
        if (QAbstractScrollArea* ancestor =
                scrollableAncestor(this, route == WheelRoute::passVertically)) {
            QWheelEvent forwarded(ancestor->viewport()->mapFromGlobal(event->globalPosition()),
                                  event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                                  event->buttons(), event->modifiers(), event->phase(),
                                  event->inverted());
            QApplication::sendEvent(ancestor->viewport(), &forwarded);
            event->accept();
            return;
        }
    }
    // Also reached when the route says to pass on but no ancestor has any range in that direction.
    NoteTextView::wheelEvent(event);
}

} // namespace quillmar
