#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

namespace quillmar {

// A decoded picture of a media widget: the still image (for an animation its
// first frame), its natural size in points, and for an animated image the
// encoded bytes that play it.
struct MDMediaImage {
    QImage image;
    QSizeF pointSize;
    QByteArray animationData;

    bool isNull() const { return image.isNull(); }
    bool isAnimated() const { return !animationData.isEmpty(); }
};

} // namespace quillmar
