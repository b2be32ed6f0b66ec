/*
 * Paints one column header from optional fonts and colours, falling back to the application's font
 * and palette. draw() fills the background and separators first and the title last, so that the
 * text lies on top. Both steps save and restore the painter, so the caller's pen, font and clip
 * are kept.
 */
#include "widgets/TableHeaderCell.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <algorithm>

namespace quillmar {

namespace {

QColor blended(const QColor& from, const QColor& to, double fraction) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    // At fraction 0.18, a channel going from 0.5 to 1.0 becomes 0.59.
    const auto mix = [fraction](double x, double y) { return x + (y - x) * fraction; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

} // namespace

TableHeaderCell::TableHeaderCell(QString title)
    : title_(std::move(title)) {}

QFont TableHeaderCell::font() const {
    if (customizeFont)
        return *customizeFont;
    QFont system = QApplication::font();
    system.setPointSizeF(12);
    return system;
}

QColor TableHeaderCell::textColor() const {
    return customizeFontColor.value_or(QApplication::palette().color(QPalette::Text));
}

void TableHeaderCell::draw(QPainter& painter, const QRect& frame, bool highlighted,
                           const QColor& selectionColor) const {
    // The separators are drawn only in this branch, so a cell without a background of its own has
    // none.
    if (customizeBackgroundColor && !frame.isEmpty()) {
        painter.save();
        painter.setClipRect(frame);
        QColor fill = *customizeBackgroundColor;
        if (highlighted && selectionColor.isValid())
            fill = blended(fill, selectionColor, 0.18);
        painter.fillRect(frame, fill);
        if (customizeSeparatorColor) {
            painter.fillRect(QRect(frame.x(), frame.y() + frame.height() - 1, frame.width(), 1),
                             *customizeSeparatorColor);
            painter.fillRect(QRect(frame.x() + frame.width() - 1, frame.y() + 6, 1,
                                   std::max(frame.height() - 12, 0)),
                             *customizeSeparatorColor);
        }
        painter.restore();
    }
    painter.save();
    painter.setFont(font());
    painter.setPen(textColor());
    // The inset applies on both sides: a frame 100 wide leaves 90, and a longer title is elided to
    // that.
    const QRect titleFrame = frame.adjusted(TitleInset, 0, -TitleInset, 0);
    const QString elided =
        QFontMetrics(font()).elidedText(title_, Qt::ElideRight, titleFrame.width());
    painter.drawText(titleFrame, Qt::AlignLeft | Qt::AlignVCenter, elided);
    painter.restore();
}

} // namespace quillmar
