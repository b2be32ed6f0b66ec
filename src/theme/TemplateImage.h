#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

class QPainter;
class QRectF;

namespace quillmar {

// A template image: only its alpha counts, and the view showing it colours it
// with a tint. The shared template images ship with this library, the
// interface's own at ":/icons/widgets/<name>.svg" and the item and panel
// symbols at ":/icons/<name>.svg".
class TemplateImage {
public:
    TemplateImage() = default;
    // The image drawn at its device-independent size.
    explicit TemplateImage(QImage mask, QString name = {});

    // The image at ":/icons/widgets/<name>.svg" rendered at size (points) and
    // device pixel ratio; a null image when there is no such resource.
    static TemplateImage named(const QString& name, QSizeF size, qreal devicePixelRatio = 2.0);
    // The same for an SVG at any resource path; the name stays empty.
    static TemplateImage fromSvg(const QString& path, QSizeF size, qreal devicePixelRatio = 2.0);

    bool isNull() const { return mask_.isNull(); }
    const QString& name() const { return name_; }
    const QImage& mask() const { return mask_; }
    // The size in points.
    QSizeF size() const;

    // The mask in the tint colour, keeping each pixel's coverage.
    QImage tinted(const QColor& tint) const;
    // Draws the tinted image centred in rect, at its own size or at the given
    // size in points (smoothly scaled).
    void draw(QPainter& painter, const QRectF& rect, const QColor& tint) const;
    void draw(QPainter& painter, const QRectF& rect, QSizeF size, const QColor& tint) const;

private:
    QImage mask_;
    QString name_;
};

} // namespace quillmar
