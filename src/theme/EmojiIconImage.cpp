/*
 * Renders an emoji into a transparent image by measuring it at a trial size, deriving the final
 * font size from that and drawing it centred.
 */
#include "theme/EmojiIconImage.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>

namespace quillmar {

namespace {

constexpr QSizeF emojiImageSize{22, 17};
// 957.44 is 64 points × 14.96: the glyph's larger side then spans about 15
// points, the height of the icons beside it.
constexpr double emojiScaleNumerator = 957.44;
constexpr double emojiMeasureSize = 64;
constexpr double emojiFallbackSize = 14;

} // namespace

QImage emojiIconImage(const QString& emoji, qreal devicePixelRatio) {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(emojiMeasureSize);
    const QSizeF measured = QFontMetricsF(font).boundingRect(emoji).size();
    const double larger = std::max(measured.width(), measured.height());
    // A glyph whose larger side measures 74.8 gets size 957.44 / 74.8 = 12.8. The test avoids
    // dividing by zero for text without extent, such as an empty string.
    font.setPointSizeF(larger > 0 ? emojiScaleNumerator / larger : emojiFallbackSize);

    QImage image((emojiImageSize * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // At ratio 2 the image has 44 × 34 pixels, yet the painter still works in 22 × 17 units.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    const QSizeF text = QFontMetricsF(font).boundingRect(emoji).size();
    const QRectF target((emojiImageSize.width() - text.width()) / 2,
                        (emojiImageSize.height() - text.height()) / 2, text.width(), text.height());
    painter.drawText(target, Qt::AlignCenter, emoji);
    return image;
}

} // namespace quillmar
