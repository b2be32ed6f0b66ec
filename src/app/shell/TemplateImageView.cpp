/*
 * The setters store a value and schedule a repaint; paintEvent() then works out the size, has the
 * icon tinted at that size and draws it centred.
 */
#include "app/shell/TemplateImageView.h"

#include "theme/ItemTypeIcons.h"

#include <QPainter>
#include <cmath>

namespace quillmar {

TemplateImageView::TemplateImageView(QWidget* parent)
    : QWidget(parent) {}

void TemplateImageView::setImage(const QIcon& image, QSizeF naturalSize) {
    image_ = image;
    naturalSize_ = naturalSize;
    update();
}

void TemplateImageView::setScalesImage(bool scales) {
    scalesImage_ = scales;
    update();
}

void TemplateImageView::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void TemplateImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull() || naturalSize_.isEmpty()) {
        return;
    }
    QSizeF size = naturalSize_;
    if (scalesImage_) {
        // A 20 x 10 image in a 100 x 100 view becomes 100 x 50.
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    }
    // Rounding up keeps a fraction of a pixel visible: 16.5 becomes 17.
    const QSize pixels(static_cast<int>(std::ceil(size.width())),
                       static_cast<int>(std::ceil(size.height())));
    if (pixels.isEmpty()) {
        return;
    }
    QPainter painter(this);
    // An unscaled image larger than the view gets a negative origin, so both sides are cropped
    // alike.
    const QPoint origin((width() - pixels.width()) / 2, (height() - pixels.height()) / 2);
    painter.drawPixmap(origin, itemtype::tintedPixmap(image_, pixels, tint_, devicePixelRatioF()));
}

} // namespace quillmar
