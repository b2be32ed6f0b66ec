#pragma once

#include "widgets/MDMediaImage.h"

#include <QImage>
#include <QWidget>
#include <memory>

class QBuffer;
class QMovie;

namespace quillmar {

// Shows a picture scaled to fit its bounds, keeping its proportions, centred
// and clipped to rounded corners. An animated image plays while shown. It
// never takes the mouse: the media widget's own view handles every event.
class MDMediaImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr double CornerRadius = 5;

    explicit MDMediaImageView(QWidget* parent = nullptr);
    ~MDMediaImageView() override;

    // Shows a decoded image; an animated one starts playing.
    void setMediaImage(const MDMediaImage& image);
    // Shows one frame (a video frame, an icon) as it is. An image that does
    // not scale up keeps its own size when the view is larger.
    void setImage(const QImage& image, bool scalesUp = true);
    void clear();

    const QImage& image() const { return image_; }
    bool isAnimating() const { return movie_ != nullptr; }
    // The rectangle the picture is drawn in: the bounds fitted to its shape.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void stopAnimation();

    QImage image_;
    bool scalesUp_ = true;
    std::unique_ptr<QBuffer> movieData_;
    std::unique_ptr<QMovie> movie_;
};

} // namespace quillmar
