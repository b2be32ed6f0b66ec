/*
 * Decodes an image file into a QImage and paints it centred, working out its rectangle anew from
 * the widget's size at each paint.
 */
#include "documents/ImagePreviewWidget.h"

#include "widgets/MediaFileReader.h"

#include <QPainter>

namespace quillmar {

std::optional<QImage> ImagePreviewWidget::load(const QString& path) {
    const auto bytes = MediaFileReader::read(path, MDMediaKind::image);
    if (!bytes) {
        return std::nullopt;
    }
    QImage image = MDMediaDecoder::decodeImage(*bytes).image;
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

ImagePreviewWidget::ImagePreviewWidget(QImage image, QWidget* parent)
    : QWidget(parent)
    , image_(std::move(image)) {}

ImagePreviewWidget::~ImagePreviewWidget() = default;

QRect ImagePreviewWidget::imageRect() const {
    QSize size = image_.size();
    // One side too large is enough to shrink both: 4000x3000 in an 800x800 widget becomes 800x600
    // at (0, 100), while 100x50 keeps its size at (350, 375).
    if (size.width() > width() || size.height() > height()) {
        size.scale(this->size(), Qt::KeepAspectRatio);
    }
    return {QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

void ImagePreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect(), image_);
}

} // namespace quillmar
