/*
 * Shows a tinted template image in a widget; each setter stores its value and requests a repaint,
 * where the size is worked out anew.
 */
#include "theme/TemplateImageView.h"

#include <QPainter>

namespace quillmar {

TemplateImageView::TemplateImageView(QWidget* parent)
    : QWidget(parent) {}

void TemplateImageView::setImage(TemplateImage image) {
    image_ = std::move(image);
    update();
}

void TemplateImageView::setContentTintColor(const QColor& tint) {
    tint_ = tint;
    update();
}

void TemplateImageView::setScalesImage(bool scales) {
    scalesImage_ = scales;
    update();
}

void TemplateImageView::paintEvent(QPaintEvent*) {
    QSizeF size = image_.size();
    // A 16 x 16 image in a 40 x 20 view becomes 20 x 20.
    if (scalesImage_)
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    QPainter painter(this);
    image_.draw(painter, rect(), size, tint_);
}

} // namespace quillmar
