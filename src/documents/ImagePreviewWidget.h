#pragma once

#include "widgets/MDMediaDecoder.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

namespace quillmar {

// A still image, centred and shrunk to fit the widget (never enlarged).
class ImagePreviewWidget : public QWidget {
    Q_OBJECT
public:
    // Images are decoded to at most this many pixels on their longer side: a
    // preview never needs more than a large screen shows, and a photo of
    // tens of thousands of pixels would otherwise take gigabytes to decode.
    static constexpr int maximumSide = MDMediaDecoder::MaximumDecodedSide;

    // Decodes the image file at path upright (its EXIF orientation applied),
    // scaled down to maximumSide; none when it cannot be decoded, or is no
    // file that MediaFileReader reads.
    static std::optional<QImage> load(const QString& path);

    explicit ImagePreviewWidget(QImage image, QWidget* parent = nullptr);
    ~ImagePreviewWidget() override;

    const QImage& image() const { return image_; }
    // Where the image is drawn in the widget's current size.
    QRect imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

} // namespace quillmar
