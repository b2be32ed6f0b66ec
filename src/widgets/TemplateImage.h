#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

class QPainter;
class QRectF;

namespace quillmar {

// A template image: only its alpha counts, and the view showing it colours it
// with a tint. The widgets' own images live at ":/icons/widgets/<name>.svg".
class TemplateImage {
public:
    TemplateImage() = default;
    // The image drawn at the given size (points) and device pixel ratio.
    explicit TemplateImage(QImage mask, QString name = {});

    // Our resource of that name rendered at size; a null image when there is
    // no such resource.
    static TemplateImage named(const QString& name, QSizeF size, qreal devicePixelRatio = 2.0);

    bool isNull() const { return mask_.isNull(); }
    const QString& name() const { return name_; }
    const QImage& mask() const { return mask_; }
    // The size in points.
    QSizeF size() const;

    // The mask in the tint colour, keeping each pixel's coverage.
    QImage tinted(const QColor& tint) const;
    // Draws the tinted image centred in rect, at its own size.
    void draw(QPainter& painter, const QRectF& rect, const QColor& tint) const;

private:
    QImage mask_;
    QString name_;
};

} // namespace quillmar
