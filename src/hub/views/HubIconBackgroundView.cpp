/*
 * Fills the whole widget rectangle with one antialiased rounded tile, looking the colour up at
 * each paint, so a plain repaint is enough to show a changed theme colour.
 */
#include "hub/views/HubIconBackgroundView.h"

#include "theme/ThemeService.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmar {

HubIconBackgroundView::HubIconBackgroundView(QWidget* parent)
    : ThemeView(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HubIconBackgroundView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(tile, ThemeService::shared().color(ThemeColorKey::hubIconBackground));
}

} // namespace quillmar
