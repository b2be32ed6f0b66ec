#include "secret/views/BiometricGlyphView.h"

#include "theme/DynamicThemeColor.h"

#include <QPainter>

namespace quillmar {

BiometricGlyphView::BiometricGlyphView(QWidget* parent)
    : QWidget(parent) {
    setFixedSize(regularSize, regularSize);
}

void BiometricGlyphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(
        QPen(resolvedColor(DynamicThemeColor::themeAccent), 1.6, Qt::SolidLine, Qt::RoundCap));
    // Ridges as nested arcs open at the bottom, each a little shorter than
    // the one around it, like the whorl of a fingertip.
    const QPointF centre(width() / 2.0, height() / 2.0 + 2);
    constexpr int ridges = 4;
    for (int ridge = 0; ridge < ridges; ++ridge) {
        const double radius = 3.0 + ridge * 3.4;
        // Degrees, centred on the top; Qt counts sixteenths counter-clockwise
        // from three o'clock.
        const int span = 300 - ridge * 25;
        painter.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                        (90 - span / 2) * 16, span * 16);
    }
}

} // namespace quillmar
