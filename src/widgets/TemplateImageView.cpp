/*
 * Keeps an image and a tint and draws them at each paint; both setters ask for a repaint.
 */
#include "widgets/TemplateImageView.h"

#include <QPainter>

namespace quillmar {

TemplateImageView::TemplateImageView(QWidget* parent)
    : QWidget(parent) {
    // Clicks and pointer moves go to the widget beneath this one.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TemplateImageView::setImage(TemplateImage image) {
    image_ = std::move(image);
    update();
}

void TemplateImageView::setContentTintColor(const QColor& tint) {
    tint_ = tint;
    update();
}

void TemplateImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    image_.draw(painter, rect(), tint_);
}

} // namespace quillmar
