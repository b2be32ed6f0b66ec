/*
 * Paints a one-colour gradient over an edge of the content, from opaque at that edge to clear at
 * the far end. Changes of colour, fade length or system theme only request a repaint; paintEvent()
 * works out the colours and stops afresh.
 */
#include "theme/EdgeFadeContainerView.h"

#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "theme/ThemeService.h"

#include <QLinearGradient>
#include <QPainter>

namespace quillmar {

EdgeFadeContainerView::EdgeFadeContainerView(Edge edge, QWidget* parent)
    : QWidget(parent)
    , edge_(edge) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    NotificationCenter::defaultCenter().addObserver(this, notifications::systemThemeUpdated,
                                                    [this](const Notification&) { update(); });
}

EdgeFadeContainerView::~EdgeFadeContainerView() {
    // The observer's lambda holds this, so it must not outlive the widget.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void EdgeFadeContainerView::setTopFade(qreal topFade) {
    const bool changed = std::abs(topFade - topFade_) > 0.5;
    topFade_ = topFade;
    if (changed) {
        update();
    }
}

void EdgeFadeContainerView::setBackgroundColor(const std::optional<QColor>& color) {
    backgroundColor_ = color;
    update();
}

qreal EdgeFadeContainerView::opaqueFraction() const {
    // With a fade of 40, a height of 100 gives 1 - 0.4 = 0.6, and a height of 30 gives 0. The
    // divisor is at least 1, so an empty widget does not divide by zero.
    const qreal fade = topFade_ / (height() <= 1 ? 1.0 : height());
    return fade < 1 ? 1 - std::max(fade, 0.0) : 0.0;
}

void EdgeFadeContainerView::paintEvent(QPaintEvent*) {
    const QColor opaque =
        backgroundColor_.value_or(ThemeService::shared().color(ThemeColorKey::commonBackground));
    QColor clear = opaque;
    clear.setAlpha(0);
    // The gradient starts at the opaque edge, so the same stops serve both edges.
    const QPointF edgePoint = edge_ == Edge::top ? QPointF(0, 0) : QPointF(0, height());
    const QPointF farPoint = edge_ == Edge::top ? QPointF(0, height()) : QPointF(0, 0);
    QLinearGradient gradient(edgePoint, farPoint);
    gradient.setColorAt(0, opaque);
    gradient.setColorAt(opaqueFraction(), opaque);
    gradient.setColorAt(1, clear);
    QPainter(this).fillRect(rect(), gradient);
}

} // namespace quillmar
