/*
 * Paints the selection pill behind a row, taking the accent colour from the theme on each call.
 */
#include "app/shell/OpenAnythingRowView.h"

#include "theme/ThemeService.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmar {

void OpenAnythingRowView::drawSelection(QPainter& painter, const QRectF& rowBounds,
                                        bool highlightsSelection) {
    if (!highlightsSelection) {
        return;
    }
    QColor fill = ThemeService::shared().color(ThemeColorKey::accentColor);
    fill.setAlphaF(0.18);
    QPainterPath path;
    // A row 58 high gets a pill 54 high.
    path.addRoundedRect(rowBounds.adjusted(4, 2, -4, -2), 10, 10);
    // Keeps the antialiasing hint from leaking into the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, fill);
    painter.restore();
}

} // namespace quillmar
