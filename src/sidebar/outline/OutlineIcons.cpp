#include "sidebar/outline/OutlineIcons.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace quillmar {

namespace {

constexpr QSizeF iconSize{18, 14};
constexpr QSizeF emojiImageSize{22, 17};
// 957.44 is 64 points × 14.96: the glyph's larger side then spans about 15
// points, the height of the icons beside it.
constexpr double emojiScaleNumerator = 957.44;
constexpr double emojiMeasureSize = 64;
constexpr double emojiFallbackSize = 14;

QString iconName(OutlineRowContent::Icon icon) {
    switch (icon) {
    case OutlineRowContent::Icon::source:
        return QStringLiteral("source");
    case OutlineRowContent::Icon::folder:
        return QStringLiteral("folder");
    case OutlineRowContent::Icon::pin:
        return QStringLiteral("pin");
    case OutlineRowContent::Icon::board:
        return QStringLiteral("board");
    case OutlineRowContent::Icon::note:
        return QStringLiteral("note");
    case OutlineRowContent::Icon::chat:
        return QStringLiteral("chat");
    case OutlineRowContent::Icon::file:
    case OutlineRowContent::Icon::emoji:
        break;
    }
    return QStringLiteral("file");
}

QImage blankImage(QSizeF size, qreal devicePixelRatio) {
    QImage image((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QImage outlineIconImage(const OutlineRowContent& content, qreal devicePixelRatio) {
    if (content.icon == OutlineRowContent::Icon::emoji) {
        return emojiIconImage(content.emoji, devicePixelRatio);
    }
    QImage image = blankImage(iconSize, devicePixelRatio);
    QSvgRenderer renderer(QStringLiteral(":/icons/outline/%1.svg").arg(iconName(content.icon)));
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), iconSize));
    if (content.tint) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), iconSize), *content.tint);
    }
    return image;
}

QImage emojiIconImage(const QString& emoji, qreal devicePixelRatio) {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(emojiMeasureSize);
    const QSizeF measured = QFontMetricsF(font).boundingRect(emoji).size();
    const double larger = std::max(measured.width(), measured.height());
    font.setPointSizeF(larger > 0 ? emojiScaleNumerator / larger : emojiFallbackSize);

    QImage image = blankImage(emojiImageSize, devicePixelRatio);
    QPainter painter(&image);
    painter.setFont(font);
    const QSizeF text = QFontMetricsF(font).boundingRect(emoji).size();
    const QRectF target((emojiImageSize.width() - text.width()) / 2,
                        (emojiImageSize.height() - text.height()) / 2, text.width(), text.height());
    painter.drawText(target, Qt::AlignCenter, emoji);
    return image;
}

} // namespace quillmar
