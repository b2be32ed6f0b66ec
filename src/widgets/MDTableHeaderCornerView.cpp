/*
 * Paints the damaged part of the corner in the current theme's colours, looked up at each paint.
 */
#include "widgets/MDTableHeaderCornerView.h"

#include "theme/ThemeService.h"

#include <QPaintEvent>
#include <QPainter>

namespace quillmar {

MDTableHeaderCornerView::MDTableHeaderCornerView(QWidget* parent)
    : QWidget(parent) {}

void MDTableHeaderCornerView::paintEvent(QPaintEvent* event) {
    const ThemeService& theme = ThemeService::shared();
    QPainter painter(this);
    painter.fillRect(event->rect() & rect(), theme.color(ThemeColorKey::codeBlockBackground));
    // Drawn second, since the background fill covers the bottom row too.
    painter.fillRect(QRect(0, height() - 1, width(), 1) & event->rect(),
                     theme.color(ThemeColorKey::controlBorderColor));
}

} // namespace quillmar
