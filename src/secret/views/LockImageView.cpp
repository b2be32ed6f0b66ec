/*
 * Paints a padlock as two shapes in one colour: a filled body with round corners and a stroked
 * path for the shackle. The geometry is worked out from the widget's size on each paint, so a
 * resize needs no stored state.
 */
#include "secret/views/LockImageView.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmar {

namespace {

// Width over height of the padlock, body and shackle together.
constexpr double aspectRatio = 0.78;

} // namespace

LockImageView::LockImageView(QWidget* parent)
    : QWidget(parent) {}

void LockImageView::setTintColor(const QColor& color) {
    if (color != tintColor_) {
        tintColor_ = color;
        update();
    }
}

void LockImageView::paintEvent(QPaintEvent*) {
    // The tighter side decides: in a 78 by 96 view the width would allow a height of 100, so the
    // height is 96 and the width 74.88.
    const double height = std::min(double(this->height()), width() / aspectRatio);
    const double width = height * aspectRatio;
    const QRectF box((this->width() - width) / 2, (this->height() - height) / 2, width, height);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The body fills the lower 58 %; the shackle is a thick arch above it
    // whose legs reach into the body.
    const QRectF body(box.left(), box.top() + 0.42 * height, width, 0.58 * height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tintColor_);
    painter.drawRoundedRect(body, 0.14 * width, 0.14 * width);

    const double stroke = 0.13 * width;
    // Measured to the middle of the stroke: for a width of 100 the stroke is 13, the inset 24.5
    // and the arch 51 wide.
    const double legInset = 0.18 * width + stroke / 2;
    const double archWidth = width - 2 * legInset;
    QPainterPath shackle;
    shackle.moveTo(box.left() + legInset, body.top() + stroke);
    shackle.lineTo(box.left() + legInset, box.top() + stroke / 2 + archWidth / 2);
    // Starting at 180 degrees and sweeping by -180 runs clockwise over the top, from the left leg
    // to the right one.
    shackle.arcTo(QRectF(box.left() + legInset, box.top() + stroke / 2, archWidth, archWidth), 180,
                  -180);
    shackle.lineTo(box.right() - legInset, body.top() + stroke);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(tintColor_, stroke, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(shackle);
}

} // namespace quillmar
