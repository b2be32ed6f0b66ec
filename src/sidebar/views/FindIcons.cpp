/*
 * Colours the SVG shapes by rendering them into a transparent bitmap and replacing their colour
 * with the tint. Both public functions check that the images exist, paint through drawTinted() and
 * mark the result as high-density. The tint is baked into the pixels, so a new colour needs a new
 * icon.
 */
#include "sidebar/views/FindIcons.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace quillmar::find_icons {
namespace {

// Rendered at twice the size so the image stays sharp on high-density screens.
constexpr qreal PixelRatio = 2.0;

void drawTinted(QPainter& painter, const QString& name, const QRectF& rect, const QColor& tint) {
    QSvgRenderer renderer(QStringLiteral(":/icons/find/%1.svg").arg(name));
    QImage mask((rect.size() * PixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        // This painter must end before the mask is drawn, hence the inner scope.
        QPainter maskPainter(&mask);
        renderer.render(&maskPainter);
        // SourceIn keeps the alpha already in the mask and takes the colour from the fill, so soft
        // edges stay soft.
        maskPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        maskPainter.fillRect(mask.rect(), tint);
    }
    painter.drawImage(rect, mask);
}

bool exists(const QString& name) {
    return QFile::exists(QStringLiteral(":/icons/find/%1.svg").arg(name));
}

} // namespace

QIcon tinted(const QString& name, double size, const QColor& tint) {
    if (!exists(name))
        return {};
    QImage image(QSize(qRound(size * PixelRatio), qRound(size * PixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        drawTinted(painter, name, QRectF(0, 0, size * PixelRatio, size * PixelRatio), tint);
    }
    // Set only after painting, because a painter opened on an image with a pixel ratio would scale
    // its coordinates by it.
    image.setDevicePixelRatio(PixelRatio);
    return QIcon(QPixmap::fromImage(image));
}

QIcon menuButtonImage(const QColor& tint) {
    if (!exists(QStringLiteral("magnifyingglass")) || !exists(QStringLiteral("chevron.down")))
        return {};
    // The sizes give a width of 12 + 1 + 7 = 20 points, thus an image of 40 by 24 pixels. The
    // chevron sits at x 13 and y (12 - 7) * 0.5 = 2.5.
    const double magnifier = 12;
    const double chevron = 7;
    const double width = magnifier + 1 + chevron;
    QImage image(QSize(qRound(width * PixelRatio), qRound(magnifier * PixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(PixelRatio, PixelRatio);
        drawTinted(painter, QStringLiteral("magnifyingglass"), QRectF(0, 0, magnifier, magnifier),
                   tint);
        drawTinted(painter, QStringLiteral("chevron.down"),
                   QRectF(magnifier + 1, (magnifier - chevron) * 0.5, chevron, chevron), tint);
    }
    image.setDevicePixelRatio(PixelRatio);
    return QIcon(QPixmap::fromImage(image));
}

} // namespace quillmar::find_icons
