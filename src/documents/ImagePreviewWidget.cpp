#include "documents/ImagePreviewWidget.h"

#include <QImageReader>
#include <QPainter>

namespace quillmar {

std::optional<QImage> ImagePreviewWidget::load(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The stored size, before the orientation is applied, which is also the
    // size that setScaledSize() refers to.
    const QSize storedSize = reader.size();
    if (storedSize.width() > maximumSide || storedSize.height() > maximumSide) {
        reader.setScaledSize(storedSize.scaled(maximumSide, maximumSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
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
