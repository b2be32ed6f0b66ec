/*
 * Paints a tile with a centred plus sign and turns a left press on it into triggered(). The symbol
 * size passed to the constructor sets both the square from plusRect() and the strokes drawn in it.
 * A theme notification repaints the tile, since the colours are looked up at paint time.
 */
#include "kanban/views/KanbanAddPlaceholderView.h"

#include "kanban/views/KanbanTileAppearance.h"
#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "theme/DynamicThemeColor.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace quillmar {

KanbanAddPlaceholderView::KanbanAddPlaceholderView(double plusSize, double borderWidth,
                                                   const QString& accessibilityDescription,
                                                   QWidget* parent)
    : QWidget(parent)
    , plusSize_(plusSize)
    , borderWidth_(borderWidth) {
    setToolTip(accessibilityDescription);
    setAccessibleName(accessibilityDescription);
    setCursor(Qt::PointingHandCursor);
    NotificationCenter::defaultCenter().addObserver(this, notifications::systemThemeUpdated,
                                                    [this](const Notification&) { update(); });
}

KanbanAddPlaceholderView::~KanbanAddPlaceholderView() {
    // The registered callback captures this, so it has to go before the widget does.
    NotificationCenter::defaultCenter().removeObserver(this);
}

QRectF KanbanAddPlaceholderView::plusRect() const {
    const double w = width();
    const double h = height();
    // A symbol of 42 gives a side of 54; one of 20 gives 32, raised to 36; a tile only 30 high
    // cuts either to 30.
    const double side = std::min(std::max(plusSize_ + 12, 36.0), std::min(w, h));
    return {(w - side) / 2, (h - side) / 2, side, side};
}

void KanbanAddPlaceholderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    kanbantile::paint(painter, rect(), kanbantile::addTileColors(borderWidth_));
    // The plus symbol at its point size, in the secondary text colour at 0.7.
    const QRectF square = plusRect();
    const double arm = std::min(plusSize_, square.width()) / 2;
    QColor color = resolvedColor(DynamicThemeColor::themeTertiaryText);
    painter.setRenderHint(QPainter::Antialiasing);
    // A tenth of the symbol size, so 4.2 for 42 and 2 for 20; below 15 the floor of 1.5 holds.
    painter.setPen(QPen(color, std::max(1.5, plusSize_ / 10), Qt::SolidLine, Qt::RoundCap));
    const QPointF centre = square.center();
    painter.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
    painter.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
}

void KanbanAddPlaceholderView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit triggered();
        return;
    }
    // The base class ignores other buttons, which passes them on to the parent widget.
    QWidget::mousePressEvent(event);
}

} // namespace quillmar
