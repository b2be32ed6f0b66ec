/*
 * Paints a thin rule across the widget and repaints it when the system theme changes. The colour
 * is looked up at each paint, so a theme change needs no more than an update().
 */
#include "widgets/MDSeparatorView.h"

#include "platform/core/NotificationCenter.h"
#include "storage/Notifications.h"
#include "theme/ThemeService.h"

#include <QPainter>

namespace quillmar {

MDSeparatorView::MDSeparatorView(QWidget* parent)
    : QWidget(parent) {
    // Clicks pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    NotificationCenter::defaultCenter().addObserver(this, notifications::systemThemeUpdated,
                                                    [this](const Notification&) { applyTheme(); });
    update();
}

MDSeparatorView::~MDSeparatorView() {
    // The observer captures this, so it must not outlive the view.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MDSeparatorView::applyTheme() {
    update();
}

// Converting to QRectF first keeps the exact middle: a height of 21 gives 10.5, not a whole pixel.
QRectF MDSeparatorView::ruleRect() const {
    const QRectF bounds = rect();
    return {bounds.left(), bounds.center().y(), bounds.width(), 1.0};
}

void MDSeparatorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(ruleRect(), ThemeService::shared().color(ThemeColorKey::controlBorderColor));
}

} // namespace quillmar
