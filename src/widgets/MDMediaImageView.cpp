/*
 * Paints one current image, fitted and centred, whether it came as a still or from a running
 * QMovie. Every change of picture goes through setImage, which ends the earlier animation first.
 * For animated media the movie then replaces image_ on each frame and asks for a repaint.
 */
#include "widgets/MDMediaImageView.h"

#include <QBuffer>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>

namespace quillmar {

MDMediaImageView::MDMediaImageView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

MDMediaImageView::~MDMediaImageView() {
    stopAnimation();
}

void MDMediaImageView::setMediaImage(const MDMediaImage& image) {
    // Shows the still at once, so there is a picture before the movie delivers a frame.
    setImage(image.image);
    if (!image.isAnimated())
        return;
    // QMovie reads from this buffer while it plays, so the buffer must outlive it; stopAnimation
    // therefore releases the movie first.
    movieData_ = std::make_unique<QBuffer>();
    movieData_->setData(image.animationData);
    movieData_->open(QIODevice::ReadOnly);
    movie_ = std::make_unique<QMovie>(movieData_.get());
    connect(movie_.get(), &QMovie::frameChanged, this, [this] {
        image_ = movie_->currentImage();
        update();
    });
    movie_->start();
}

void MDMediaImageView::setImage(const QImage& image, bool scalesUp) {
    stopAnimation();
    image_ = image;
    scalesUp_ = scalesUp;
    update();
}

void MDMediaImageView::clear() {
    setImage({});
}

void MDMediaImageView::stopAnimation() {
    if (movie_) {
        movie_->stop();
        movie_.reset();
    }
    movieData_.reset();
}

QRectF MDMediaImageView::imageRect() const {
    if (image_.isNull())
        return {};
    const QSizeF natural = image_.deviceIndependentSize();
    QSizeF fitted = natural.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // With scaling up off, a 32 by 32 icon in a 100 by 50 view would fit at 50 by 50, so it stays
    // 32 by 32 and lands at (34, 9).
    if (!scalesUp_ && fitted.width() > natural.width())
        fitted = natural;
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                  fitted);
}

void MDMediaImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = imageRect();
    QPainterPath corners;
    corners.addRoundedRect(target, CornerRadius, CornerRadius);
    painter.setClipPath(corners);
    painter.drawImage(target, image_);
}

} // namespace quillmar
