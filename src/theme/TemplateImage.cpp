/*
 * Renders SVG resources into images whose alpha serves as a mask, and paints that mask in a tint.
 * fromSvg does the rendering, named adds the resource path and the name, and draw colours a copy
 * through tinted each time, leaving the stored mask as it is.
 */
#include "theme/TemplateImage.h"

#include <QPainter>
#include <QSvgRenderer>

namespace quillmar {

TemplateImage::TemplateImage(QImage mask, QString name)
    : mask_(std::move(mask))
    , name_(std::move(name)) {}

TemplateImage TemplateImage::named(const QString& name, QSizeF size, qreal devicePixelRatio) {
    TemplateImage image =
        fromSvg(QStringLiteral(":/icons/widgets/%1.svg").arg(name), size, devicePixelRatio);
    if (!image.isNull())
        image.name_ = name;
    return image;
}

TemplateImage TemplateImage::fromSvg(const QString& path, QSizeF size, qreal devicePixelRatio) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || size.isEmpty())
        return {};
    // Points become pixels here: 16 x 16 points at ratio 2.0 give 32 x 32 pixels.
    QImage image((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that it draws in points and the render rectangle needs no
    // scaling.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage has uninitialised pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(), size));
    painter.end();
    return TemplateImage(std::move(image));
}

QSizeF TemplateImage::size() const {
    return mask_.deviceIndependentSize();
}

QImage TemplateImage::tinted(const QColor& tint) const {
    QImage image = mask_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn keeps the tint in proportion to the alpha already there, so a half-covered edge
    // pixel gets half the tint.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(), size()), tint);
    painter.end();
    return image;
}

void TemplateImage::draw(QPainter& painter, const QRectF& rect, const QColor& tint) const {
    draw(painter, rect, size(), tint);
}

void TemplateImage::draw(QPainter& painter, const QRectF& rect, QSizeF size,
                         const QColor& tint) const {
    if (isNull() || size.isEmpty())
        return;
    QRectF target(QPointF(), size);
    target.moveCenter(rect.center());
    if (size != this->size())
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, tinted(tint));
}

} // namespace quillmar
